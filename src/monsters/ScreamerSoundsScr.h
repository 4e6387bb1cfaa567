#pragma once
#include <memory>
#include <vector>

#include "engine/core/Component.h"

namespace karvoth {

class AudioClip;

// The holder of the scare-sound traps (tag "ScreamerSounds"): its direct
// children mark the traps. A hero that comes near a marker in clear line plays
// one of `Sounds` there and removes the marker (the hero's code does that).
class ScreamerSoundsScr : public Component {
public:
    std::vector<std::shared_ptr<const AudioClip>> Sounds;
};

}  // namespace karvoth
