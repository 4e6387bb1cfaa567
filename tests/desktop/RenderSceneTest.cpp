#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Render.h"
#include "engine/ui/Ui.h"

namespace karvoth::testing {

namespace {

struct Picture {
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    float Luma(int x, int y) const {
        // Four bytes a pixel, with rows counted from the top of the picture.
        const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
        return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2];
    }
    // Mean brightness of a box given in fractions of the picture.
    float Mean(float fx0, float fy0, float fx1, float fy1) const {
        double sum = 0;
        int n = 0;
        // The end is left out, so neighbouring boxes share no pixels: 0.4 to 0.6 of a width of 640
        // is columns 256 to 383.
        for (int y = int(fy0 * h); y < int(fy1 * h); ++y)
            for (int x = int(fx0 * w); x < int(fx1 * w); ++x, ++n) sum += Luma(x, y);
        // A box too small to hold a pixel gives 0 instead of dividing by zero.
        return n ? float(sum / n) : 0.0f;
    }
};

// A room lit only by a flashlight held at the eye, the way a level starts.
class RenderSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(640, 360, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        auto gl = std::make_unique<GlRenderSystem>(engine, window);
        // Checked while the test still owns the back end, before it is handed to the engine.
        ASSERT_TRUE(gl->ok());
        gl->SetPresent(false);
        // The local `gl` hides the member, hence `this->`. Ownership moves to the renderer, and
        // the member keeps the plain pointer it returns.
        this->gl = Rendering(engine).SetBackend(std::move(gl));
        ASSERT_NE(this->gl, nullptr);
        // Must be set before BuildRoom, which writes the ambient light through it.
        renderer = &Rendering(engine);
        BuildRoom();
    }
    void BuildRoom() {
        // One material shared by the floor, ceiling and walls. The crate gets its own, so a test
        // can recolour it without touching the room.
        auto concrete = MakeMaterial("Concrete", Color(0.6f, 0.6f, 0.58f), TextureKind::Concrete);
        auto add = [&](const char* name, PrimitiveType t, Vector3 pos, Vector3 scale,
                       MaterialPtr m) {
            GameObject* go = engine.CreateGameObject(name);
            go->transform().SetPosition(pos);
            go->transform().SetLocalScale(scale);
            return go->AddComponent<MeshRenderer>(t, m);
        };
        // Positions are box centres and scales full sizes: 0.1 thick around y -0.05 puts the top
        // of the floor at y 0, and the ceiling's underside ends up at y 3.
        add("Floor", PrimitiveType::Box, {0, -0.05f, 5}, {8, 0.1f, 14}, concrete);
        add("Ceiling", PrimitiveType::Box, {0, 3.05f, 5}, {8, 0.1f, 14}, concrete);
        add("WallL", PrimitiveType::Box, {-4, 1.5f, 5}, {0.2f, 3, 14}, concrete);
        add("WallR", PrimitiveType::Box, {4, 1.5f, 5}, {0.2f, 3, 14}, concrete);
        add("WallFar", PrimitiveType::Box, {0, 1.5f, 12}, {8, 3, 0.2f}, concrete);
        crate = add("Crate", PrimitiveType::Box, {0.3f, 0.5f, 4}, {1, 1, 1},
                    MakeMaterial("Wood", Color(0.55f, 0.38f, 0.2f), TextureKind::Planks));
        // A key card letter on the crate's front face, as the level builder labels items.
        GameObject* label = engine.CreateGameObject("Label");
        // The crate reaches from z 3.5 to 4.5; at 3.48 the letter floats just before the front
        // face instead of lying in it.
        label->transform().SetPosition({0.3f, 0.5f, 3.48f});
        letter = label->AddComponent<TextMesh>();
        letter->text = "B7";
        letter->characterSize = 0.5f;
        letter->color = Color(0.05f, 0.05f, 0.05f);
        letter->bold = true;
        GameObject* camObj = engine.CreateGameObject("Camera");
        camObj->SetTag("MainCamera");
        camObj->transform().SetPosition({0, 1.6f, 0});
        // Tilted down 12 degrees from height 1.6, the view drops about 0.74 over the 3.5 units to
        // the crate. It meets the front face near y 0.86, which is why the tests measure the
        // middle of the picture.
        camObj->transform().SetRotation(Quaternion::Euler(12, 0, 0));
        camera = camObj->AddComponent<Camera>();
        // A child of the camera, so the beam follows wherever the camera looks.
        GameObject* flash = engine.CreateGameObject("FlashLight", &camObj->transform());
        flash->transform().SetLocalPosition({0.2f, -0.2f, 0});
        flashlight = flash->AddComponent<Light>(LightType::Spot);
        flashlight->spotAngle = 35;
        flashlight->range = 15;
        flashlight->intensity = 3.0f;
        flashlight->shadows = LightShadows::Soft;
        // Nearly black, so surfaces outside the beam stay dark and brightness checks measure the
        // flashlight.
        renderer->settings().ambientLight = Color(0.01f, 0.01f, 0.012f);
    }

