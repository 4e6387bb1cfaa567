/*
 * Renders sound offline into mono float buffers at 22050 samples a second. Sources return a new
 * buffer, filters and effects rework one in place, and ToClip or ToStereoClip turns the result
 * into 16-bit PCM. Lengths in seconds pass through Frames, so a zero or negative one means no
 * samples. Random sources draw from the caller's Rng, so the order of calls on one generator is
 * part of the sound: moving a call changes what the later ones produce.
 */
#include "content/SoundSynth.h"

#include <algorithm>
#include <cmath>

namespace karvoth::synth {

namespace {
constexpr float kPi = 3.14159265358979f;
}

// Rounds to the nearest sample, so 0.1 s gives 2205. Zero, negative and NaN lengths fail the test
// and give 0, which keeps a negative value from being cast to size_t.
size_t Frames(float seconds) {
    return seconds > 0.0f ? static_cast<size_t>(std::lround(double(seconds) * kRate)) : 0;
}

float Seconds(size_t frames) {
    return static_cast<float>(frames) / static_cast<float>(kRate);
}

Buffer WhiteNoise(float seconds, Rng& rng) {
    Buffer out(Frames(seconds));
    for (float& s : out) s = rng.Bipolar();
    return out;
}

Buffer PinkNoise(float seconds, Rng& rng) {
    // Paul Kellet's economy filter over white noise.
    Buffer out(Frames(seconds));
    float b0 = 0, b1 = 0, b2 = 0;
    for (float& s : out) {
        const float w = rng.Bipolar();
        b0 = 0.99765f * b0 + w * 0.0990460f;
        b1 = 0.96300f * b1 + w * 0.2965164f;
        b2 = 0.57000f * b2 + w * 1.0526913f;
        s = (b0 + b1 + b2 + w * 0.1848f) * 0.25f;
    }
    return out;
}

// A leaky running sum of white noise: the 0.995 factor lets old values fade, so the walk cannot
// drift without limit. Its peak depends on the draws, hence the Normalize at the end.
Buffer BrownNoise(float seconds, Rng& rng) {
    Buffer out(Frames(seconds));
    float y = 0.0f;
    for (float& s : out) {
        y = 0.995f * y + rng.Bipolar() * 0.1f;
        s = y;
    }
    Normalize(out, 0.9f);
    return out;
}

Buffer Modes(float seconds, const std::vector<float>& hz, const std::vector<float>& decay,
             const std::vector<float>& gain) {
    Buffer out(Frames(seconds), 0.0f);
    // Extra entries in the longer lists are ignored.
    const size_t n = std::min({hz.size(), decay.size(), gain.size()});
    for (size_t k = 0; k < n; ++k) {
        // g r^i sin(i w) as a two-pole resonator: no trigonometry per sample.
        const double w = 2.0 * kPi * hz[k] / kRate;
        // The decay is a time constant: after decay[k] seconds the partial has fallen to 1/e,
        // about 37 %.
        const double r = std::exp(-1.0 / (decay[k] * kRate));
        const double c = 2.0 * r * std::cos(w), rr = r * r;
        // The recurrence starts from the value at i = 1; sample 0 gets nothing because sin(0) is
        // 0. The state is double because each value feeds the next and rounding errors would build
        // up.
        double y2 = 0.0, y1 = gain[k] * r * std::sin(w);
        for (size_t i = 1; i < out.size(); ++i) {
            out[i] += static_cast<float>(y1);
            const double y = c * y1 - rr * y2;
            y2 = y1;
            y1 = y;
        }
    }
    return out;
}

// Replaces the coefficients but leaves the history z1 and z2 alone, so a running filter can be
// retuned. The clamps keep hz below half the sample rate and q above zero, so alpha stays finite.
void Biquad::Set(Band band, float hz, float q, float gainDb) {
    hz = std::clamp(hz, 10.0f, kRate * 0.45f);
    q = std::max(q, 0.05f);
    const float w = 2.0f * kPi * hz / kRate;
    const float cw = std::cos(w), sw = std::sin(w);
    const float alpha = sw / (2.0f * q);
    float a0 = 1, c0 = 1, c1 = 0, c2 = 0, d1 = 0, d2 = 0;
    switch (band) {
        case Band::LowPass:
            c0 = (1 - cw) / 2, c1 = 1 - cw, c2 = (1 - cw) / 2;
            a0 = 1 + alpha, d1 = -2 * cw, d2 = 1 - alpha;
            break;
        case Band::HighPass:
            c0 = (1 + cw) / 2, c1 = -(1 + cw), c2 = (1 + cw) / 2;
            a0 = 1 + alpha, d1 = -2 * cw, d2 = 1 - alpha;
            break;
        case Band::BandPass:  // constant 0 dB peak gain
            c0 = alpha, c1 = 0, c2 = -alpha;
            a0 = 1 + alpha, d1 = -2 * cw, d2 = 1 - alpha;
            break;
        case Band::Peak: {
            // A acts twice at the centre, once above and once below the fraction, hence the 40: 20
            // dB gives A = 3.16 and a centre gain of A * A = 10.
            const float A = std::pow(10.0f, gainDb / 40.0f);
            c0 = 1 + alpha * A, c1 = -2 * cw, c2 = 1 - alpha * A;
            a0 = 1 + alpha / A, d1 = -2 * cw, d2 = 1 - alpha / A;
            break;
        }
    }
    b0 = c0 / a0, b1 = c1 / a0, b2 = c2 / a0, a1 = d1 / a0, a2 = d2 / a0;
}

void Filter(Buffer& b, Band band, float hz, float q, float gainDb) {
    Biquad f;
    f.Set(band, hz, q, gainDb);
    for (float& s : b) s = f.Step(s);
}

void OnePoleLow(Buffer& b, float hz) {
    const float a = 1.0f - std::exp(-2.0f * kPi * hz / kRate);
    float y = 0.0f;
    for (float& s : b) s = y += a * (s - y);
}

void OnePoleHigh(Buffer& b, float hz) {
    const float a = 1.0f - std::exp(-2.0f * kPi * hz / kRate);
    float y = 0.0f;
    for (float& s : b) {
        y += a * (s - y);
        s -= y;
    }
}

float Perc(float t, float attack, float decay) {
    if (t < 0.0f) return 0.0f;
    // With an attack of 0 this test cannot pass, so there is no division by zero and the envelope
    // starts at 1.
    if (t < attack) return t / attack;
    return std::exp(-(t - attack) / decay);
}

float Ahr(float t, float attack, float hold, float release) {
    if (t < 0.0f) return 0.0f;
    if (t < attack) return t / attack;
    // Time is rebased for each stage. With attack 0.1, hold 0.2 and release 0.4, t = 0.5 becomes
    // 0.4, then 0.2, and gives 1 - 0.2 / 0.4 = 0.5.
    t -= attack;
    if (t < hold) return 1.0f;
    t -= hold;
    return t < release ? 1.0f - t / release : 0.0f;
}

void Gain(Buffer& b, float g) {
    for (float& s : b) s *= g;
}

void SoftClip(Buffer& b, float drive) {
    // Keeps an input of ±1 at ±1 whatever the drive, which must not be 0.
    const float norm = 1.0f / std::tanh(drive);
    for (float& s : b) s = std::tanh(s * drive) * norm;
}

void FadeEdges(Buffer& b, float inSeconds, float outSeconds) {
    const size_t fi = std::min(Frames(inSeconds), b.size());
    const size_t fo = std::min(Frames(outSeconds), b.size());
    for (size_t i = 0; i < fi; ++i) b[i] *= static_cast<float>(i) / static_cast<float>(fi);
    for (size_t i = 0; i < fo; ++i)
        b[b.size() - 1 - i] *= static_cast<float>(i) / static_cast<float>(fo);
}

void Normalize(Buffer& b, float peak) {
    float m = 0.0f;
    for (float s : b) m = std::max(m, std::fabs(s));
    if (m > 1e-9f) Gain(b, peak / m);
}

void Mix(Buffer& dst, const Buffer& src, float at, float gain) {
    const size_t off = Frames(at);
    if (dst.size() < off + src.size()) dst.resize(off + src.size(), 0.0f);
    for (size_t i = 0; i < src.size(); ++i) dst[off + i] += src[i] * gain;
}

void Reverb(Buffer& b, float wet, float size, float damp, float tail) {
    // The buffer grows first so that the echoes have room to ring out after the last dry sample.
    b.resize(b.size() + Frames(tail), 0.0f);
    const int combLen[4] = {1116, 1188, 1277, 1356};
    const int apLen[2] = {556, 341};
    const float fb = 0.80f;
    Buffer out(b.size(), 0.0f);
    for (int c = 0; c < 4; ++c) {
        const size_t n = std::max<size_t>(16, static_cast<size_t>(combLen[c] * size * 0.5f));
        Buffer line(n, 0.0f);
        size_t pos = 0;
        float lp = 0.0f;
        for (size_t i = 0; i < b.size(); ++i) {
            const float y = line[pos];
            lp = y * (1.0f - damp) + lp * damp;
            // Each comb feeds its delayed, low-passed output back at 0.8, so echoes die away. The
            // dry input in b stays untouched until the final mix, because all four combs read it.
            line[pos] = b[i] + lp * fb;
            out[i] += y * 0.25f;
            if (++pos == n) pos = 0;
        }
    }
    for (int a = 0; a < 2; ++a) {
        const size_t n = std::max<size_t>(8, static_cast<size_t>(apLen[a] * size * 0.5f));
        Buffer line(n, 0.0f);
        size_t pos = 0;
        for (float& s : out) {
            const float d = line[pos];
            const float y = -s + d;
            line[pos] = s + d * 0.5f;
            s = y;
            if (++pos == n) pos = 0;
        }
    }
    for (size_t i = 0; i < b.size(); ++i) b[i] = b[i] * (1.0f - wet * 0.5f) + out[i] * wet;
}

Buffer Granulate(const Buffer& src, float seconds, int count, float grainMin, float grainMax,
                 Rng& rng) {
    Buffer out(Frames(seconds), 0.0f);
    if (src.empty() || out.empty()) return out;
    for (int g = 0; g < count; ++g) {
        const size_t len = std::max<size_t>(8, Frames(rng.Range(grainMin, grainMax)));
        // A grain that does not fit is dropped, which also keeps the unsigned subtractions below
        // from wrapping. It has used one random number instead of four.
        if (len >= src.size() || len >= out.size()) continue;
        const size_t from = static_cast<size_t>(rng.Uniform() * static_cast<float>(src.size() - len));
        const size_t to = static_cast<size_t>(rng.Uniform() * static_cast<float>(out.size() - len));
        const float gain = rng.Range(0.4f, 1.0f);
        for (size_t i = 0; i < len; ++i) {
            const float w = 0.5f - 0.5f * std::cos(2.0f * kPi * static_cast<float>(i) /
                                                    static_cast<float>(len - 1));
            out[to + i] += src[from + i] * w * gain;
        }
    }
    return out;
}

void MakeLoop(Buffer& b, float overlap) {
    const size_t n = Frames(overlap);
    // An overlap of half the buffer or more leaves it unchanged; otherwise the blend would read
    // samples it had already overwritten.
    if (n == 0 || 2 * n >= b.size()) return;
    const size_t tail = b.size() - n;
    for (size_t i = 0; i < n; ++i) {
        // Equal-power blend: the start fades in while the tail fades out.
        const float x = static_cast<float>(i) / static_cast<float>(n);
        const float in = std::sin(x * kPi * 0.5f), out = std::cos(x * kPi * 0.5f);
        b[i] = b[i] * in + b[tail + i] * out;
    }
    // The new first sample equals the old b[tail], so playback runs on from b[tail - 1] without a
    // jump. One second with 0.1 s of overlap keeps 19845 samples.
    b.resize(tail);
}

AudioClipPtr ToClip(std::string name, const Buffer& b) {
    std::vector<int16_t> pcm(b.size());
    for (size_t i = 0; i < b.size(); ++i)
        pcm[i] = static_cast<int16_t>(std::lround(std::clamp(b[i], -1.0f, 1.0f) * 32767.0f));
    return AudioClip::Create(std::move(name), std::move(pcm), 1, kRate);
}

AudioClipPtr ToStereoClip(std::string name, const Buffer& left, const Buffer& right) {
    const size_t n = std::max(left.size(), right.size());
    std::vector<int16_t> pcm(n * 2);
    auto at = [](const Buffer& b, size_t i) { return i < b.size() ? b[i] : 0.0f; };
    for (size_t i = 0; i < n; ++i) {
        pcm[i * 2] = static_cast<int16_t>(std::lround(std::clamp(at(left, i), -1.0f, 1.0f) * 32767.0f));
        pcm[i * 2 + 1] =
            static_cast<int16_t>(std::lround(std::clamp(at(right, i), -1.0f, 1.0f) * 32767.0f));
    }
    return AudioClip::Create(std::move(name), std::move(pcm), 2, kRate);
}

}  // namespace karvoth::synth
