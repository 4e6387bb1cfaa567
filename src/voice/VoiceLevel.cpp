/*
 * Measures how loud a frame of samples is and turns that level into a hero's noise.
 */
#include "voice/VoiceLevel.h"

#include <algorithm>
#include <cmath>

namespace karvoth::VoiceLevel {

float Dbfs(std::span<const int16_t> samples) {
    if (samples.empty()) return -120.0f;
    double sum = 0.0;
    for (int16_t s : samples) sum += double(s) * double(s);
    const double rms = std::sqrt(sum / double(samples.size())) / 32768.0;
    // An RMS of 1e-6 is -120 dB, so the test also keeps zero out of log10.
    return rms > 1e-6 ? std::max(-120.0f, static_cast<float>(20.0 * std::log10(rms))) : -120.0f;
}

float Noise(float dbfs) {
    // Written as a negation so that NaN gives 0 too.
    if (!(dbfs >= -50.0f)) return 0.0f;
    return std::min(9.0f, 1.0f + (dbfs + 50.0f) * 0.2f);
}

}  // namespace karvoth::VoiceLevel
