#pragma once
#include <cstdint>
#include <span>

namespace karvoth {

// The voice of a dead player as over a small radio: only 300 Hz to 3 kHz
// pass (two second-order sections), then a gentle saturation. Keeps its
// state between frames of one speaker.
class RadioFilter {
public:
    explicit RadioFilter(int frequency = 48000);
    void Process(std::span<int16_t> samples);
    void Reset();

private:
    struct Biquad {
        float b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        float Run(float x);
    };
    Biquad highPass_, lowPass_;
};

}  // namespace karvoth
