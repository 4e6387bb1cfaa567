/*
 * Loads the game's real levels into an engine drawn offscreen and judges the pixels read back, by
 * brightness or by mean colour. The fixture opens the window, attaches the renderer and installs
 * the content. Each test then loads a scene, runs two seconds of engine time and only then takes
 * pictures. Where no offscreen window can be opened the tests are skipped, not failed.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "content/GameContent.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"
#include "support/Engines.h"

namespace karvoth::testing {

namespace {

// Level1 as a new player first sees it, drawn offscreen through EGL.
class LevelScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(960, 540, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        InstallGameContent(engine);
    }

    // Declared before the engine, so it is destroyed after it: members go in reverse order.
    std::shared_ptr<DesktopWindow> window;
    Engine engine{karvoth::testing::TestConfig("level")};
    GlRenderSystem* gl = nullptr;
};

}  // namespace

namespace {
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    float Luma(int x, int y) const {
        // Four bytes a pixel, rows packed without gaps: at width 960, pixel (10, 2) starts at byte
        // (2 * 960 + 10) * 4 = 7720. The fourth byte is ignored, and x and y must lie inside the
        // picture.
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    // Mean inside a centred ellipse covering `r` of the half sizes, or outside it.
    float Mean(float r, bool inside) const {
        double s = 0;
        int n = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Both run from -1 to just under 1, whatever the aspect ratio. At width 960, x =
                // 720 gives dx = 0.5, which on the middle row still counts as inside for r = 0.5.
                float dx = (x - w * 0.5f) / (w * 0.5f), dy = (y - h * 0.5f) / (h * 0.5f);
                if ((dx * dx + dy * dy <= r * r) == inside) {
                    s += Luma(x, y);
                    ++n;
                }
            }
        // An empty selection gives 0 instead of dividing by zero.
        return n ? float(s / n) : 0.0f;
    }
};

// Draws again before reading, so a light or canvas switched since the last picture shows. The
// engine is not stepped, so no game time passes between two grabs in a row.
Shot Grab(GlRenderSystem& gl) {
    gl.DrawFrame();
    Shot s;
    s.px = gl.ReadPixels(s.w, s.h);
    return s;
}
}  // namespace

TEST_F(LevelScreenshotTest, Level1IsDarkButFlashlit) {
    ASSERT_TRUE(engine.LoadSceneNow("Level1"));
    engine.RunFor(2.0f);
    ASSERT_NE(Rendering(engine).mainCamera(), nullptr) << "the local hero's camera";
    Light* flashlight = nullptr;
    for (Light* l : Rendering(engine).lights())
        if (l->type == LightType::Spot && l->isActiveAndEnabled()) flashlight = l;
    ASSERT_NE(flashlight, nullptr) << "the hero's flashlight is on at the start";

    auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(gl->SaveScreenshot((dir / "level1_offscreen.png").string()));
    Shot lit = Grab(*gl);
    // The middle half against what lies beyond 0.95, which is the corners and thin strips along
    // the borders.
    float centre = lit.Mean(0.5f, true), edges = lit.Mean(0.95f, false);
    EXPECT_GT(centre, edges) << "centre " << centre << " edges " << edges;
    EXPECT_LT(edges, 40.0f) << "a dark level";

    flashlight->SetEnabled(false);
    Shot dark = Grab(*gl);
    // Relative to the lit picture: a centre of 50 must fall below 40.
    EXPECT_LT(dark.Mean(0.5f, true), centre * 0.8f) << "the flashlight lights the view";
}

TEST_F(LevelScreenshotTest, Level1OverlayLabelsAreDrawn) {
    ASSERT_TRUE(engine.LoadSceneNow("Level1"));
    engine.RunFor(2.0f);
    std::vector<Text*> texts;
    for (Text* t : engine.FindObjectsOfType<Text>())
        if (t->isActiveAndEnabled() && !t->plainText().empty()) texts.push_back(t);
    if (texts.empty())
        GTEST_SKIP() << "Level1 shows no interface text; text drawing is covered by the room scene";
    Shot lit = Grab(*gl);
    for (Canvas* c : Ui(engine).Canvases()) c->SetEnabled(false);
    Shot bare = Grab(*gl);
    for (Canvas* c : engine.FindObjectsOfType<Canvas>()) c->SetEnabled(true);
    int changed = 0;
    for (Text* t : texts) {
        Rect r = t->rectTransform().worldRect();
        // Rects measure y upwards and picture rows run downwards, so the top edge gives the first
        // row. At height 540 a rect from y 500 to 530 covers rows 10 to 39. Clamping keeps Luma
        // inside the picture when a label hangs over the border.
        for (int y = std::max(0, int(lit.h - r.yMax())); y < std::min(lit.h, int(lit.h - r.y)); ++y)
            for (int x = std::max(0, int(r.x)); x < std::min(lit.w, int(r.xMax())); ++x)
                if (std::abs(lit.Luma(x, y) - bare.Luma(x, y)) > 40) ++changed;
    }
    EXPECT_GT(changed, 20) << "the overlay's labels are drawn";
}

namespace {
// CIE 1931 chromaticity (x, y) of a picture's mean colour in linear light.
std::array<double, 2> MeanChromaticity(const Shot& s) {
    // Undoes the sRGB curve, since averaging encoded bytes would not average light: 128 becomes
    // about 0.216, not 0.5.
    auto linear = [](uint8_t v) {
        double c = v / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    double r = 0, g = 0, b = 0;
    for (size_t i = 0; i + 3 < s.px.size(); i += 4) {
        r += linear(s.px[i]);
        g += linear(s.px[i + 1]);
        b += linear(s.px[i + 2]);
    }
    // Sums serve as well as means here, because the pixel count cancels in the ratios below. A
    // wholly black picture gives 0 / 0, a NaN that fails the distance check.
    const double X = 0.4124 * r + 0.3576 * g + 0.1805 * b;
    const double Y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    const double Z = 0.0193 * r + 0.1192 * g + 0.9505 * b;
    return {X / (X + Y + Z), Y / (X + Y + Z)};
}
}  // namespace

// Each level is its own place from its first frame: the mean colours of the
// three starts lie apart (0.03 in chromaticity tells them apart at a glance;
// before the levels had styles the starts differed by under 0.011).
TEST_F(LevelScreenshotTest, EachLevelStartHasItsOwnPalette) {
    std::vector<std::array<double, 2>> xy;
    for (const char* level : {"Level1", "Level2", "Level3"}) {
        ASSERT_TRUE(engine.LoadSceneNow(level));
        engine.RunFor(2.0f);
        xy.push_back(MeanChromaticity(Grab(*gl)));
    }
    // Compares each pair once: 1-2, 1-3 and 2-3. A difference of (0.02, 0.03) is a distance of
    // about 0.036 and passes.
    for (size_t i = 0; i < xy.size(); ++i)
        for (size_t j = i + 1; j < xy.size(); ++j) {
            const double d = std::hypot(xy[i][0] - xy[j][0], xy[i][1] - xy[j][1]);
            EXPECT_GE(d, 0.03) << "Level" << i + 1 << " and Level" << j + 1 << " look alike: ("
                               << xy[i][0] << ", " << xy[i][1] << ") and (" << xy[j][0] << ", "
                               << xy[j][1] << ")";
        }
}

}  // namespace karvoth::testing