    Picture Draw() {
        // The step also draws the frame, so no separate DrawFrame is needed before reading.
        engine.Step(1.0f / 60.0f);
        Picture p;
        p.px = gl->ReadPixels(p.w, p.h);
        return p;
    }

    // Makes the folder if needed and returns the path; saving is left to the caller.
    std::string Shot(const std::string& name) {
        auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        return (dir / name).string();
    }

    std::shared_ptr<DesktopWindow> window;
    Engine engine{EngineConfig{.name = "render", .dataDir = "", .inMemorySettings = true}};
    RenderSystem* renderer = nullptr;
    GlRenderSystem* gl = nullptr;
    // This and the pointers below belong to the engine's objects and are set by BuildRoom; the
    // fixture must not delete them.
    Camera* camera = nullptr;
    Light* flashlight = nullptr;
    MeshRenderer* crate = nullptr;
    TextMesh* letter = nullptr;
};

}  // namespace

TEST_F(RenderSceneTest, FlashlitCentreIsBrighterThanDarkEdges) {
    Picture p = Draw();
    ASSERT_EQ(p.w, 640);
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_flashlight.png")));
    float centre = p.Mean(0.4f, 0.4f, 0.6f, 0.6f);
    // The mean of two strips, each 8 percent of the width and as high as the picture.
    float edges = (p.Mean(0, 0, 0.08f, 1) + p.Mean(0.92f, 0, 1, 1)) * 0.5f;
    EXPECT_GT(centre, 40.0f);
    // The factor and the margin work together: with edges at 12, the centre must be above 46.
    EXPECT_GT(centre, edges * 3.0f + 10.0f) << "centre " << centre << " edges " << edges;

    // The label reads dark on the lit crate face: hide it and the face is brighter.
    float withLabel = p.Mean(0.45f, 0.42f, 0.55f, 0.58f);
    letter->SetEnabled(false);
    Picture bare = Draw();
    EXPECT_GT(bare.Mean(0.45f, 0.42f, 0.55f, 0.58f), withLabel + 5.0f);
    // Shown again, so the next picture differs from the first only by the flashlight.
    letter->SetEnabled(true);

    flashlight->SetEnabled(false);
    Picture dark = Draw();
    EXPECT_LT(dark.Mean(0.4f, 0.4f, 0.6f, 0.6f), centre * 0.3f);
}

