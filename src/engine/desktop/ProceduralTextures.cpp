/*
 * Computes greyscale detail patterns pixel by pixel from an integer hash, with no image files and
 * no stored state, so the same kind and size give the same bytes each time. Hash feeds Rand, Rand
 * gives the lattice values that ValueNoise blends, and Fbm sums four layers of that noise.
 * BuildDetailTexture mixes the result with simple geometry such as mortar lines or board gaps.
 */
#include "engine/desktop/ProceduralTextures.h"

#include <algorithm>
#include <cmath>

namespace karvoth {

namespace {

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    // Unsigned arithmetic wraps on overflow by definition, which the mixing relies on; signed ints
    // would be undefined here.
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

float Rand(int x, int y, uint32_t seed) {
    // The low 16 bits divided by 65535 give 0..1 with both ends included.
    return static_cast<float>(Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) &
                              0xffffu) /
           65535.0f;
}

// Smooth value noise that wraps at `period` cells.
float ValueNoise(float x, float y, int period, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    // C++ keeps the sign in %, so the period is added back: with period 4, cell -1 becomes 3 and
    // cell 4 becomes 0.
    auto w = [&](int i) { return ((i % period) + period) % period; };
    float a = Rand(w(x0), w(y0), seed), b = Rand(w(x0 + 1), w(y0), seed);
    float c = Rand(w(x0), w(y0 + 1), seed), d = Rand(w(x0 + 1), w(y0 + 1), seed);
    // Smoothstep flattens the slope at cell borders, which would otherwise show as creases.
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

float Fbm(float u, float v, int baseCells, uint32_t seed) {
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < 4; ++o) {
        // The cell count is both scale and period, so each layer meets itself at u = 1. Layers
        // have 4, 8, 16 and 32 cells for a base of 4, and a different seed keeps them from lining
        // up.
        sum += amp * ValueNoise(u * cells, v * cells, cells, seed + static_cast<uint32_t>(o));
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    // The weights add up to 0.9375, so dividing by them brings the sum back to 0..1.
    return sum / norm;
}

}  // namespace

std::vector<uint8_t> BuildDetailTexture(TextureKind kind, int size) {
    // The product is taken as int before the cast, so size must not exceed 46340.
    std::vector<uint8_t> out(static_cast<size_t>(size * size), 200);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Samples at pixel centres: for size 4, u is 0.125, 0.375, 0.625 and 0.875.
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float n = Fbm(u, v, 4, 11);
            float value = 0.8f;
            switch (kind) {
                case TextureKind::None:
                    value = 1.0f;
                    break;
                case TextureKind::Concrete:
                    value = 0.7f + 0.25f * n + 0.1f * (Rand(x, y, 3) - 0.5f);
                    break;
                case TextureKind::Noise:
                    value = 0.45f + 0.55f * n;
                    break;
                case TextureKind::Bricks: {
                    const int rows = 4, cols = 2;
                    float ry = v * rows;
                    int row = static_cast<int>(ry);
                    // Odd rows shift by half a brick. At u = 0.9 rx is 2.3, and the modulo below
                    // turns brick 2 into 0, the same brick that starts the row at u = 0, so its
                    // tone carries on across the tile edge.
                    float rx = u * cols + (row % 2 ? 0.5f : 0.0f);
                    float fx = rx - std::floor(rx), fy = ry - row;
                    bool mortar = fx < 0.04f || fx > 0.96f || fy < 0.07f || fy > 0.93f;
                    int brick = static_cast<int>(std::floor(rx)) % cols;
                    float tone = 0.75f + 0.2f * Rand(brick, row, 5);
                    value = mortar ? 0.45f : tone * (0.85f + 0.2f * n);
                    break;
                }
                case TextureKind::Planks: {
                    const int boards = 4;
                    float bx = u * boards;
                    int board = static_cast<int>(bx);
                    float fx = bx - board;
                    // The sine runs six whole cycles over v, and the per-board offset keeps
                    // neighbouring boards from sharing a grain. Halving u covers half the noise
                    // period, so the two sides do not match, but the dark gap drawn at board edges
                    // lies there.
                    float grain = 0.5f + 0.5f * std::sin((v * 6.0f + Fbm(u * 0.5f, v, 2, 7) * 3.0f +
                                                          Rand(board, 0, 9) * 6.0f) *
                                                         6.2831853f);
                    value = (fx < 0.03f || fx > 0.97f) ? 0.35f : 0.7f + 0.18f * grain + 0.1f * n;
                    break;
                }
                case TextureKind::Tiles: {
                    const int tiles = 2;
                    float fx = u * tiles - std::floor(u * tiles),
                          fy = v * tiles - std::floor(v * tiles);
                    bool grout = fx < 0.03f || fx > 0.97f || fy < 0.03f || fy > 0.97f;
                    value = grout ? 0.4f : 0.85f + 0.12f * n;
                    break;
                }
                case TextureKind::Metal:
                    value =
                        0.75f + 0.2f * ValueNoise(u * 2.0f, v * 64.0f, 64, 13) * (0.6f + 0.4f * n);
                    break;
                case TextureKind::Fabric: {
                    // 64 half waves are 32 whole cycles, so the weave closes at the tile edge.
                    float wx = std::sin(u * 64 * 3.14159265f), wy = std::sin(v * 64 * 3.14159265f);
                    value = 0.75f + 0.12f * wx * wy + 0.1f * n;
                    break;
                }
                case TextureKind::Checker: {
                    bool odd = (static_cast<int>(u * 2) + static_cast<int>(v * 2)) % 2 != 0;
                    value = odd ? 0.55f : 1.0f;
                    break;
                }
            }
            // Adding 0.5 rounds instead of cutting off: 0.45 gives 114.75 and is stored as 115.
            out[static_cast<size_t>(y * size + x)] =
                static_cast<uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
        }
    return out;
}

}  // namespace karvoth
