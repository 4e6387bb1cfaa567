#pragma once
#include <cstdint>
#include <span>

namespace karvoth::VoiceLevel {

// Loudness of a frame of 16-bit samples: RMS in dB below full scale
// (a full-scale sine is -3 dBFS); -120 for silence.
float Dbfs(std::span<const int16_t> samples);

// How loud a talking hero is to a watcher, as the hero's noise in the
// sight test (1 is a hero standing still in the light, 9 one walking):
//
//     voice level (dBFS)   below -50   -50   -40   -30   -20   -10 and up
//     noise                0           1     3     5     7     9
//
// linear between -50 and -10, so a whisper (-45) is noticed within about
// 7 units behind a watcher, ordinary speech (-30) within 17 and a shout
// (-10) within 30, each only with nothing in between.
float Noise(float dbfs);

}  // namespace karvoth::VoiceLevel

namespace karvoth {

// A voice's noise held at its peak for a moment: speech has gaps between
// words, and a watcher that heard a shout does not forget it in 20 ms.
struct VoiceNoiseHold {
    float held = 0.0f;
    float since = 1e9f;  // seconds since `held` was set
    // A frame of voice was heard at `noise`.
    void Frame(float noise, float hold) {
        if (noise >= held || since > hold) {
            held = noise;
            since = 0.0f;
        }
    }
    void Pass(float dt, float hold) {
        since += dt;
        if (since > hold) held = 0.0f;
    }
};

}  // namespace karvoth
