/*
 * Checks the render model of a headless Engine: camera maths, renderer registration, material
 * sharing, bounds, effect weights, quality levels and the hand-over to a drawing back end.
 * Rendering(engine) leads to the one RenderSystem that an engine's cameras, renderers and volumes
 * register with, so tests change components and then read the result from that system. Destroyed
 * objects are looked for only after an engine.Step. The last two tests plug in a RecordingBackend,
 * which notes how many renderers it would have drawn in each frame.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "support/VectorExpect.h"
#include "engine/core/Engine.h"
#include "engine/render/Render.h"

namespace karvoth::testing {

namespace {

// GoogleTest builds a new fixture object for each test, so the engine and what was registered with
// it never carry over from one test to the next.
class RenderModelTest : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "render", .dataDir = "", .inMemorySettings = true}};

    // Puts the camera on an object of its own and sets the pose before the component is added. The
    // engine keeps the object; a test that wants the camera gone destroys gameObject(), not the
    // returned pointer.
    Camera* MakeCamera(Vector3 pos, Quaternion rot = Quaternion::identity()) {
        GameObject* go = engine.CreateGameObject("Cam");
        go->transform().SetPositionAndRotation(pos, rot);
        return go->AddComponent<Camera>();
    }
};

constexpr float kTol = 1e-3f;  // render maths goes through float matrices

}  // namespace

TEST_F(RenderModelTest, ScreenCentreRayFollowsCameraForward) {
    engine.platform().screenWidth = 800;
    engine.platform().screenHeight = 600;
    struct Case {
        Quaternion rot;
    };
    // No turn, a pure yaw, and a pitch combined with a yaw, so a wrong axis or sign in the ray
    // maths can't cancel out.
    for (Case c : {Case{Quaternion::identity()}, Case{Quaternion::Euler(0, 90, 0)},
                   Case{Quaternion::Euler(30, -45, 0)}}) {
        Camera* cam = MakeCamera({1, 2, 3}, c.rot);
        // (400, 300) is half of 800 x 600, the exact middle of the screen.
        Ray r = cam->ScreenPointToRay(Vector2{400, 300});
        ExpectNear(r.direction, cam->transform().forward(), kTol);
        // The ray starts on the near plane, not at the eye, so the expected origin is moved
        // forward by nearClipPlane.
        ExpectNear(r.origin, Vector3{1, 2, 3} + cam->transform().forward() * cam->nearClipPlane,
                   kTol);
        // Takes this case's camera away, with a step to carry out the destruction, before the next
        // case makes its own.
        engine.Destroy(&cam->gameObject());
        engine.Step(0.016f);
    }
}

TEST_F(RenderModelTest, ScreenPointsRoundTripThroughWorld) {
    engine.platform().screenWidth = 1280;
    engine.platform().screenHeight = 720;
    Camera* cam = MakeCamera({0, 1.6f, 0}, Quaternion::Euler(10, 20, 0));
    // Two opposite corners and two points off the centre lines. An error in aspect ratio or field
    // of view grows towards the edges and would not show in the middle.
    for (Vector2 p : {Vector2{0, 0}, Vector2{1280, 720}, Vector2{100, 600}, Vector2{640, 10}}) {
        Ray r = cam->ScreenPointToRay(p);
        // Five units along the ray, measured from the near plane. Any depth in view would do,
        // since every point on the ray projects back to the same pixel.
        Vector3 world = r.GetPoint(5.0f);
        Vector3 back = cam->WorldToScreenPoint(world);
        EXPECT_NEAR(back.x, p.x, 0.05f);
        EXPECT_NEAR(back.y, p.y, 0.05f);
        // A positive z says the point lies in front of the camera; x and y alone could also match
        // for a point behind it.
        EXPECT_GT(back.z, 0.0f);
    }
    // Bottom-left origin: a point above the view centre has a larger y.
    Vector3 above =
        cam->WorldToScreenPoint(cam->transform().position() + cam->transform().forward() * 3 +
                                cam->transform().up() * 0.5f);
    // 360 is half the screen height of 720.
    EXPECT_GT(above.y, 360.0f);
    // Right of the view is larger x.
    Vector3 right =
        cam->WorldToScreenPoint(cam->transform().position() + cam->transform().forward() * 3 +
                                cam->transform().right() * 0.5f);
    // 640 is half the screen width of 1280.
    EXPECT_GT(right.x, 640.0f);
}

TEST_F(RenderModelTest, ProjectionMapsNearAndFarToClipRange) {
    Matrix4x4 p = Matrix4x4::Perspective(60, 16.0f / 9.0f, 0.1f, 50.0f);
    // Forward is positive z, and clip depth runs from -1 at the near plane to 1 at the far one.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 0.1f}).z, -1.0f, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 50.0f}).z, 1.0f, 1e-4f);
    // Unequal scales together with a turn about all three axes: an inverse that merely transposed
    // the rotation part would fail here.
    Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(10, 70, 5), {2, 3, 4});
    Matrix4x4 id = m * m.inverse();
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(id(i, j), i == j ? 1.0f : 0.0f, 1e-4f);
}

TEST_F(RenderModelTest, MainCameraPrefersTagThenDepth) {
    Camera* a = MakeCamera({});
    Camera* b = MakeCamera({});
    b->depth = 5;
    // Neither camera has the tag yet, so the higher depth decides.
    EXPECT_EQ(Rendering(engine).mainCamera(), b);
    a->gameObject().SetTag("MainCamera");
    EXPECT_EQ(Rendering(engine).mainCamera(), a);
    // A camera drops out either through an inactive object, as here, or through a disabled
    // component, as below. The tag doesn't help an inactive camera, and with none left the answer
    // is null.
    a->gameObject().SetActive(false);
    EXPECT_EQ(Rendering(engine).mainCamera(), b);
    b->SetEnabled(false);
    EXPECT_EQ(Rendering(engine).mainCamera(), nullptr);
}

TEST_F(RenderModelTest, RenderersRegisterWhileEnabledAndLeaveOnDestroy) {
    GameObject* go = engine.CreateGameObject("Wall");
    auto* r = go->AddComponent<MeshRenderer>(PrimitiveType::Box);
    RenderSystem& rs = Rendering(engine);
    ASSERT_EQ(rs.renderers().size(), 1u);
    r->SetEnabled(false);
    EXPECT_TRUE(rs.renderers().empty());
    // The component is enabled again first, so in the next check only the inactive object keeps it
    // off the list.
    r->SetEnabled(true);
    go->SetActive(false);
    EXPECT_TRUE(rs.renderers().empty());
    go->SetActive(true);
    EXPECT_EQ(rs.renderers().size(), 1u);
    engine.Destroy(go);
    engine.Step(0.016f);
    EXPECT_TRUE(rs.renderers().empty());
}

TEST_F(RenderModelTest, SharedMaterialIsSharedUntilInstanced) {
    MaterialPtr wood = MakeMaterial("Wood", Color(0.5f, 0.3f, 0.1f), TextureKind::Planks);
    auto* a = engine.CreateGameObject("A")->AddComponent<MeshRenderer>(PrimitiveType::Box, wood);
    auto* b = engine.CreateGameObject("B")->AddComponent<MeshRenderer>(PrimitiveType::Box, wood);
    // Calling material() gives this renderer a copy of its own before the colour is written. The
    // copy keeps the other values, such as the Planks texture, while b still points at the
    // untouched wood.
    a->material().color = Color::red();
    EXPECT_EQ(b->sharedMaterial()->color, Color(0.5f, 0.3f, 0.1f));
    EXPECT_EQ(a->sharedMaterial()->texture, TextureKind::Planks);
    EXPECT_NE(a->sharedMaterial(), wood);
    // Switching looks at run time (selected item, dark lamp) replaces the pointer.
    MaterialPtr select = MakeMaterial("Select", Color::yellow());
    b->SetSharedMaterial(select);
    EXPECT_EQ(b->sharedMaterial(), select);
    // sharedMaterial() makes no copy, so a write through it reaches every holder of that material.
    b->sharedMaterial()->renderQueue = 2101;
    EXPECT_EQ(select->renderQueue, 2101);
}

TEST_F(RenderModelTest, BoundsFollowScaleAndRotation) {
    GameObject* go = engine.CreateGameObject("Door");
    go->transform().SetPosition({2, 1, 0});
    go->transform().SetLocalScale({1, 2, 0.1f});
    go->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    auto* r = go->AddComponent<MeshRenderer>(PrimitiveType::Box);
    Bounds b = r->bounds();
    ExpectNear(b.center, {2, 1, 0}, kTol);
    // Half the scale is (0.5, 1, 0.05); a quarter turn about y swaps x and z, giving (0.05, 1,
    // 0.5).
    ExpectNear(b.extents, {0.05f, 1.0f, 0.5f}, kTol);
    EXPECT_TRUE(b.Contains({2, 1.9f, 0.4f}));
    // x = 2.2 is past the turned door's edge at 2.05, though the unturned door would have reached
    // 2.5.
    EXPECT_FALSE(b.Contains({2.2f, 1, 0}));
}

TEST_F(RenderModelTest, VolumesBlendByWeightOnlyWhileEnabled) {
    GameObject* hub = engine.CreateGameObject("GeneralObj");
    auto* alert = hub->AddComponent<PostProcessVolume>(PostEffect::MonsterAlert, 0.4f);
    auto* death = hub->AddComponent<PostProcessVolume>(PostEffect::Death, 2.0f);
    RenderSystem& rs = Rendering(engine);
    // Weights are held to 0..1: 0.4 passes through, 2.0 reads as 1 and, further down, -1 reads as
    // 0. An effect with no enabled volume also reads as 0.
    EXPECT_FLOAT_EQ(rs.EffectWeight(int(PostEffect::MonsterAlert)), 0.4f);
    EXPECT_FLOAT_EQ(rs.EffectWeight(int(PostEffect::Death)), 1.0f);
    EXPECT_FLOAT_EQ(rs.EffectWeight(int(PostEffect::LevelLook)), 0.0f);
    death->SetEnabled(false);
    EXPECT_FLOAT_EQ(rs.EffectWeight(int(PostEffect::Death)), 0.0f);
    alert->weight = -1.0f;
    EXPECT_FLOAT_EQ(rs.EffectWeight(int(PostEffect::MonsterAlert)), 0.0f);
}

TEST_F(RenderModelTest, QualityLevelsClampAndHeadlessSavesNothing) {
    RenderSystem& rs = Rendering(engine);
    EXPECT_EQ(rs.qualityNames(), (std::vector<std::string>{"High", "Middle", "Low"}));
    EXPECT_EQ(rs.GetQualityLevel(), 1);
    rs.SetQualityLevel(0);
    EXPECT_EQ(rs.currentQuality().name, "High");
    EXPECT_GT(rs.qualityPresets()[0].shadowResolution, rs.qualityPresets()[2].shadowResolution);
    // Indices run from 0 to 2. Out-of-range ones go to the nearest end, so 7 becomes 2 and -3
    // becomes 0.
    rs.SetQualityLevel(7);
    EXPECT_EQ(rs.GetQualityLevel(), 2);
    rs.SetQualityLevel(-3);
    EXPECT_EQ(rs.GetQualityLevel(), 0);
    EXPECT_FALSE(rs.drawsFrames());
    // The process id in the name keeps test runs going on at the same time from seeing each
    // other's file.
    const auto shot = std::filesystem::temp_directory_path() /
                      ("karvoth-never-" + std::to_string(::getpid()) + ".png");
    EXPECT_FALSE(rs.SaveScreenshot(shot.string()));
    EXPECT_FALSE(std::filesystem::exists(shot)) << "nothing drawn, nothing written";
    engine.Step(0.016f);
    // A step counts as a frame even with nothing to draw it.
    EXPECT_EQ(rs.framesRendered(), 1);
}

namespace {
// Records what the model hands it, as a drawing back end sees it.
struct RecordingBackend : RenderBackend {
    // Both are held by reference, so the vector has to live as long as frames are being run. Being
    // outside the back end, it can still be read after a refused back end is gone.
    RecordingBackend(RenderSystem& model, std::vector<size_t>& drawn) : model(model), drawn(drawn) {}
    void Render(float) override { drawn.push_back(model.renderers().size()); }
    bool SaveScreenshot(const std::string&) override { return ++shots, true; }
    bool drawsFrames() const override { return true; }
    void OnQualityChanged() override { ++qualityChanges; }
    RenderSystem& model;
    std::vector<size_t>& drawn;
    int shots = 0;
    int qualityChanges = 0;
};
}  // namespace

TEST_F(RenderModelTest, ABackEndPluggedInLateDrawsWhatRegisteredBeforeIt) {
    // A component asks for the renderer before the window exists: the model
    // it made is the one the back end then draws; no second renderer runs.
    GameObject* box = engine.CreateGameObject("Box");
    box->AddComponent<MeshRenderer>();
    RenderSystem& rs = Rendering(engine);
    ASSERT_EQ(rs.renderers().size(), 1u);
    std::vector<size_t> drawn;
    // The model takes ownership and returns a plain pointer of the concrete type, which lets the
    // test read the counters afterwards.
    RecordingBackend* b = rs.SetBackend(std::make_unique<RecordingBackend>(rs, drawn));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(rs.backend(), b);
    EXPECT_TRUE(rs.drawsFrames());
    engine.RunFrames(2);
    EXPECT_EQ(drawn, (std::vector<size_t>{1, 1}));
    EXPECT_EQ(&Rendering(engine), &rs);
    EXPECT_TRUE(rs.SaveScreenshot("unused.png"));
    EXPECT_EQ(b->shots, 1);
    // The level starts at 1, so 0 is a real change and the back end is told once.
    rs.SetQualityLevel(0);
    EXPECT_EQ(b->qualityChanges, 1);
}

TEST_F(RenderModelTest, ASecondBackEndIsRefusedAndTheFirstKeepsDrawing) {
    RenderSystem& rs = Rendering(engine);
    std::vector<size_t> first, second;
    ASSERT_NE(rs.SetBackend(std::make_unique<RecordingBackend>(rs, first)), nullptr);
#ifndef NDEBUG
    // The threadsafe style runs the test program anew for the death check instead of carrying on
    // from a bare fork, which matters if other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(rs.SetBackend(std::make_unique<RecordingBackend>(rs, second)), "");
#else
    // With asserts compiled out the second back end is turned down with null, and all three frames
    // go to the first.
    EXPECT_EQ(rs.SetBackend(std::make_unique<RecordingBackend>(rs, second)), nullptr);
    engine.RunFrames(3);
    EXPECT_EQ(first.size(), 3u);
    EXPECT_TRUE(second.empty());
#endif
}

}  // namespace karvoth::testing