// The beam has a hotspot and fades to its rim at every preset (Low draws it
// without the cookie texture): a flat disc with a hard edge is the fault.
TEST_F(RenderSceneTest, TheBeamFadesFromItsHotspotToItsRim) {
    // Eye and light at one point, looking square at the far wall 6 units off,
    // so the beam's cross-section is a circle around the picture's middle.
    camera->transform().SetPosition({0, 1.6f, 6});
    camera->transform().SetRotation(Quaternion::Euler(0, 0, 0));
    flashlight->transform().SetLocalPosition({0, 0, 0});
    flashlight->spotAngle = 20;
    flashlight->shadows = LightShadows::None;
    const float radius = 6.0f * std::tan(10.0f * Mathf::Deg2Rad);  // on the wall
    for (int level : {0, 1, 2}) {
        renderer->SetQualityLevel(level);
        const std::string name = renderer->currentQuality().name;
        Picture p = Draw();
        // Mean brightness of a small box on the wall at `r` beam radii right
        // of the axis.
        auto at = [&](float r) {
            Vector3 v = camera->WorldToViewportPoint({r * radius, 1.6f, 11.9f});
            const float fy = 1.0f - v.y;
            return p.Mean(v.x - 0.01f, fy - 0.02f, v.x + 0.01f, fy + 0.02f);
        };
        const float hot = at(0.0f), body = at(0.5f), rim = at(0.85f), out = at(1.2f),
                    far = at(2.5f);
        EXPECT_GT(hot, body + 8.0f) << name;
        EXPECT_GT(body, rim + 8.0f) << name;
        EXPECT_GT(rim, out) << name;
        EXPECT_LT(out, far + 4.0f) << name;  // the beam ends at its rim
        ASSERT_TRUE(renderer->SaveScreenshot(Shot("beam_" + name + ".png")));
    }
}

TEST_F(RenderSceneTest, ALabelIsDrawnAnewWhenItsTextChanges) {
    // Draws a new frame at every call. The value is brightness, so more dark ink gives a smaller
    // number.
    auto ink = [&] { return Draw().Mean(0.45f, 0.42f, 0.55f, 0.58f); };
    float twoLetters = ink();
    // Only the field is changed and nothing else is called, so the renderer has to notice the new
    // text itself.
    letter->text = ".";
    float dot = ink();
    EXPECT_GT(dot, twoLetters + 5.0f) << "less dark ink on the crate face";
    letter->text = "B7";
    // The old text must give the old picture again, within one step of brightness.
    EXPECT_NEAR(ink(), twoLetters, 1.0f);
}

TEST_F(RenderSceneTest, InterfaceTextIsDrawnOverTheScene) {
    Picture before = Draw();
    GameObject* canvasObj = engine.CreateGameObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    GameObject* label = engine.CreateGameObject("Label", &canvasObj->transform());
    auto* rt = label->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = Vector2{0, 1};  // top-left corner
    // With anchor and pivot in the top-left corner, this is 40 units right and 40 down.
    rt->anchoredPosition = {40, -40};
    rt->sizeDelta = {1400, 200};
    auto* text = label->AddComponent<Text>();
    text->fontSize = 120;
    text->SetText("<i>Oxygen</i> <color=#ff3030><b>LOW</b></color>");
    Picture after = Draw();
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_with_text.png")));

    // The label's box (scaled from 2560x1440 to 640x360) gains bright and red pixels.
    int bright = 0, red = 0;
    // Four interface units make one pixel: the offset of 40 becomes 10, and 1400x200 becomes
    // 350x50. That gives columns 10 to 359 and rows 10 to 59.
    for (int y = 10; y < 60; ++y)
        for (int x = 10; x < 360; ++x) {
            const uint8_t* p = &after.px[(size_t(y) * size_t(after.w) + size_t(x)) * 4];
            // Compared with the same pixel before the label, so bright spots of the room do not
            // count.
            if (after.Luma(x, y) > before.Luma(x, y) + 80) ++bright;
            // The tag's colour is (255, 48, 48), which passes all three limits; white or grey text
            // does not.
            if (p[0] > 180 && p[1] < 90 && p[2] < 90) ++red;
        }
    EXPECT_GT(bright, 300);
    EXPECT_GT(red, 50) << "the <color> run is drawn in its colour";
    // Far from the label nothing changed.
    EXPECT_NEAR(after.Mean(0.7f, 0.7f, 1, 1), before.Mean(0.7f, 0.7f, 1, 1), 2.0f);
}

