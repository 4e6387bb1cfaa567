#pragma once
// Moved to tests/support (the shared fixtures, namespace karvoth::testing).
#include "support/LoopbackPeer.h"
namespace karvoth {
namespace test = testing;
}
