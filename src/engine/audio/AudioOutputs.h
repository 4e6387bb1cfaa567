#pragma once
#include <string>
#include <vector>

namespace karvoth {

// The sound outputs of a platform that has several (the desktop's OpenAL
// devices): which exist, which plays now, and a switch to another while
// sounds play (they carry on from the new device's next frame).
class AudioOutputs {
public:
    virtual ~AudioOutputs() = default;
    // By name; the empty name always means the system's default.
    virtual std::vector<std::string> Devices() const = 0;
    virtual std::string current() const = 0;
    // False, with the reason in `error`, when that device cannot be opened;
    // the current one then keeps playing.
    virtual bool Use(const std::string& device, std::string* error) = 0;
};

}  // namespace karvoth
