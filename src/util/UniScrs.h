#pragma once
// The game's static helper library: stateless operations that components call
// by name. Grouped by theme in the headers below.
#include "util/UniScrsAnim.h"
#include "util/UniScrsData.h"
#include "util/UniScrsMath.h"
#include "util/UniScrsScene.h"
