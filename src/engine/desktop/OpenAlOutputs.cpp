/*
 * Switches the sound output at run time by opening a second OpenAlAudio and handing it to the
 * audio system in place of the one in use.
 */
#include "engine/desktop/OpenAlOutputs.h"

#include "engine/audio/AudioSystem.h"
#include "engine/core/Log.h"
#include "engine/desktop/OpenAlAudio.h"

namespace karvoth {

OpenAlOutputs::OpenAlOutputs(AudioSystem& audio, Log& log, OpenAlAudio* device, std::string name)
    : audio_(audio), log_(log), device_(device), name_(std::move(name)) {}

std::vector<std::string> OpenAlOutputs::Devices() const {
    return OpenAlAudio::OutputDevices();
}

bool OpenAlOutputs::Use(const std::string& device, std::string* error) {
    if (device == name_ && device_) return true;
    auto next = OpenAlAudio::OpenDevice(log_, error, device);
    if (!next) return false;
    // Ownership leaves `next` in the moves below, so the raw pointer is taken first and kept in
    // device_ without owning it.
    OpenAlAudio* raw = next.get();
    if (device_) {
        raw->effectsVolume = device_->effectsVolume;
        raw->musicVolume = device_->musicVolume;
        audio_.ReplaceBackend(device_, std::move(next));
    } else {
        audio_.AddBackend(std::move(next));
    }
    device_ = raw;
    name_ = device;
    return true;
}

}  // namespace karvoth
