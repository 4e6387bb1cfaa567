#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "engine/desktop/ProceduralTextures.h"
#include "engine/render/Material.h"

namespace karvoth::testing {

namespace {

// Every pattern the renderer may be asked for.
const TextureKind kKinds[] = {
    TextureKind::Concrete,  TextureKind::Bricks,          TextureKind::Planks,
    TextureKind::Tiles,     TextureKind::Metal,           TextureKind::Fabric,
    TextureKind::Checker,   TextureKind::Noise,           TextureKind::PaintedConcrete,
    TextureKind::WallTiles, TextureKind::RustedMetal,     TextureKind::Linoleum,
    TextureKind::TreadPlate, TextureKind::CeilingPanels,  TextureKind::Wood,
    TextureKind::Flesh,
};

int At(const std::vector<uint8_t>& px, int size, int x, int y, int c) {
    return px[(static_cast<size_t>(y) * static_cast<size_t>(size) + static_cast<size_t>(x)) * 4u +
              static_cast<size_t>(c)];
}

}  // namespace

// Each map is whole, keeps the colour of the surface it lies on about as it
// is, carries relief in its height, and wraps: the step from the last column
// to the first (and the last row to the first) is no larger than the steps
// inside the tile, so a wall shows no seam every unit. Wall patterns that
// span a wall's height meet the floor and the ceiling, never themselves.
TEST(ProceduralTexturesTest, EveryKindTilesWithoutSeamsAndCarriesRelief) {
    for (TextureKind kind : kKinds) {
        SCOPED_TRACE(static_cast<int>(kind));
        const int size = DetailTextureSize(kind);
        std::vector<uint8_t> px = BuildDetailTexture(kind, size);
        ASSERT_EQ(px.size(), static_cast<size_t>(size * size * 4));
        const bool wallHigh =
            kind == TextureKind::PaintedConcrete || kind == TextureKind::WallTiles;
        double mean = 0, inner = 0, wrap = 0, innerV = 0, wrapV = 0;
        int hmin = 255, hmax = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                mean += At(px, size, x, y, 1);
                hmin = std::min(hmin, At(px, size, x, y, 3));
                hmax = std::max(hmax, At(px, size, x, y, 3));
            }
            for (int x = 1; x < size; ++x)
                inner += std::abs(At(px, size, x, y, 1) - At(px, size, x - 1, y, 1));
            wrap += std::abs(At(px, size, 0, y, 1) - At(px, size, size - 1, y, 1));
        }
        for (int x = 0; x < size; ++x) {
            for (int y = 1; y < size; ++y)
                innerV += std::abs(At(px, size, x, y, 1) - At(px, size, x, y - 1, 1));
            wrapV += std::abs(At(px, size, x, 0, 1) - At(px, size, x, size - 1, 1));
        }
        mean /= size * size;
        inner /= size * (size - 1);
        wrap /= size;
        innerV /= size * (size - 1);
        wrapV /= size;
        // 0.8 of the stored range keeps the colour (the renderer scales by 1.25).
        EXPECT_GT(mean, 255 * 0.35) << "too dark to show the material's colour";
        EXPECT_LT(mean, 255 * 1.0);
        if (kind == TextureKind::Checker) continue;  // hard edges by design
        EXPECT_LE(wrap, inner * 3.0 + 2.0) << "a seam across, where the tile repeats";
        if (!wallHigh) {
            EXPECT_LE(wrapV, innerV * 3.0 + 2.0) << "a seam down";
        }
        if (kind != TextureKind::Metal) {
            EXPECT_GT(hmax - hmin, 40) << "flat: no relief for the bump";
        }
    }
}

