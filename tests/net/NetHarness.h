#pragma once
// Moved to tests/support (the shared fixtures, namespace karvoth::testing).
#include "support/NetPlayers.h"
namespace karvoth {
namespace test = testing;
}
