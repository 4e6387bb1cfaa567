#pragma once
// Test speech and what a recording holds of it: a voiced sound (a 140 Hz
// buzz with its harmonics up to 4 kHz, in syllables four times a second) at
// a chosen level, and the level, balance and spectrum of a stereo recording.
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace karvoth::testing {

inline constexpr double kPi = 3.14159265358979323846;

// Mono at `rate`, RMS about `dbfs` while voiced.
inline std::vector<int16_t> SpeechLike(double seconds, double dbfs, int rate = 48000) {
    const auto n = static_cast<size_t>(seconds * rate);
    std::vector<double> x(n);
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double t = double(i) / rate;
        double v = 0;
        for (int h = 1; 140.0 * h < 4000.0; ++h) v += std::sin(2 * kPi * 140.0 * h * t) / h;
        const double syllable = 0.55 + 0.45 * std::sin(2 * kPi * 4.0 * t);
        x[i] = v * syllable;
        sum += x[i] * x[i];
    }
    const double rms = std::sqrt(sum / double(std::max<size_t>(n, 1)));
    const double gain = std::pow(10.0, dbfs / 20.0) / std::max(rms, 1e-9);
    std::vector<int16_t> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<int16_t>(std::lround(std::clamp(x[i] * gain, -1.0, 1.0) * 32767.0));
    return out;
}

// One channel (0 left, 1 right) of interleaved stereo.
inline std::vector<float> Channel(std::span<const int16_t> stereo, int c) {
    std::vector<float> out(stereo.size() / 2);
    for (size_t i = 0; i < out.size(); ++i) out[i] = stereo[2 * i + size_t(c)] / 32768.0f;
    return out;
}

inline double Db(double linear) { return linear > 1e-9 ? 20.0 * std::log10(linear) : -180.0; }

inline double RmsDb(const std::vector<float>& x) {
    double s = 0;
    for (float v : x) s += double(v) * v;
    return Db(std::sqrt(s / double(std::max<size_t>(x.size(), 1))));
}

// Amplitude (dB) of the `hz` component (Goertzel).
inline double ToneDb(const std::vector<float>& x, double hz, int rate) {
    const double w = 2 * kPi * hz / rate, c = 2 * std::cos(w);
    double s1 = 0, s2 = 0;
    for (float v : x) {
        const double s0 = v + c * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
    return Db(2.0 * std::sqrt(std::max(power, 0.0)) / double(std::max<size_t>(x.size(), 1)));
}

}  // namespace karvoth::testing