// Wood grain is drawn anti-aliased: each texel holds the pattern averaged
// over its area, so the map is close to one drawn twice as fine and halved.
// Drawn at one sample a texel, the edge of every grain line falls on whole
// texels and a door seen up close shows it as a staircase.
TEST(ProceduralTexturesTest, WoodGrainIsAveragedOverEachTexel) {
    for (TextureKind kind : {TextureKind::Planks, TextureKind::Wood}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const int size = 256;
        std::vector<uint8_t> px = BuildDetailTexture(kind, size);
        std::vector<uint8_t> fine = BuildDetailTexture(kind, size * 2);
        double off = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                int sum = 0;
                for (int j = 0; j < 2; ++j)
                    for (int i = 0; i < 2; ++i) sum += At(fine, size * 2, x * 2 + i, y * 2 + j, 1);
                off += std::abs(At(px, size, x, y, 1) - sum / 4.0);
            }
        off /= size * size;
        EXPECT_LT(off, 2.0) << "mean difference from the finer map, in levels";
    }
}

// Seen from a few steps away a map is read at a quarter of its size or less.
// A fine regular pattern that still alternates texel by texel there beats
// against the pixels as moiré (a mattress's weave did): at a quarter size the
// mean step between neighbours stays small.
TEST(ProceduralTexturesTest, NoPatternAlternatesAtAQuarterOfItsSize) {
    for (TextureKind kind : kKinds) {
        if (kind == TextureKind::Checker) continue;  // large squares
        SCOPED_TRACE(static_cast<int>(kind));
        const int size = DetailTextureSize(kind), q = size / 4;
        std::vector<uint8_t> px = BuildDetailTexture(kind, size);
        std::vector<double> small(static_cast<size_t>(q * q), 0.0);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                small[static_cast<size_t>((y / 4) * q + x / 4)] += At(px, size, x, y, 1) / 16.0;
        double step = 0;
        for (int y = 0; y < q; ++y)
            for (int x = 1; x < q; ++x)
                step += std::abs(small[static_cast<size_t>(y * q + x)] -
                                 small[static_cast<size_t>(y * q + x - 1)]);
        step /= q * (q - 1);
        EXPECT_LT(step, 16.0) << "mean step between neighbours at a quarter size, in levels";
    }
}

// Stains and rust tint what they lie on: the new patterns are not grey.
TEST(ProceduralTexturesTest, StainsAndRustAreWarmerThanTheSurface) {
    for (TextureKind kind : {TextureKind::PaintedConcrete, TextureKind::WallTiles,
                             TextureKind::RustedMetal, TextureKind::TreadPlate}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const int size = DetailTextureSize(kind);
        std::vector<uint8_t> px = BuildDetailTexture(kind, size);
        int warm = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                if (At(px, size, x, y, 0) - At(px, size, x, y, 2) > 15) ++warm;
        EXPECT_GT(warm, size * size / 200) << "no rust or grime";
        EXPECT_LT(warm, size * size * 9 / 10) << "all of it stained";
    }
}

// Skin: veins run through it in thin cool lines that stand up in relief, a
// small share of the skin and not all of it, and its bruises and pale
// patches make it blotchy rather than one even colour.
TEST(ProceduralTexturesTest, FleshHasRaisedVeinsAndBlotches) {
    const int size = DetailTextureSize(TextureKind::Flesh);
    const std::vector<uint8_t> px = BuildDetailTexture(TextureKind::Flesh, size);
    double veinHeight = 0, restHeight = 0, sum = 0, sum2 = 0;
    int veins = 0, rest = 0;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const int r = At(px, size, x, y, 0), g = At(px, size, x, y, 1), b = At(px, size, x, y, 2);
            const int h = At(px, size, x, y, 3);
            const double luma = 0.3 * r + 0.6 * g + 0.1 * b;
            sum += luma, sum2 += luma * luma;
            if (b > g + 8 && b >= r && luma < 150) ++veins, veinHeight += h;
            else ++rest, restHeight += h;
        }
    const int all = size * size;
    EXPECT_GT(veins, all / 100) << "no veins";
    EXPECT_LT(veins, all / 4) << "veins all over";
    ASSERT_GT(veins, 0);
    EXPECT_GT(veinHeight / veins, restHeight / rest + 12.0) << "veins lie flat";
    const double mean = sum / all, spread = std::sqrt(sum2 / all - mean * mean);
    EXPECT_GT(spread, 10.0) << "one even colour";
}

