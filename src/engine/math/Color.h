/*
 * Provides a colour value type with named constants, component-wise arithmetic and interpolation.
 * The operators treat alpha like the other components and do not clamp, so sums and products may
 * leave 0..1.
 */
#pragma once
#include <algorithm>
#include <cstdint>
#include <ostream>

namespace karvoth {

// Linear RGBA colour, components 0..1 (emissive and light colours may exceed 1).
struct Color {
    // A default colour is opaque white, which leaves things unchanged when multiplied in.
    float r = 1.0f, g = 1.0f, b = 1.0f, a = 1.0f;

    constexpr Color() = default;
    constexpr Color(float r_, float g_, float b_, float a_ = 1.0f) : r(r_), g(g_), b(b_), a(a_) {}

    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    // Black with zero alpha, so a Lerp from here to a colour also passes through darker shades.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color red() { return {1, 0, 0, 1}; }
    static constexpr Color green() { return {0, 1, 0, 1}; }
    static constexpr Color blue() { return {0, 0, 1, 1}; }
    static constexpr Color yellow() { return {1, 0.92f, 0.016f, 1}; }
    static constexpr Color gray() { return {0.5f, 0.5f, 0.5f, 1}; }
    // From 0..255 bytes, e.g. Color::FromBytes(255, 128, 0).
    static constexpr Color FromBytes(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
        // Divides by 255, not 256, so that 255 maps to exactly 1; 128 becomes about 0.502. No
        // gamma conversion is applied.
        return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f};
    }

    // Alpha is scaled too: opaque white times 0.5 has alpha 0.5.
    constexpr Color operator*(float s) const { return {r * s, g * s, b * s, a * s}; }
    constexpr Color operator*(Color o) const { return {r * o.r, g * o.g, b * o.b, a * o.a}; }
    constexpr Color operator+(Color o) const { return {r + o.r, g + o.g, b + o.b, a + o.a}; }
    // Exact comparison of the floats, so colours that differ only by rounding are unequal.
    constexpr bool operator==(const Color&) const = default;

    static Color Lerp(Color x, Color y, float t) {
        // Clamping keeps the result between x and y; t = 1.5 gives y.
        t = std::clamp(t, 0.0f, 1.0f);
        return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t,
                x.a + (y.a - x.a) * t};
    }
};

inline std::ostream& operator<<(std::ostream& os, const Color& c) {
    return os << "RGBA(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ')';
}

}  // namespace karvoth
