/*
 * Makes immutable PCM clips, either from given samples or from synthesized tones. The generators
 * turn seconds into a frame count, shape each frame with a fade envelope, convert it to 16 bits
 * and hand the buffer to AudioClip::Create, which enforces the format rules. Sine is a Sweep whose
 * two ends are equal.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/math/Mathf.h"

namespace karvoth {

std::shared_ptr<const AudioClip> AudioClip::Create(std::string name, std::vector<int16_t> samples,
                                                   int channels, int frequency) {
    // The constructor is private, which rules out std::make_shared. The clip is filled through a
    // mutable pointer and becomes const on return.
    auto clip = std::shared_ptr<AudioClip>(new AudioClip());
    clip->name_ = std::move(name);
    clip->channels_ = (channels == 1 || channels == 2) ? channels : 1;
    clip->frequency_ = frequency >= 1 ? frequency : 44100;
    // Uses the corrected channel count, so that must be set first. Five stereo samples are cut to
    // four.
    samples.resize(samples.size() - samples.size() % static_cast<size_t>(clip->channels_));
    clip->samples_ = std::move(samples);
    return clip;
}

namespace ToneGenerator {
namespace {
int16_t ToPcm(double v) {
    // The clamp prevents overflow of the 16-bit range; -1 maps to -32767, symmetric with +1.
    return static_cast<int16_t>(std::lround(std::clamp(v, -1.0, 1.0) * 32767.0));
}

// Linear 5 ms fade in and out, shorter for very short clips.
double Envelope(size_t i, size_t n, int frequency) {
    // At 22050 Hz the fade is 110.25 frames; a clip of 100 frames gets 50, so the two fades meet
    // in the middle.
    double fade = std::min(0.005 * frequency, n / 2.0);
    // Also covers a single-frame clip, whose fade of 0.5 frames would otherwise silence it.
    if (fade < 1.0) return 1.0;
    double fromEnd = static_cast<double>(n - 1 - i);
    return std::min({1.0, i / fade, fromEnd / fade});
}

// Zero or negative seconds give no frames, and so an empty clip that AudioSystem::StartVoice
// refuses to play.
size_t FrameCount(float seconds, int frequency) {
    return seconds > 0.0f ? static_cast<size_t>(std::lround(double(seconds) * frequency)) : 0;
}
}  // namespace

AudioClipPtr Sine(std::string name, float hz, float seconds, float amplitude, int frequency) {
    return Sweep(std::move(name), hz, hz, seconds, amplitude, frequency);
}

AudioClipPtr Sweep(std::string name, float hzFrom, float hzTo, float seconds, float amplitude,
                   int frequency) {
    frequency = frequency >= 1 ? frequency : 22050;
    size_t n = FrameCount(seconds, frequency);
    std::vector<int16_t> pcm(n);
    double phase = 0.0;
    for (size_t i = 0; i < n; ++i) {
        double f = n > 1 ? hzFrom + (hzTo - hzFrom) * (double(i) / double(n - 1)) : hzFrom;
        pcm[i] = ToPcm(amplitude * Envelope(i, n, frequency) * std::sin(phase));
        // Adds up the phase frame by frame so the wave stays continuous while the pitch changes.
        // Halfway through a sweep from 400 to 800 Hz, f is 600.
        phase += 2.0 * Mathf::PI * f / frequency;
    }
    return AudioClip::Create(std::move(name), std::move(pcm), 1, frequency);
}

AudioClipPtr Noise(std::string name, float seconds, float amplitude, uint32_t seed, int frequency) {
    frequency = frequency >= 1 ? frequency : 22050;
    size_t n = FrameCount(seconds, frequency);
    std::vector<int16_t> pcm(n);
    // Seed 0 yields the same noise as seed 1.
    std::minstd_rand gen(seed ? seed : 1);
    for (size_t i = 0; i < n; ++i) {
        // Mapped by hand: the distributions of the standard library differ between vendors.
        double u = double(gen() - gen.min()) / double(gen.max() - gen.min()) * 2.0 - 1.0;
        pcm[i] = ToPcm(amplitude * Envelope(i, n, frequency) * u);
    }
    return AudioClip::Create(std::move(name), std::move(pcm), 1, frequency);
}
}  // namespace ToneGenerator

}  // namespace karvoth