namespace {
float MeanRed(const Picture& p) {
    double s = 0;
    for (size_t i = 0; i < p.px.size(); i += 4) s += p.px[i];
    // Divided by the number of pixels, not bytes; the picture must not be empty.
    return float(s / (p.px.size() / 4));
}
float MeanSaturation(const Picture& p) {
    double s = 0;
    for (size_t i = 0; i < p.px.size(); i += 4) {
        int mx = std::max({p.px[i], p.px[i + 1], p.px[i + 2]}),
            mn = std::min({p.px[i], p.px[i + 1], p.px[i + 2]});
        // Largest channel minus smallest: any grey gives 0, while (230, 51, 26) gives 204.
        s += mx - mn;
    }
    return float(s / (p.px.size() / 4));
}
}  // namespace

TEST_F(RenderSceneTest, VolumesChangeThePictureByWeight) {
    GameObject* hub = engine.CreateGameObject("GeneralObj");
    // All three volumes start at weight 0, so the first picture has them in the scene without
    // their effect.
    auto* alert = hub->AddComponent<PostProcessVolume>(PostEffect::MonsterAlert, 0.0f);
    auto* death = hub->AddComponent<PostProcessVolume>(PostEffect::Death, 0.0f);
    auto* look = hub->AddComponent<PostProcessVolume>(PostEffect::LevelLook, 0.0f);
    // A coloured crate so desaturation has something to take away.
    crate->material().color = Color(0.9f, 0.2f, 0.1f);
    Picture plain = Draw();

    alert->weight = 1.0f;
    alert->profile.pulseSpeed = 0.0f;  // hold the pulse at its middle
    Picture alerted = Draw();
    EXPECT_GT(MeanRed(alerted), MeanRed(plain) + 5.0f);
    // Red vignette: the dark corners turn red.
    auto redness = [](const Picture& p, int x, int y) {
        const uint8_t* q = &p.px[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
        return int(q[0]) - int(q[1]);
    };
    EXPECT_LT(redness(plain, 2, 2), 3);
    EXPECT_GT(redness(alerted, 2, 2), 15);
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_monster_alert.png")));
    // Back to 0, so the next picture shows the death effect alone.
    alert->weight = 0.0f;

    death->weight = 1.0f;
    Picture dead = Draw();
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_death.png")));
    // Nearly all colour must go: if the plain picture measures 20, this one must stay below 5.
    EXPECT_LT(MeanSaturation(dead), MeanSaturation(plain) * 0.2f + 1.0f);
    EXPECT_LT(dead.Mean(0.4f, 0.4f, 0.6f, 0.6f), plain.Mean(0.4f, 0.4f, 0.6f, 0.6f) * 0.8f);
    // Half weight must land between the two pictures, which shows that the effect is blended and
    // not merely switched on.
    death->weight = 0.5f;
    Picture halfDead = Draw();
    EXPECT_GT(MeanSaturation(halfDead), MeanSaturation(dead));
    EXPECT_LT(MeanSaturation(halfDead), MeanSaturation(plain));
    // A disabled volume has no effect whatever its weight.
    death->weight = 1.0f;
    // The weight is raised to full first, so only the disabling can explain an unchanged picture.
    death->SetEnabled(false);
    Picture disabled = Draw();
    EXPECT_NEAR(MeanSaturation(disabled), MeanSaturation(plain), 0.5f);

    look->weight = 1.0f;
    look->profile.filmGrain = 0.2f;
    Picture grainy1 = Draw();
    // Nothing is changed between these two draws, so still grain would give equal pixels.
    Picture grainy2 = Draw();
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_level_look.png")));
    EXPECT_NE(grainy1.px, grainy2.px) << "grain moves from frame to frame";
}

TEST_F(RenderSceneTest, SeeThroughWallsAndShadowOnlyRenderers) {
    // A bright capsule hidden behind a wall in front of the camera.
    GameObject* wall = engine.CreateGameObject("WallNear");
    wall->transform().SetPosition({0, 1.5f, 2.5f});
    // Three units wide and high and nearer than the capsule, so it covers the middle of the view.
    wall->transform().SetLocalScale({3, 3, 0.2f});
    wall->AddComponent<MeshRenderer>(PrimitiveType::Box,
                                     MakeMaterial("Wall", Color(0.3f, 0.3f, 0.3f)));
    GameObject* cap = engine.CreateGameObject("Capsule");
    cap->transform().SetPosition({0, 1.4f, 5});
    auto glow = MakeMaterial("Glow", Color(0.1f, 1.0f, 0.3f));
    // Shown in its own colour whatever the light, so the green limits below hold in the dark room.
    glow->unlit = true;
    auto* r = cap->AddComponent<MeshRenderer>(PrimitiveType::Capsule, glow);
    auto greenAt = [](const Picture& p) {
        int n = 0;
        // Looks only at the middle third both ways: columns 213 to 425 and rows 120 to 239 of
        // 640x360.
        for (int y = p.h / 3; y < p.h * 2 / 3; ++y)
            for (int x = p.w / 3; x < p.w * 2 / 3; ++x) {
                const uint8_t* q = &p.px[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
                // Strong green with little red, which the glow colour has and the grey wall has
                // not.
                if (q[1] > 150 && q[0] < 100) ++n;
            }
        return n;
    };
    EXPECT_EQ(greenAt(Draw()), 0) << "hidden by the wall";
    // A copy, so `glow` keeps its normal depth behaviour and can be put back below.
    auto through = std::make_shared<Material>(*glow);
    through->seeThroughWalls = true;
    r->SetSharedMaterial(through);
    EXPECT_GT(greenAt(Draw()), 200) << "seen through the wall";

    // Shadows only: the body is not seen.
    r->SetSharedMaterial(glow);
    // With the wall gone the capsule is seen again, so the zero count that follows can only come
    // from the shadow mode.
    wall->SetActive(false);
    EXPECT_GT(greenAt(Draw()), 200);
    r->shadowCastingMode = ShadowCastingMode::ShadowsOnly;
    EXPECT_EQ(greenAt(Draw()), 0);
}

TEST_F(RenderSceneTest, QualityPresetsSetSceneSizeAndShadows) {
    struct Case {
        int level;
        bool shadows;
    };
    for (Case c : {Case{0, true}, Case{1, true}, Case{2, true}}) {
        renderer->SetQualityLevel(c.level);
        Draw();
        const QualityPreset& q = renderer->currentQuality();
        // The scene is drawn at the preset's share of the window width: a scale of 0.75 would give
        // 480 of 640.
        EXPECT_EQ(gl->stats().sceneWidth, int(std::lround(640 * q.resolutionScale))) << q.name;
        // A preset with shadow resolution 0 must skip the shadow pass altogether.
        EXPECT_EQ(gl->stats().shadowPass, q.shadowResolution > 0) << q.name;
        ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_quality_" + q.name + ".png")));
    }
    // The crate's shadow: the floor right behind the crate is darker with
    // the shadow map than with shadows switched off on the light.
    renderer->SetQualityLevel(0);
    Picture shadowed = Draw();
    flashlight->shadows = LightShadows::None;
    Picture unshadowed = Draw();
    // The light's own setting decides too: without a light casting shadows there is no shadow
    // pass, although the preset is unchanged.
    EXPECT_FALSE(gl->stats().shadowPass);
    EXPECT_LT(shadowed.Mean(0.4f, 0.3f, 0.6f, 0.7f), unshadowed.Mean(0.4f, 0.3f, 0.6f, 0.7f));
}

// Decals are drawn at High and Middle and left out at Low, where each small
// draw costs more than it shows.
TEST_F(RenderSceneTest, DecalsAreLeftOutOnlyAtLow) {
    GameObject* stain = engine.CreateGameObject("Stain");
    stain->transform().SetPosition({0, 1.5f, 11.85f});
    stain->transform().SetLocalScale({1.5f, 1.5f, 1.5f});
    stain->AddComponent<MeshRenderer>(PrimitiveType::Quad,
                                      MakeMaterial("Decal", Color(1, 1, 1), TextureKind::Decals));
    for (int level : {0, 1, 2}) {
        renderer->SetQualityLevel(level);
        Draw();
        const int withDecal = gl->stats().visibleRenderers;
        stain->SetActive(false);
        Draw();
        const int without = gl->stats().visibleRenderers;
        stain->SetActive(true);
        EXPECT_EQ(withDecal - without, renderer->currentQuality().decals ? 1 : 0)
            << renderer->currentQuality().name;
        EXPECT_EQ(renderer->currentQuality().decals, level != 2);
    }
}

TEST_F(RenderSceneTest, PicturesAreDrawnByNameAndCutByFill) {
    // A note picture: left half blue, right half yellow.
    const int w = 64, h = 32;
    std::vector<uint8_t> rgba(size_t(w * h * 4));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &rgba[size_t((y * w + x) * 4)];
            // Columns 0 to 31 are blue and 32 to 63 yellow, so a mirrored or wrongly cut picture
            // shows up below.
            bool left = x < w / 2;
            p[0] = left ? 20 : 240;
            p[1] = left ? 40 : 220;
            p[2] = left ? 230 : 30;
            p[3] = 255;
        }
    // A 10x10 picture needs 400 bytes; with only three the sprite is refused.
    EXPECT_FALSE(renderer->RegisterSprite("Broken", 10, 10, {1, 2, 3}));
    ASSERT_TRUE(renderer->RegisterSprite("Note1", w, h, rgba));

    GameObject* canvasObj = engine.CreateGameObject("Canvas");
    canvasObj->AddComponent<Canvas>();
    GameObject* pic = engine.CreateGameObject("NoteImage", &canvasObj->transform());
    auto* rt = pic->AddComponent<RectTransform>();
    rt->sizeDelta = {1280, 640};  // 320x160 px in the middle of 640x360
    auto* img = pic->AddComponent<Image>();
    img->sprite = "Note1";
    Picture full = Draw();
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_note_picture.png")));
    auto at = [](const Picture& p, int x, int y) {
        return &p.px[(size_t(y) * size_t(p.w) + size_t(x)) * 4];
    };
    // The picture covers columns 160 to 479 and rows 100 to 259 with its seam at column 320, so
    // 200 lies well inside the blue half and 440 inside the yellow.
    EXPECT_GT(at(full, 200, 180)[2], 180) << "blue half on the left";
    EXPECT_GT(at(full, 440, 180)[0], 180) << "yellow half on the right";
    EXPECT_LT(at(full, 440, 180)[2], 80);

    img->type = Image::Type::Filled;
    // Keeps the left half, columns 160 to 319, and cuts the rest.
    img->fillAmount = 0.5f;
    Picture half = Draw();
    EXPECT_GT(at(half, 200, 180)[2], 180);
    // Yellow has a red of 240, so a low red here means the dark room is showing instead.
    EXPECT_LT(at(half, 440, 180)[0], 100) << "the right half is cut away";

    img->sprite = "Missing";
    img->color = Color(0, 1, 0);
    Picture plain = Draw();
    // The image is still filled to one half, so the sample is taken on the left, where it is
    // drawn.
    EXPECT_GT(at(plain, 200, 180)[1], 200) << "an unknown picture draws its colour";
}

}  // namespace karvoth::testing

