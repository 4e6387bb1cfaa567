#pragma once
#include <string>
#include <vector>

#include "engine/audio/AudioOutputs.h"

namespace karvoth {

class AudioSystem;
class Log;
class OpenAlAudio;

// The OpenAL output devices. Switching opens the new device first and only
// then replaces the old back end, so a device that fails to open changes
// nothing; the player's volumes move with it.
class OpenAlOutputs : public AudioOutputs {
public:
    // `device` is the back end installed in `audio` now (may be null: no sound).
    OpenAlOutputs(AudioSystem& audio, Log& log, OpenAlAudio* device, std::string name = "");

    std::vector<std::string> Devices() const override;
    std::string current() const override { return name_; }
    bool Use(const std::string& device, std::string* error) override;

    // The back end playing now (its volumes are the player's settings).
    OpenAlAudio* device() const { return device_; }

private:
    AudioSystem& audio_;
    Log& log_;
    OpenAlAudio* device_;
    std::string name_;
};

}  // namespace karvoth
