/*
 * Band-limits 16-bit samples in place and then saturates them: each one passes the high-pass
 * section, the low-pass section and a tanh curve. The constructor fixes the coefficients for one
 * sample rate. The delay values carry over from one Process call to the next until Reset zeroes
 * them, which leaves the coefficients alone.
 */
#include "voice/RadioFilter.h"

#include <algorithm>
#include <cmath>

namespace karvoth {

namespace {
constexpr float kPi = 3.14159265358979f;
constexpr float kQ = 0.7071f;  // Butterworth
}  // namespace

float RadioFilter::Biquad::Run(float x) {
    const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

// Coefficients from the usual bilinear-transform recipes for second-order
// high- and low-pass sections.
RadioFilter::RadioFilter(int frequency) {
    // Rates under 8000 count as 8000, which keeps the 3000 Hz corner below half the rate and the
    // divisor above zero.
    const float fs = static_cast<float>(std::max(frequency, 8000));
    auto make = [fs](float hz, bool high) {
        Biquad q;
        const float w = 2.0f * kPi * hz / fs;
        const float alpha = std::sin(w) / (2.0f * kQ), c = std::cos(w);
        const float a0 = 1.0f + alpha;
        q.b0 = (high ? (1.0f + c) : (1.0f - c)) / 2.0f / a0;
        q.b1 = (high ? -(1.0f + c) : (1.0f - c)) / a0;
        q.b2 = q.b0;
        q.a1 = -2.0f * c / a0;
        q.a2 = (1.0f - alpha) / a0;
        return q;
    };
    highPass_ = make(300.0f, true);
    lowPass_ = make(3000.0f, false);
}

void RadioFilter::Reset() {
    for (Biquad* q : {&highPass_, &lowPass_}) q->x1 = q->x2 = q->y1 = q->y2 = 0.0f;
}

void RadioFilter::Process(std::span<int16_t> samples) {
    for (int16_t& s : samples) {
        float x = static_cast<float>(s) / 32768.0f;
        x = lowPass_.Run(highPass_.Run(x));
        // Quiet input is raised about 2.07 times, 0.5 becomes about 0.79 and 1 stays 1; the clamp
        // below catches filter overshoot.
        x = std::tanh(2.0f * x) / std::tanh(2.0f);  // saturation, 0 dB at full scale
        s = static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f));
    }
}

}  // namespace karvoth
