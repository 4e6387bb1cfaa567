#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karvoth {

// Decoded sound: 16-bit PCM, interleaved when it has two channels. Immutable
// once made and shared between sources (std::shared_ptr<const AudioClip>).
class AudioClip {
public:
    // Frequency below 1 or channels outside 1..2 are corrected (44100, 1)
    // and a trailing partial frame is dropped, so a clip is always well formed.
    static std::shared_ptr<const AudioClip> Create(std::string name, std::vector<int16_t> samples,
                                                   int channels = 1, int frequency = 44100);

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }
    int channels() const { return channels_; }
    // Sample frames (one sample per channel each).
    int samplesPerChannel() const { return static_cast<int>(samples_.size()) / channels_; }
    const std::vector<int16_t>& samples() const { return samples_; }
    // Seconds of one play.
    float length() const {
        return static_cast<float>(samplesPerChannel()) / static_cast<float>(frequency_);
    }

private:
    AudioClip() = default;
    std::string name_;
    std::vector<int16_t> samples_;
    int channels_ = 1;
    int frequency_ = 44100;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// Stand-in sounds until real recordings exist: mono clips of a given length.
namespace ToneGenerator {
// A sine at `hz`, with 5 ms fades at both ends so it does not click.
AudioClipPtr Sine(std::string name, float hz, float seconds, float amplitude = 0.5f,
                  int frequency = 22050);
// White noise from a fixed seed (the same clip every run), with the same fades.
AudioClipPtr Noise(std::string name, float seconds, float amplitude = 0.5f, uint32_t seed = 1,
                   int frequency = 22050);
// A sine whose pitch slides from `hzFrom` to `hzTo` (screams, alarms).
AudioClipPtr Sweep(std::string name, float hzFrom, float hzTo, float seconds,
                   float amplitude = 0.5f, int frequency = 22050);
}  // namespace ToneGenerator

}  // namespace karvoth
