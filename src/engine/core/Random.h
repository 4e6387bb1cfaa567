#pragma once
#include <cstdint>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace karvoth {

// The engine's uniform random generator; seedable so headless runs repeat.
class Random {
public:
    explicit Random(uint64_t seed = 0x4b617276u) : gen_(seed) {}
    void Seed(uint64_t seed) { gen_.seed(seed); }
    // Float in [min, max], both ends included.
    float Range(float min, float max) {
        if (max < min) std::swap(min, max);
        return std::uniform_real_distribution<float>(
            min, std::nextafter(max, std::numeric_limits<float>::max()))(gen_);
    }
    // Integer in [min, max), like the engine's integer range; min when empty.
    int Range(int min, int max) {
        if (max <= min) return min;
        return std::uniform_int_distribution<int>(min, max - 1)(gen_);
    }
    float value() { return Range(0.0f, 1.0f); }
    std::mt19937_64& generator() { return gen_; }

private:
    std::mt19937_64 gen_;
};

}  // namespace karvoth
