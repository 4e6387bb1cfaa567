#pragma once
#include <cstdint>
#include <string_view>

#include "protocol/GameTypes.h"

namespace karvoth {

// The name of each entry, used for the generated stand-in clips.
std::string_view SoundName(int32_t index);

}  // namespace karvoth