namespace karvoth::testing {

// A lamp in a wire guard throws the guard's bars on the floor where the
// presets that draw the beam's cookie draw it; the plainest preset leaves it
// out (its cost per light and pixel).
TEST_F(RenderSceneTest, ACagedLampThrowsItsBarsOnTheFloor) {
    flashlight->SetEnabled(false);
    GameObject* lampObj = engine.CreateGameObject("Lamp");
    lampObj->transform().SetPosition({0, 2.7f, 4.5f});
    Light* lamp = lampObj->AddComponent<Light>(LightType::Point);
    lamp->range = 9.0f;
    lamp->intensity = 2.0f;
    // Pixels of the floor under the lamp that the guard darkens by a fifth or more.
    auto barred = [](const Picture& plain, const Picture& caged) {
        int dark = 0, lit = 0;
        for (int y = plain.h * 6 / 10; y < plain.h * 95 / 100; ++y)
            for (int x = plain.w / 5; x < plain.w * 4 / 5; ++x) {
                const float a = plain.Luma(x, y), b = caged.Luma(x, y);
                if (a < 20.0f) continue;
                ++lit;
                dark += b < a * 0.8f;
            }
        return lit ? float(dark) / float(lit) : 0.0f;
    };
    for (int level : {0, 1, 2}) {
        renderer->SetQualityLevel(level);
        lamp->cookie = LightCookie::None;
        Picture plain = Draw();
        lamp->cookie = LightCookie::Cage;
        Picture caged = Draw();
        const QualityPreset& q = renderer->currentQuality();
        if (level == 0) ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_caged_lamp.png")));
        const float share = barred(plain, caged);
        if (q.beamCookie) {
            EXPECT_GT(share, 0.08f) << q.name << ": the bars show";
            EXPECT_LT(share, 0.7f) << q.name << ": and the light through them";
        } else {
            EXPECT_LT(share, 0.01f) << q.name;
        }
    }
}

// A dark body with a rim, far down a hazy hall, parts from the murk at its
// outline, faintly (no glow), while up close, with little haze between, the
// rim adds nothing.
TEST_F(RenderSceneTest, ARimLiftsADarkOutlineOnlyThroughHaze) {
    flashlight->SetEnabled(false);
    RenderSettings& s = renderer->settings();
    s.fogMode = FogMode::ExponentialSquared;
    s.fogDensity = 0.09f;
    s.fogColor = Color(0.12f, 0.13f, 0.14f);
    auto skin = MakeMaterial("Skin", Color(0.05f, 0.045f, 0.04f));
    GameObject* body = engine.CreateGameObject("Body");
    body->transform().SetLocalScale({0.5f, 1.6f, 0.5f});
    body->AddComponent<MeshRenderer>(PrimitiveType::Capsule, skin);
    // Pixels the rim makes brighter, and by how much on average.
    auto lifted = [](const Picture& without, const Picture& with) {
        int n = 0;
        double gain = 0;
        for (int y = 0; y < without.h; ++y)
            for (int x = 0; x < without.w; ++x) {
                const float d = with.Luma(x, y) - without.Luma(x, y);
                if (d > 2.0f) ++n, gain += d;
            }
        return std::pair<int, double>{n, n ? gain / n : 0.0};
    };
    struct Case {
        float distance;
        bool shows;
    };
    for (Case c : {Case{10.0f, true}, Case{1.8f, false}}) {
        SCOPED_TRACE(c.distance);
        body->transform().SetPosition({0.0f, 1.0f, c.distance});
        skin->rim = 0.0f;
        const Picture without = Draw();
        skin->rim = 1.0f;
        const Picture with = Draw();
        const auto [pixels, gain] = lifted(without, with);
        if (c.shows) {
            EXPECT_GT(pixels, 20) << "the outline stays lost in the haze";
            EXPECT_LT(gain, 30.0) << "a glow, not an edge";
        } else {
            EXPECT_LT(pixels, 10) << "a halo up close";
        }
    }
}

// A decal is drawn only where its pattern covers: a quarter of the decal
// sheet (a splash) laid on the floor changes the picture in a patch, a sheet
// of a plain pattern all over.
TEST_F(RenderSceneTest, DecalsShowOnlyWhereTheirPatternCovers) {
    // Looking straight down at the floor from above, in a soft light.
    flashlight->intensity = 0.8f;
    flashlight->spotAngle = 70;
    camera->transform().SetPosition({3.0f, 2.2f, 5.0f});
    camera->transform().SetRotation(Quaternion::Euler(90, 0, 0));
    const Picture bare = Draw();
    GameObject* sheet = engine.CreateGameObject("Sheet");
    sheet->transform().SetPosition({3.0f, 0.004f, 5.0f});  // x 2..4, z 4..6: the splash
    sheet->transform().SetLocalScale({2.0f, 0.004f, 2.0f});
    auto decal = MakeMaterial("Decal", Color::white(), TextureKind::Decals);
    decal->textureScale = 0.25f;
    auto* r = sheet->AddComponent<MeshRenderer>(PrimitiveType::Box, decal);
    auto changed = [&](const Picture& p) {
        int n = 0;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) n += std::fabs(p.Luma(x, y) - bare.Luma(x, y)) > 15.0f;
        return float(n) / float(p.w * p.h);
    };
    const float withDecal = changed(Draw());
    ASSERT_TRUE(renderer->SaveScreenshot(Shot("room_floor_decal.png")));
    r->SetSharedMaterial(MakeMaterial("Plain", Color(0.05f, 0.05f, 0.05f), TextureKind::Concrete));
    const float whole = changed(Draw());
    EXPECT_GT(whole, 0.1f) << "the sheet is in view";
    EXPECT_GT(withDecal, whole * 0.05f) << "the splash shows";
    EXPECT_LT(withDecal, whole * 0.7f) << "and the floor around it";
}

