#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace karvoth {

class Engine;
class OpenAlAudio;

// Hears a headless run: an OpenAL loopback device joins the engine's sound
// back ends, and after every step the game time just played is mixed into
// memory, then written as a 16-bit stereo WAV file. What a player would
// have heard, frame for frame, without a sound card or the wall clock.
class AudioCapture {
public:
    static constexpr int kRate = 44100;

    // False (reason in `error`) when OpenAL has no loopback device.
    bool Start(Engine& engine, std::string* error);
    // Mixes `dt` seconds of game time (fractions carried to the next step).
    void AfterStep(float dt);
    // RIFF/WAVE, PCM 16-bit stereo at kRate.
    bool WriteWav(const std::string& path, std::string* error) const;

    // The loopback device (its volumes), null before Start.
    OpenAlAudio* device() const { return device_; }
    const std::vector<int16_t>& samples() const { return samples_; }  // interleaved L, R
    double seconds() const { return double(samples_.size() / 2) / kRate; }

private:
    OpenAlAudio* device_ = nullptr;
    double owed_ = 0.0;  // frames of game time not yet mixed
    std::vector<int16_t> samples_;
};

}  // namespace karvoth
