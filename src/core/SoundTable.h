#pragma once
#include <cstdint>
#include <string_view>

#include "protocol/GameTypes.h"

namespace karvoth {

// The name of each entry, used for the generated stand-in clips.
std::string_view SoundName(int32_t index);
// Distance up to which a sound played at a point keeps its full volume:
// a watcher's steps and breath are heavy and carry down a corridor, so a
// player hears one coming before it sees them; the rest fade from 1 unit.
float SoundReach(int32_t index);

}  // namespace karvoth
