/*
 * Captures mono 16-bit sound through SDL and hands it to the reader in pieces. Open starts the
 * device, SDL's audio thread then runs Callback, which appends to queue_, and Read takes samples
 * from the front. mutex_ guards the queue between the two threads.
 */
#include "engine/desktop/SdlMicrophone.h"

#include <SDL.h>

#include <algorithm>

#include "engine/core/Log.h"

namespace karvoth {

SdlMicrophone::SdlMicrophone(Log& log) : log_(log) {
    audioReady_ = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    if (!audioReady_) log_.Warning(std::string("No sound input: ") + SDL_GetError());
}

SdlMicrophone::~SdlMicrophone() {
    Close();
    if (audioReady_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::vector<std::string> SdlMicrophone::Devices() const {
    // The empty first entry stands for the system default: Open turns an empty name into a null
    // device name.
    std::vector<std::string> out{""};
    if (!audioReady_) return out;
    const int n = SDL_GetNumAudioDevices(1);
    for (int i = 0; i < n; ++i)
        if (const char* name = SDL_GetAudioDeviceName(i, 1); name && *name) out.emplace_back(name);
    return out;
}

bool SdlMicrophone::Open(const std::string& device, std::string* error) {
    Close();
    if (!audioReady_) {
        if (error) *error = "the sound system could not start";
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = kRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = 480;  // 10 ms per callback
    want.callback = &SdlMicrophone::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    // SDL converts whatever the device gives into the format asked for.
    device_ = SDL_OpenAudioDevice(device.empty() ? nullptr : device.c_str(), 1, &want, &have, 0);
    if (device_ == 0) {
        if (error) *error = std::string("cannot open the microphone: ") + SDL_GetError();
        return false;
    }
    // Set only on success and kept by Close, so device() still gives the last opened name
    // afterwards.
    name_ = device;
    // SDL opens devices paused; no callback comes until this call.
    SDL_PauseAudioDevice(device_, 0);
    log_.Info("Microphone: " + (device.empty() ? std::string("default device") : device));
    return true;
}

void SdlMicrophone::Close() {
    if (device_ == 0) return;
    SDL_CloseAudioDevice(device_);  // waits for a running callback to end
    device_ = 0;
    // Taken only after the device is closed: Callback locks mutex_ too, so holding it while SDL
    // waits for the callback would deadlock.
    std::lock_guard lock(mutex_);
    queue_.clear();
}

void SdlMicrophone::Callback(void* self, uint8_t* stream, int len) {
    auto* mic = static_cast<SdlMicrophone*>(self);
    const auto* s = reinterpret_cast<const int16_t*>(stream);
    const size_t n = static_cast<size_t>(std::max(len, 0)) / sizeof(int16_t);
    std::lock_guard lock(mic->mutex_);
    mic->queue_.insert(mic->queue_.end(), s, s + n);
    // Drops from the front: a queue of kRate samples that gets 480 more loses its oldest 480.
    if (mic->queue_.size() > static_cast<size_t>(kRate))
        mic->queue_.erase(mic->queue_.begin(),
                          mic->queue_.end() - static_cast<std::ptrdiff_t>(kRate));
}

size_t SdlMicrophone::Read(std::span<int16_t> out) {
    std::lock_guard lock(mutex_);
    // Never waits for more sound: with 480 samples queued and room for 1000, it returns 480 and
    // leaves the rest of out untouched.
    const size_t n = std::min(out.size(), queue_.size());
    std::copy_n(queue_.begin(), n, out.begin());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
}

}  // namespace karvoth