// A part that moves takes its pattern along: a crate carried with the eye
// and its light (far from the room, against the empty haze) draws the same
// picture wherever it is carried and however it is turned.
TEST_F(RenderSceneTest, APatternStaysOnAPartThatMovesAndTurns) {
    GameObject* box = engine.CreateGameObject("Carried");
    box->transform().SetPosition({50, 0.5f, 50});
    box->transform().SetLocalScale({1, 1.2f, 1});
    box->AddComponent<MeshRenderer>(
        PrimitiveType::Box, MakeMaterial("Wood", Color(0.55f, 0.38f, 0.2f), TextureKind::Planks));
    Transform& eye = camera->transform();
    eye.SetParent(&box->transform(), false);
    eye.SetLocalPosition({0.15f, 0.1f, -1.3f});
    eye.SetLocalRotation(Quaternion::Euler(4, 8, 0));
    const Picture here = Draw();
    box->transform().SetPosition({53.3f, 1.7f, 47.1f});
    box->transform().SetRotation(Quaternion::Euler(0, 37, 0));
    const Picture there = Draw();
    ASSERT_EQ(here.px.size(), there.px.size());
    double apart = 0.0;
    float grain = 0.0f;  // how much the pattern varies across the picture
    for (int y = 0; y < here.h; ++y)
        for (int x = 0; x < here.w; ++x) {
            apart += std::fabs(here.Luma(x, y) - there.Luma(x, y));
            if (x > 0) grain += std::fabs(here.Luma(x, y) - here.Luma(x - 1, y));
        }
    apart /= double(here.w) * here.h;
    grain /= float(here.w - 1) * here.h;
    EXPECT_GT(grain, 0.5f) << "the planks show";
    // Seen: 0.005 with the pattern in the part's own space, 1.6 in world space.
    EXPECT_LT(apart, 0.2) << "the planks moved over the crate";
}

}  // namespace karvoth::testing
