#pragma once
// Moved to tests/support (the shared fixtures); include that one.
#include "support/GameWorld.h"
