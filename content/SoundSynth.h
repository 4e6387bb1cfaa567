#pragma once
// A small offline synthesiser for the game's sounds: noise, filters,
// envelopes, oscillators, a room reverb and grains. Everything works on mono
// float buffers at one rate and is seeded, so a clip is the same bytes on
// every machine and every run.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

namespace karvoth::synth {

inline constexpr int kRate = 22050;

using Buffer = std::vector<float>;

// Seeded generator (xorshift32): fast and the same everywhere.
class Rng {
public:
    explicit Rng(uint32_t seed) : s_(seed ? seed * 2654435761u : 0x9E3779B9u) { Next(); }
    uint32_t Next() {
        s_ ^= s_ << 13;
        s_ ^= s_ >> 17;
        s_ ^= s_ << 5;
        return s_;
    }
    float Uniform() { return static_cast<float>(Next() >> 8) * (1.0f / 16777216.0f); }  // 0..1
    float Range(float a, float b) { return a + (b - a) * Uniform(); }
    float Bipolar() { return Uniform() * 2.0f - 1.0f; }

private:
    uint32_t s_;
};

size_t Frames(float seconds);
float Seconds(size_t frames);

// --- Sources.
Buffer WhiteNoise(float seconds, Rng& rng);
Buffer PinkNoise(float seconds, Rng& rng);   // -3 dB/octave
Buffer BrownNoise(float seconds, Rng& rng);  // -6 dB/octave, normalised
// A sine whose frequency follows `hz(t)` (t in seconds).
template <class F>
Buffer Tone(float seconds, F hz);
// Two-operator FM: carrier at hz(t), modulator at ratio * hz(t), index(t).
template <class F, class G>
Buffer Fm(float seconds, F hz, float ratio, G index);
// Band-limited-enough sawtooth (polyBLEP) following hz(t).
template <class F>
Buffer Saw(float seconds, F hz);
// Decaying sine partials (a struck object): frequencies, decay times (s), gains.
Buffer Modes(float seconds, const std::vector<float>& hz, const std::vector<float>& decay,
             const std::vector<float>& gain);

// --- Filters (in place). Cut-offs and centres in Hz, q the resonance.
enum class Band { LowPass, HighPass, BandPass, Peak };
struct Biquad {
    float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float z1 = 0, z2 = 0;
    void Set(Band band, float hz, float q, float gainDb = 0.0f);
    float Step(float x) {
        float y = b0 * x + z1;
        z1 = b1 * x - a1 * y + z2;
        z2 = b2 * x - a2 * y;
        return y;
    }
};
void Filter(Buffer& b, Band band, float hz, float q = 0.707f, float gainDb = 0.0f);
// A filter whose frequency moves: hz(t) is evaluated every 32 samples.
template <class F>
void SweepFilter(Buffer& b, Band band, F hz, float q);
void OnePoleLow(Buffer& b, float hz);
void OnePoleHigh(Buffer& b, float hz);

// --- Shaping.
// Multiplies by env(t), t in seconds.
template <class F>
void Shape(Buffer& b, F env);
// Attack then exponential decay (time constant `decay`).
float Perc(float t, float attack, float decay);
// Linear attack, hold, linear release; 0 outside.
float Ahr(float t, float attack, float hold, float release);
void Gain(Buffer& b, float g);
void SoftClip(Buffer& b, float drive);
void FadeEdges(Buffer& b, float inSeconds, float outSeconds);
// Scales so the largest sample is `peak`; a silent buffer stays silent.
void Normalize(Buffer& b, float peak);

// --- Mixing and space.
// Adds `src` times `gain` into `dst` starting at `at` seconds (grows dst).
void Mix(Buffer& dst, const Buffer& src, float at, float gain = 1.0f);
// A small room (Schroeder: four combs, two all-passes); `wet` 0..1, `size`
// scales the delays, `damp` darkens the tail. The buffer grows by `tail` s.
void Reverb(Buffer& b, float wet, float size, float damp, float tail);
// Scatters `count` grains of `src` (random starts, lengths grainMin..grainMax
// seconds, Hann windows) over `seconds`.
Buffer Granulate(const Buffer& src, float seconds, int count, float grainMin, float grainMax,
                 Rng& rng);
// Makes a buffer loop without a click: the last `overlap` seconds are
// blended into the start and cut off.
void MakeLoop(Buffer& b, float overlap);

// Quantises to 16-bit PCM; values beyond ±1 are clipped.
AudioClipPtr ToClip(std::string name, const Buffer& b);
// Two channels of the same length (the shorter is padded with silence).
AudioClipPtr ToStereoClip(std::string name, const Buffer& left, const Buffer& right);

// A sine for the oscillators: range-reduced to [-pi/2, pi/2] and a Taylor
// polynomial there, within 1e-9 of std::sin (far below a 16-bit step) and
// several times cheaper; every content install runs millions of them.
inline double OscSin(double x) {
    constexpr double kTwoPi = 6.283185307179586, kPi = 3.141592653589793;
    x -= kTwoPi * std::nearbyint(x * (1.0 / kTwoPi));  // -pi .. pi
    if (x > kPi / 2) x = kPi - x;
    else if (x < -kPi / 2) x = -kPi - x;
    const double x2 = x * x;
    return x * (1.0 + x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880 +
                x2 * (-1.0 / 39916800 + x2 * (1.0 / 6227020800.0)))))));
}

// --- Templates.
template <class F>
Buffer Tone(float seconds, F hz) {
    Buffer out(Frames(seconds));
    double phase = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i] = static_cast<float>(OscSin(phase));
        phase += 6.283185307179586 * hz(Seconds(i)) / kRate;
    }
    return out;
}

template <class F, class G>
Buffer Fm(float seconds, F hz, float ratio, G index) {
    Buffer out(Frames(seconds));
    double pc = 0.0, pm = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = Seconds(i);
        const double f = hz(t);
        out[i] = static_cast<float>(OscSin(pc + index(t) * OscSin(pm)));
        pc += 6.283185307179586 * f / kRate;
        pm += 6.283185307179586 * f * ratio / kRate;
    }
    return out;
}

namespace detail {
inline float PolyBlep(float t, float dt) {
    if (t < dt) {
        t /= dt;
        return t + t - t * t - 1.0f;
    }
    if (t > 1.0f - dt) {
        t = (t - 1.0f) / dt;
        return t * t + t + t + 1.0f;
    }
    return 0.0f;
}
}  // namespace detail

template <class F>
Buffer Saw(float seconds, F hz) {
    Buffer out(Frames(seconds));
    float phase = 0.0f;
    for (size_t i = 0; i < out.size(); ++i) {
        const float dt = static_cast<float>(hz(Seconds(i))) / kRate;
        out[i] = 2.0f * phase - 1.0f - detail::PolyBlep(phase, dt);
        phase += dt;
        if (phase >= 1.0f) phase -= 1.0f;
    }
    return out;
}

template <class F>
void SweepFilter(Buffer& b, Band band, F hz, float q) {
    Biquad f;
    for (size_t i = 0; i < b.size(); ++i) {
        if (i % 32 == 0) {
            const float z1 = f.z1, z2 = f.z2;
            f.Set(band, hz(Seconds(i)), q);
            f.z1 = z1, f.z2 = z2;
        }
        b[i] = f.Step(b[i]);
    }
}

template <class F>
void Shape(Buffer& b, F env) {
    for (size_t i = 0; i < b.size(); ++i) b[i] *= static_cast<float>(env(Seconds(i)));
}

}  // namespace karvoth::synth
