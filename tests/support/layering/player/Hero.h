#pragma once
// A hero header, included from below by core/Upward.h.
#include "core/Upward.h"