// The beam: dark outside its circle, brightest at its axis and falling off
// toward the rim, with some unevenness (dust) but no hard step anywhere.
TEST(ProceduralTexturesTest, FlashlightCookieHasAHotspotAndASoftRim) {
    const int size = 128;
    std::vector<uint8_t> c = BuildFlashlightCookie(size);
    ASSERT_EQ(c.size(), static_cast<size_t>(size * size));
    auto at = [&](float u, float v) {
        int x = std::clamp(static_cast<int>(u * size), 0, size - 1);
        int y = std::clamp(static_cast<int>(v * size), 0, size - 1);
        return static_cast<int>(c[static_cast<size_t>(y * size + x)]);
    };
    EXPECT_EQ(at(0.0f, 0.0f), 0);
    EXPECT_EQ(at(0.02f, 0.5f), 0) << "past the rim";
    const int centre = at(0.5f, 0.5f);
    EXPECT_GT(centre, 220);
    EXPECT_GT(centre, at(0.5f + 0.12f, 0.5f)) << "a hotspot";
    EXPECT_GT(at(0.5f + 0.12f, 0.5f), at(0.5f + 0.35f, 0.5f)) << "a falloff";
    EXPECT_GT(at(0.5f + 0.35f, 0.5f), 0) << "the beam reaches toward its rim";
    int biggestStep = 0;
    for (int x = size / 2 + 1; x < size; ++x)
        biggestStep = std::max(biggestStep, std::abs(static_cast<int>(c[size / 2 * size + x]) -
                                                     static_cast<int>(c[size / 2 * size + x - 1])));
    EXPECT_LT(biggestStep, 40) << "a hard edge";
}

// Decal sheets: each quarter holds a motif that keeps clear of the quarter's
// edges (a decal one quarter in size shows it whole, and the sheet tiles),
// and the two arrows of the wall sheet point opposite ways.
TEST(ProceduralTexturesTest, DecalSheetsHoldWholeMotifsAndArrowsBothWays) {
    for (TextureKind kind : {TextureKind::Decals}) {
        SCOPED_TRACE(static_cast<int>(kind));
        ASSERT_TRUE(IsDecal(kind));
        const int size = DetailTextureSize(kind), half = size / 2;
        std::vector<uint8_t> px = BuildDetailTexture(kind, size);
        for (int q = 0; q < 4; ++q) {
            const int x0 = (q % 2) * half, y0 = (q / 2) * half;
            int covered = 0, onEdge = 0;
            double sumX = 0, widest = 0, widestX = 0;
            for (int x = 0; x < half; ++x) {
                int column = 0;
                for (int y = 0; y < half; ++y) {
                    const bool in = At(px, size, x0 + x, y0 + y, 3) >= 128;
                    covered += in;
                    column += in;
                    sumX += in ? x : 0;
                    const bool edge = x < 2 || y < 2 || x >= half - 2 || y >= half - 2;
                    onEdge += in && edge;
                }
                if (column > widest) widest = column, widestX = x;
            }
            EXPECT_EQ(onEdge, 0) << "quarter " << q << " runs into its edge";
            EXPECT_GT(covered, half * half / 200) << "quarter " << q << " is empty";
            EXPECT_LT(covered, half * half / 2) << "quarter " << q << " is a slab";
            if (q >= 2) {
                // The arrows' heads are their widest columns.
                if (q == 2) EXPECT_GT(widestX, half * 0.55) << "the first arrow points to +u";
                if (q == 3) EXPECT_LT(widestX, half * 0.45) << "the second to -u";
            }
        }
    }
    EXPECT_FALSE(IsDecal(TextureKind::Concrete));
}

}  // namespace karvoth::testing
