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

// Smooth value noise that wraps at `px` cells across and `py` cells down.
float ValueNoise2(float x, float y, int px, int py, uint32_t seed) {
    int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    float fx = x - x0, fy = y - y0;
    auto wx = [&](int i) { return ((i % px) + px) % px; };
    auto wy = [&](int i) { return ((i % py) + py) % py; };
    float a = Rand(wx(x0), wy(y0), seed), b = Rand(wx(x0 + 1), wy(y0), seed);
    float c = Rand(wx(x0), wy(y0 + 1), seed), d = Rand(wx(x0 + 1), wy(y0 + 1), seed);
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    return (a + (b - a) * fx) * (1 - fy) + (c + (d - c) * fx) * fy;
}

// Over the unit tile: `cx` cells across and `cy` down, wrapping at its edges.
float Cells(float u, float v, int cx, int cy, uint32_t seed) {
    return ValueNoise2(u * static_cast<float>(cx), v * static_cast<float>(cy), cx, cy, seed);
}

float ValueNoise(float x, float y, int period, uint32_t seed) {
    return ValueNoise2(x, y, period, period, seed);
}

// Fractal noise over the unit tile, `baseCells` cells at the coarsest octave.
float Fbm(float u, float v, int baseCells, uint32_t seed, int octaves = 4) {
    float sum = 0, amp = 0.5f, norm = 0;
    int cells = baseCells;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * ValueNoise(u * cells, v * cells, cells, seed + static_cast<uint32_t>(o));
        norm += amp;
        amp *= 0.5f;
        cells *= 2;
    }
    return sum / norm;
}

float Smooth(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Colour multiplier (1 keeps the material colour) and height 0..1.
struct Texel {
    float r = 1, g = 1, b = 1, h = 0.5f;
    void Tint(float tr, float tg, float tb, float k) {
        r *= 1 + (tr - 1) * k;
        g *= 1 + (tg - 1) * k;
        b *= 1 + (tb - 1) * k;
    }
    void Scale(float s) {
        r *= s;
        g *= s;
        b *= s;
    }
};

Texel Grey(float v, float h = 0.5f) { return {v, v, v, h}; }

// Brown grime pooled low on a wall, and streaks running down from above.
void Grime(Texel& t, float u, float v, uint32_t seed, float amount) {
    float pool = (1 - Smooth(0.0f, 0.18f, v)) * (0.5f + 0.5f * Fbm(u, v, 6, seed));
    float streakCol = Cells(u, 0.0f, 24, 1, seed + 5);
    float streak = Smooth(0.55f, 0.9f, streakCol) * Smooth(0.2f, 1.0f, v) *
                   (0.6f + 0.4f * Cells(u, v, 24, 3, seed + 6));
    float k = std::clamp((pool * 0.8f + streak * 0.6f) * amount, 0.0f, 1.0f);
    t.Tint(0.62f, 0.5f, 0.34f, k);
}

// Grime in patches, for patterns that repeat up a wall (no floor to pool at).
void Dirt(Texel& t, float u, float v, uint32_t seed, float amount) {
    float d = Fbm(u, v, 3, seed);
    t.Tint(0.62f, 0.5f, 0.34f, std::clamp((d - 0.5f) * 3.0f * amount, 0.0f, 1.0f));
}

// Old institutional paint: a darker band to shoulder height under a paler
// coat, flaking to the concrete beneath, with grime pooled at the skirting.
Texel PaintedConcrete(float u, float v, int x, int y) {
    float n = Fbm(u, v, 8, 21);
    float concrete = 0.62f + 0.2f * Fbm(u, v, 16, 23) + 0.06f * (Rand(x, y, 3) - 0.5f);
    float peel = Fbm(u, v, 5, 31, 5);
    bool lower = v < 0.3f;
    float edge = std::fabs(v - 0.3f);
    // Paint holds where the noise is low; it flakes in patches, more near the floor.
    float holds = peel + (lower ? 0.05f : 0.12f) - 0.1f * (1 - Smooth(0.0f, 0.25f, v));
    Texel t;
    if (holds > 0.36f) {
        // Paint: the dado band darker and a little green, the coat above paler.
        float base = lower ? 0.72f : 1.0f;
        t = Grey(base * (0.92f + 0.08f * n), 0.62f);
        if (lower) t.Tint(0.88f, 1.06f, 1.0f, 1.0f);
        // A raised lip where the paint breaks.
        if (holds < 0.39f) t.h = 0.75f, t.Scale(0.85f);
    } else {
        t = Grey(concrete * 0.82f, 0.35f + 0.1f * n);
        t.Tint(1.02f, 0.98f, 0.92f, 1.0f);
    }
    // A dark painted stripe at the top of the band.
    if (edge < 0.008f) t = Grey(0.35f, 0.6f);
    Grime(t, u, v, 41, 0.9f);
    return t;
}

// A ward's wall: glazed small tiles to shoulder height, plaster above; grout
// dark with grime, a few cracked or missing tiles, rust-coloured water marks.
Texel WallTiles(float u, float v, int x, int y) {
    float n = Fbm(u, v, 8, 51);
    Texel t;
    if (v < 0.42f) {
        const float cols = 20.0f, rows = 20.0f;
        float tu = u * cols, tv = v * rows;
        int ci = static_cast<int>(tu), ri = static_cast<int>(tv);
        float fx = tu - ci, fy = tv - ri;
        bool grout = fx < 0.07f || fx > 0.93f || fy < 0.07f || fy > 0.93f;
        float tone = 0.9f + 0.1f * Rand(ci, ri, 53);
        bool missing = Rand(ci, ri, 57) > 0.97f;
        if (grout) {
            t = Grey(0.45f, 0.2f);
            t.Tint(0.8f, 0.75f, 0.62f, 0.8f);
        } else if (missing) {
            t = Grey(0.4f + 0.15f * n, 0.1f);
            t.Tint(0.9f, 0.85f, 0.75f, 1.0f);
        } else {
            // Glaze: a slight bulge to the middle of each tile.
            float bulge = std::sin(fx * 3.14159f) * std::sin(fy * 3.14159f);
            t = Grey(tone * (0.95f + 0.05f * n), 0.5f + 0.2f * bulge);
        }
        if (v > 0.405f) t = Grey(0.55f, 0.8f);  // a capping row
    } else {
        float plaster = 0.85f + 0.12f * n + 0.04f * (Rand(x, y, 59) - 0.5f);
        t = Grey(plaster, 0.45f + 0.15f * Fbm(u, v, 24, 61));
        // Fine cracks in the plaster.
        // Fine cracks in the plaster, here and there.
        float crack = std::fabs(Fbm(u, v, 6, 63) - 0.5f);
        if (crack < 0.0035f && Fbm(u, v, 3, 64) > 0.55f) t.Scale(0.7f), t.h = 0.25f;
    }
    // Water marks: rings of rusty brown below a leak.
    float leak = Fbm(u * 0.5f, v, 3, 65);
    if (leak > 0.6f) t.Tint(0.75f, 0.6f, 0.4f, std::min(1.0f, (leak - 0.6f) * 5.0f));
    Grime(t, u, v, 67, 1.1f);
    return t;
}

// Plate steel: brushed, with rust blooming from pits and running in streaks.
Texel RustedMetal(float u, float v, int, int) {
    float brushed = Cells(u, v, 2, 96, 71);
    Texel t = Grey(0.8f + 0.15f * brushed, 0.55f);
    float bloom = Fbm(u, v, 6, 73, 5);
    float streak = Cells(u, v, 32, 2, 75) * Fbm(u, v, 4, 77);
    float rust = std::clamp((bloom - 0.5f) * 4.0f + streak * 0.8f - 0.2f, 0.0f, 1.0f);
    if (rust > 0) {
        float grain = Fbm(u, v, 32, 79);
        t.Tint(0.95f, 0.55f, 0.3f, rust);
        t.Scale(1.0f - 0.25f * rust * grain);
        t.h = 0.55f + 0.25f * rust * grain;
    }
    return t;
}

// Sheet flooring: fine speckles, scuffs, and darker wear along walking lines.
Texel Linoleum(float u, float v, int x, int y) {
    float speck = Rand(x / 2, y / 2, 81);
    Texel t = Grey(0.88f + 0.12f * Fbm(u, v, 4, 83), 0.5f);
    if (speck > 0.93f) t.Scale(0.75f);
    else if (speck < 0.05f) t.Scale(1.12f);
    // Seams every half tile.
    float fx = u * 2 - std::floor(u * 2);
    if (fx < 0.006f || fx > 0.994f) t = Grey(0.5f, 0.3f);
    float scuff = Fbm(u, v, 10, 85);
    if (scuff > 0.62f) t.Tint(0.7f, 0.66f, 0.58f, (scuff - 0.62f) * 4.0f);
    float stain = Fbm(u, v, 3, 87);
    if (stain > 0.66f) t.Tint(0.72f, 0.62f, 0.44f, std::min(1.0f, (stain - 0.66f) * 6.0f));
    return t;
}

// Diamond tread plate, worn bright on the ridges and rusty in the hollows.
Texel TreadPlate(float u, float v, int, int) {
    const float cells = 8.0f;
    float cu = u * cells, cv = v * cells;
    int ci = static_cast<int>(cu), ri = static_cast<int>(cv);
    float fx = cu - ci - 0.5f, fy = cv - ri - 0.5f;
    // Alternate the diamond's direction cell by cell.
    float a = ((ci + ri) % 2 == 0) ? 1.0f : -1.0f;
    float along = (fx + a * fy) * 0.7071f, across = (fx - a * fy) * 0.7071f;
    float d = (along * along) / 0.09f + (across * across) / 0.004f;
    float ridge = 1.0f - Smooth(0.6f, 1.0f, d);
    float n = Fbm(u, v, 8, 91);
    Texel t = Grey(0.62f + 0.25f * ridge + 0.08f * n, 0.4f + 0.45f * ridge);
    float rust = Fbm(u, v, 5, 93);
    if (rust > 0.5f) t.Tint(0.9f, 0.6f, 0.36f, std::min(1.0f, (rust - 0.5f) * 3.0f) * (1 - ridge));
    return t;
}

// Suspended ceiling: square panels in a metal grid, a few water-stained.
Texel CeilingPanels(float u, float v, int x, int y) {
    const int cells = 2;
    float cu = u * cells, cv = v * cells;
    int ci = static_cast<int>(cu), ri = static_cast<int>(cv);
    float fx = cu - ci, fy = cv - ri;
    if (fx < 0.025f || fx > 0.975f || fy < 0.025f || fy > 0.975f) return Grey(0.6f, 0.7f);
    Texel t = Grey(0.85f + 0.08f * Fbm(u, v, 16, 95) + 0.05f * (Rand(x, y, 97) - 0.5f), 0.45f);
    if (Rand(ci, ri, 99) > 0.55f) {
        float stain = Fbm(u, v, 4, 101 + static_cast<uint32_t>(ci * 2 + ri));
        float ring = std::fabs(stain - 0.58f);
        if (stain > 0.58f) t.Tint(0.8f, 0.68f, 0.45f, 0.7f);
        if (ring < 0.012f) t.Tint(0.6f, 0.45f, 0.3f, 1.0f);
    }
    return t;
}

// Wood grain: rings drawn around a noise-displaced axis so that no two boards
// bend alike, with fine fibres; no long smooth gradients to band.
float Grain(float u, float v, int board, uint32_t seed) {
    float warp = 0.6f * Cells(u, v, 4, 1, seed + static_cast<uint32_t>(board)) +
                 0.4f * Cells(u, v, 8, 2, seed + 20 + static_cast<uint32_t>(board));
    float rings = (u * 3.0f + warp * 2.5f + Rand(board, 0, seed) * 5.0f) * 5.0f;
    float ring = rings - std::floor(rings);
    float late = Smooth(0.55f, 0.95f, ring);  // the dark latewood of each ring
    float fibre = Cells(u, v, 48, 6, seed + 40);
    return 0.82f - 0.2f * late + 0.1f * (fibre - 0.5f);
}

// Grain lies almost flat: a steep height between the rings lights up as a
// row of glints along every line once the surface is bumped.
float GrainHeight(float g) {
    return 0.3f + 0.25f * (g - 0.55f) / 0.4f;
}

Texel Planks(float u, float v, int, int) {
    const int boards = 4;
    float bx = u * boards;
    int board = static_cast<int>(bx);
    float fx = bx - board;
    if (fx < 0.02f || fx > 0.98f) return {0.3f, 0.28f, 0.26f, 0.15f};
    float g = Grain(fx, v, board, 9);
    Texel t = Grey(g, GrainHeight(g));
    // Scratches across the grain and grime toward the bottom of a door.
    float scratch = Cells(u, v, 40, 3, 13);
    if (scratch > 0.965f) t.Tint(1.15f, 1.1f, 1.0f, 1.0f), t.h = 0.35f;
    Dirt(t, u, v, 17, 0.7f);
    return t;
}

Texel Wood(float u, float v, int, int) {
    float g = Grain(u, v, 0, 111);
    return Grey(0.1f + g, GrainHeight(g));
}

// --- Decals: their own colour (a white material shows it as it is), alpha
// their outline (1 where they cover). A tile is a 2 x 2 sheet: each motif keeps to
// its own quarter with a clear margin, so a decal one quarter in size shows
// it whole.

Texel Clear() { return {1, 1, 1, 0}; }

// Four claw marks raked down and across, tapering at both ends.
Texel Scratches(float s, float t) {
    for (int k = 0; k < 4; ++k) {
        const float t0 = 0.3f + 0.035f * k, t1 = 0.84f - 0.03f * k;
        if (t < t0 || t > t1) continue;
        const float along = (t - t0) / (t1 - t0);
        const float x = 0.34f + 0.085f * k + 0.22f * (t - 0.3f) + 0.015f * std::sin(along * 5.0f + k);
        const float width = 0.013f * std::sin(3.14159265f * along) + 0.002f;
        const float d = std::fabs(s - x);
        if (d > width) continue;
        // Dark in the groove, a paler lip where the paint was torn.
        return d < width * 0.6f ? Texel{0.13f, 0.12f, 0.11f, 1} : Texel{0.52f, 0.5f, 0.47f, 1};
    }
    return Clear();
}

// A dark splash with runs trickling down from it.
Texel Splash(float s, float t, uint32_t seed) {
    const float dx = s - 0.5f, dy = (t - 0.55f) * 1.2f;
    const float r = std::sqrt(dx * dx + dy * dy);
    const float edge = 0.17f + 0.08f * (Fbm(s, t, 6, seed) - 0.5f) * 2.0f;
    bool in = r < edge;
    // Runs: a few thin streaks from the splash toward the floor.
    for (int k = 0; k < 4 && !in; ++k) {
        const float x = 0.4f + 0.07f * k + 0.02f * Rand(k, 0, seed);
        const float end = 0.12f + 0.2f * Rand(k, 1, seed);
        const float w = 0.008f + 0.006f * Rand(k, 2, seed);
        in = t > end && t < 0.5f && std::fabs(s - x) < w * Smooth(end, end + 0.1f, t);
    }
    if (!in) return Clear();
    const float dark = 0.75f + 0.25f * Fbm(s, t, 12, seed + 1);
    return {0.2f * dark, 0.07f * dark, 0.05f * dark, 1};
}

// A painted arrow (pointing to +s) with a tail bar, worn in places.
Texel Arrow(float s, float t, uint32_t seed) {
    const float mid = 0.3f;
    const float shaft = (s > 0.16f && s < 0.6f && std::fabs(t - mid) < 0.045f) ? 1.0f : 0.0f;
    const float head = (s >= 0.58f && s < 0.84f && std::fabs(t - mid) < 0.14f * (0.84f - s) / 0.26f)
                           ? 1.0f
                           : 0.0f;
    const float tail = (s > 0.1f && s < 0.14f && std::fabs(t - mid) < 0.1f) ? 1.0f : 0.0f;
    if (shaft + head + tail <= 0.0f) return Clear();
    // Paint gone where the wall was rubbed.
    if (Fbm(s, t, 10, seed) > 0.66f) return Clear();
    const float wear = 0.95f + 0.1f * (Fbm(s, t, 24, seed + 1) - 0.5f);
    return {0.78f * wear, 0.72f * wear, 0.52f * wear, 1};
}

Texel Decal(float u, float v) {
    const int qu = u < 0.5f ? 0 : 1, qv = v < 0.5f ? 0 : 1;
    const float s = u * 2 - qu, t = v * 2 - qv;
    // The margins stay clear whatever a motif's noise does.
    if (s < 0.04f || s > 0.96f || t < 0.04f || t > 0.96f) return Clear();
    if (qv == 0) return qu == 0 ? Scratches(s, t) : Splash(s, t, 211);
    return qu == 0 ? Arrow(s, t, 223) : Arrow(1.0f - s, t, 227);
}

// Creature skin: bruised blotches, veins raised under it in branching
// lines, fine wrinkles and pores. The veins and wrinkles are relief, so the
// beam's highlight breaks up on them instead of sliding over plastic.
Texel Flesh(float u, float v, int x, int y) {
    Texel t = Grey(0.92f + 0.16f * Fbm(u, v, 5, 301), 0.5f);
    // Bruises, dark and plum, and paler patches where the skin is stretched.
    const float bruise = Fbm(u, v, 3, 303, 5);
    if (bruise > 0.55f) {
        const float k = std::min(1.0f, (bruise - 0.55f) * 5.0f);
        t.Tint(0.62f, 0.5f, 0.62f, k);
        t.h -= 0.08f * k;
    } else if (bruise < 0.38f) {
        t.Tint(1.18f, 1.12f, 1.04f, std::min(1.0f, (0.38f - bruise) * 5.0f));
    }
    // Veins: where a noise crosses its middle, a thin line; two scales
    // branch into each other.
    for (int k = 0; k < 2; ++k) {
        const float n = Fbm(u, v, 3 + 3 * k, 311 + static_cast<uint32_t>(k) * 7, 4);
        const float line = 1.0f - Smooth(0.0f, 0.022f - 0.008f * static_cast<float>(k), std::fabs(n - 0.5f));
        const float strength = (k == 0 ? 0.7f : 0.45f) * line;
        t.Tint(0.55f, 0.45f, 0.58f, strength);
        t.h += 0.3f * strength;
    }
    // Wrinkles: short creases running mostly one way.
    const float crease = Cells(u, v, 7, 44, 331) * Cells(u, v, 3, 9, 333);
    t.h += 0.18f * (crease - 0.25f);
    t.Scale(1.0f - 0.12f * Smooth(0.45f, 0.7f, crease));
    // Pores.
    if (Rand(x, y, 337) > 0.94f) t.Scale(0.82f), t.h -= 0.1f;
    t.h = std::clamp(t.h, 0.0f, 1.0f);
    return t;
}

Texel Classic(TextureKind kind, float u, float v, int x, int y) {
    float n = Fbm(u, v, 4, 11);
    switch (kind) {
        case TextureKind::None:
            return Grey(1.0f);
        case TextureKind::Concrete: {
            float pits = Rand(x, y, 3);
            Texel t = Grey(0.7f + 0.25f * n + 0.1f * (pits - 0.5f), 0.4f + 0.3f * n);
            if (pits > 0.985f) t.Scale(0.7f), t.h = 0.1f;
            return t;
        }
        case TextureKind::Noise:
            return Grey(0.45f + 0.55f * n, n);
        case TextureKind::Bricks: {
            const int rows = 4, cols = 2;
            float ry = v * rows;
            int row = static_cast<int>(ry);
            float rx = u * cols + (row % 2 ? 0.5f : 0.0f);
            float fx = rx - std::floor(rx), fy = ry - row;
            bool mortar = fx < 0.03f || fx > 0.97f || fy < 0.05f || fy > 0.95f;
            int brick = static_cast<int>(std::floor(rx)) % cols;
            float tone = 0.75f + 0.2f * Rand(brick, row, 5);
            float pits = Fbm(u, v, 32, 7);
            Texel t = mortar ? Grey(0.45f, 0.15f)
                             : Grey(tone * (0.85f + 0.2f * n), 0.5f + 0.25f * pits);
            Dirt(t, u, v, 19, 0.9f);
            return t;
        }
        case TextureKind::Tiles: {
            const int tiles = 2;
            float fx = u * tiles - std::floor(u * tiles), fy = v * tiles - std::floor(v * tiles);
            bool grout = fx < 0.03f || fx > 0.97f || fy < 0.03f || fy > 0.97f;
            Texel t = grout ? Grey(0.4f, 0.2f) : Grey(0.85f + 0.12f * n, 0.55f);
            float stain = Fbm(u, v, 3, 29);
            if (stain > 0.62f) t.Tint(0.7f, 0.62f, 0.5f, std::min(1.0f, (stain - 0.62f) * 5.0f));
            return t;
        }
        case TextureKind::Metal:
            return Grey(0.75f + 0.2f * Cells(u, v, 2, 64, 13) * (0.6f + 0.4f * n));
        case TextureKind::Fabric: {
            // Worn cloth: mottled, with a weave too faint to beat against the
            // pixels. A strong fine weave (it was 32 a unit at full contrast)
            // rings with moiré on a mattress seen from a step away.
            float wx = std::sin(u * 32 * 3.14159265f), wy = std::sin(v * 32 * 3.14159265f);
            float mottle = Fbm(u, v, 8, 15);
            Texel t = Grey(0.72f + 0.03f * wx * wy + 0.1f * n + 0.08f * (mottle - 0.5f),
                           0.5f + 0.05f * wx * wy + 0.15f * (mottle - 0.5f));
            Dirt(t, u, v, 27, 0.6f);
            return t;
        }
        case TextureKind::Checker: {
            bool odd = (static_cast<int>(u * 2) + static_cast<int>(v * 2)) % 2 != 0;
            return Grey(odd ? 0.55f : 1.0f);
        }
        default:
            return Grey(1.0f);
    }
}

Texel TexelOf(TextureKind kind, float u, float v, int x, int y) {
    switch (kind) {
        case TextureKind::PaintedConcrete: return PaintedConcrete(u, v, x, y);
        case TextureKind::WallTiles: return WallTiles(u, v, x, y);
        case TextureKind::RustedMetal: return RustedMetal(u, v, x, y);
        case TextureKind::Linoleum: return Linoleum(u, v, x, y);
        case TextureKind::TreadPlate: return TreadPlate(u, v, x, y);
        case TextureKind::CeilingPanels: return CeilingPanels(u, v, x, y);
        case TextureKind::Planks: return Planks(u, v, x, y);
        case TextureKind::Wood: return Wood(u, v, x, y);
        case TextureKind::Decals: return Decal(u, v);
        case TextureKind::Flesh: return Flesh(u, v, x, y);
        default: {
            // These were drawn as the stored fraction itself (0.8 keeps the colour).
            Texel t = Classic(kind, u, v, x, y);
            t.Scale(1.25f);
            return t;
        }
    }
}

uint8_t Byte(float v) {
    return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

int DetailTextureSize(TextureKind kind) {
    switch (kind) {
        case TextureKind::PaintedConcrete:
        case TextureKind::WallTiles:
        case TextureKind::Decals:
            return 512;  // one tile spans a wall's height
        case TextureKind::Planks:
        case TextureKind::Flesh:
            return 512;  // looked at from arm's length
        default:
            return 256;
    }
}

namespace {

// Samples a texel averages, across and down: the fine lines of wood grain
// drawn at one sample a texel step from texel to texel, which a door seen up
// close magnifies into a staircase.
int SamplesAcross(TextureKind kind) {
    return kind == TextureKind::Planks || kind == TextureKind::Wood ? 3 : 1;
}

}  // namespace

std::vector<uint8_t> BuildDetailTexture(TextureKind kind, int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * static_cast<size_t>(size) * 4u, 255);
    const int n = SamplesAcross(kind);
    const float w = 1.0f / static_cast<float>(n * n);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Texel positions for per-texel speckle at a fixed density,
            // whatever the map's size.
            int tx = x * 256 / size, ty = y * 256 / size;
            Texel t{0, 0, 0, 0};
            for (int sy = 0; sy < n; ++sy)
                for (int sx = 0; sx < n; ++sx) {
                    const float u = (x + (sx + 0.5f) / n) / size, v = (y + (sy + 0.5f) / n) / size;
                    const Texel one = TexelOf(kind, u, v, tx, ty);
                    t.r += one.r * w, t.g += one.g * w, t.b += one.b * w, t.h += one.h * w;
                }
            // The colour is stored at 0.8 of its multiplier so that stains
            // and highlights both fit (the renderer scales it back by 1.25).
            uint8_t* p = &out[(static_cast<size_t>(y) * static_cast<size_t>(size) +
                               static_cast<size_t>(x)) * 4u];
            p[0] = Byte(t.r * 0.8f);
            p[1] = Byte(t.g * 0.8f);
            p[2] = Byte(t.b * 0.8f);
            p[3] = Byte(t.h);
        }
    return out;
}

std::vector<uint8_t> BuildFlashlightCookie(int size) {
    std::vector<uint8_t> out(static_cast<size_t>(size) * static_cast<size_t>(size), 0);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
            float dx = u * 2 - 1, dy = v * 2 - 1;
            float r = std::sqrt(dx * dx + dy * dy);
            if (r >= 1.0f) continue;
            float hot = 0.4f * std::exp(-r * r / 0.02f);
            float body = 0.78f * (1.0f - Smooth(0.3f, 0.97f, r));
            float ring = 0.1f * std::exp(-(r - 0.58f) * (r - 0.58f) / 0.003f);
            float dust = 0.92f + 0.08f * Fbm(u, v, 8, 131);
            // A few smudges on the glass.
            float smudge = Smooth(0.68f, 0.8f, Fbm(u, v, 5, 137));
            float value = (hot + body + ring) * dust * (1.0f - 0.18f * smudge);
            out[static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)] =
                Byte(value);
        }
    return out;
}

}  // namespace karvoth
