#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "support/OffscreenWindow.h"
#include "content/GameContent.h"
#include "content/MonsterBodies.h"
#include "content/Pictures.h"
#include "content/LevelBuilder.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/Render.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/MonsterAiScr.h"

namespace karvoth::testing {

namespace {

// A dark room: the hero at one end, the monster at the other, a fake lamp
// between them.
const char* kRoom =
    "#########\n"
    "#.......#\n"
    "#S..l..M#\n"
    "#f......#\n"
    "#########\n";

// The same room with a wall across it between the hero and the monster.
const char* kWalled =
    "#########\n"
    "#.....#.#\n"
    "#S....#M#\n"
    "#f....#.#\n"
    "#########\n";

// A long hall: the monster far down it.
const char* kHall =
    "##########################\n"
    "#........................#\n"
    "#S......................M#\n"
    "#f.......................#\n"
    "##########################\n";

class MonsterScreenshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        window = OpenOffscreenWindow(800, 450, err);
        if (!window) GTEST_SKIP() << "no offscreen GL: " << err;
        gl = DrawOffscreen(engine, window);
        ASSERT_NE(gl, nullptr);
        InstallGameContent(engine);
    }

    // Loads a map; the hero stands `distance` units before the monster, facing it.
    void Load(const char* mapText, float distance = 6.0f, const std::string& side = "") {
        auto map = std::make_shared<LevelMap>(ParseLevelMap(mapText, side, "room.map", "room.side"));
        auto list = engine.scenes().buildList();
        list.push_back("MonsterLevel");
        engine.scenes().SetBuildList(list);
        engine.scenes().RegisterBuilder("MonsterLevel", [map, this](Engine& e) {
            e.Instantiate(e.templates().Get("GeneralObj"));
            build = BuildLevel(e, *map);
        });
        ASSERT_TRUE(engine.LoadSceneNow("MonsterLevel"));
        engine.Step(1.0f / 60.0f);
        GeneralScr* g = FindGeneralScr(engine);
        ASSERT_TRUE(g && g->CurrentHero);
        hero = g->CurrentHero.get();
        monster = build.monsters.at(0)->GetComponent<MonsterAiScr>();
        // A still picture: the monster keeps its pose and place; the hero
        // stands 6 units away, looking at its chest.
        monster->SetEnabled(false);
        Vector3 m = monster->transform().position();
        hero->transform().SetPosition(m - Vector3(distance, 0.0f, 0.0f));
        hero->transform().SetRotation(Quaternion::Euler(0.0f, 90.0f, 0.0f));
        monster->transform().SetRotation(Quaternion::Euler(0.0f, 270.0f, 0.0f));
        if (Transform* cam = hero->transform().Find("HeroCamera"))
            cam->SetLocalRotation(Quaternion::Euler(-6.0f, 0.0f, 0.0f));
        engine.RunFor(0.5f);
    }

    std::vector<uint8_t> Grab(int& w, int& h) {
        gl->DrawFrame();
        return gl->ReadPixels(w, h);
    }
    void Save(const char* name) {
        auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
        std::filesystem::create_directories(dir);
        ASSERT_TRUE(gl->SaveScreenshot((dir / name).string()));
    }
    // The reddest pixel around a point of the world, as drawn.
    struct Spot {
        float red = 0, other = 0;
        float redness() const { return red - other; }
    };
    // The pixel around a point of the world nearest in hue to `want` among the bright ones.
    Color Nearest(const std::vector<uint8_t>& px, int w, int h, Vector3 world, Color want) {
        Camera* cam = Rendering(engine).mainCamera();
        Vector3 s = cam->WorldToScreenPoint(world);
        int cx = int(s.x), cy = h - 1 - int(s.y);
        auto chroma = [](float r, float g, float b) {
            const float sum = std::max(r + g + b, 1.0f);
            return std::pair{r / sum, g / sum};
        };
        const auto [wr, wg] = chroma(want.r, want.g, want.b);
        Color best;
        float bestApart = 1e9f;
        for (int y = std::max(0, cy - 5); y <= std::min(h - 1, cy + 5); ++y)
            for (int x = std::max(0, cx - 5); x <= std::min(w - 1, cx + 5); ++x) {
                const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
                if (std::max({p[0], p[1], p[2]}) < 150) continue;
                const auto [r, g] = chroma(p[0], p[1], p[2]);
                const float apart = std::hypot(r - wr, g - wg);
                if (apart < bestApart) bestApart = apart, best = Color(p[0], p[1], p[2]);
            }
        return best;
    }
    Spot Around(const std::vector<uint8_t>& px, int w, int h, Vector3 world) {
        Camera* cam = Rendering(engine).mainCamera();
        Vector3 s = cam->WorldToScreenPoint(world);
        int cx = int(s.x), cy = h - 1 - int(s.y);
        Spot best;
        for (int y = std::max(0, cy - 4); y <= std::min(h - 1, cy + 4); ++y)
            for (int x = std::max(0, cx - 4); x <= std::min(w - 1, cx + 4); ++x) {
                const uint8_t* p = &px[(size_t(y) * size_t(w) + size_t(x)) * 4];
                const Spot here{float(p[0]), (p[1] + p[2]) * 0.5f};
                if (here.redness() > best.redness() ||
                    (here.redness() == best.redness() && here.red > best.red))
                    best = here;
            }
        return best;
    }

    std::shared_ptr<DesktopWindow> window;
    Engine engine{EngineConfig{.name = "monster", .dataDir = "", .inMemorySettings = true}};
    GlRenderSystem* gl = nullptr;
    LevelBuild build;
    GameObject* hero = nullptr;
    MonsterAiScr* monster = nullptr;
};

Light* Flashlight(RenderSystem& r) {
    // The first active spot light is taken for the flashlight; null when there is none.
    for (Light* l : r.lights())
        if (l->type == LightType::Spot && l->isActiveAndEnabled()) return l;
    return nullptr;
}

TEST_F(MonsterScreenshotTest, TheMonsterLoomsInTheFlashlightAndItsEyesGlowInTheDark) {
    Load(kRoom);
    ASSERT_NE(Rendering(engine).mainCamera(), nullptr);
    Light* flash = Flashlight(Rendering(engine));
    ASSERT_NE(flash, nullptr);
    Save("monster_flashlight.png");
    int w = 0, h = 0;
    auto lit = Grab(w, h);

    // Taller than the hero: its head is above the hero's eye line.
    Transform* eye = monster->transform().Find("MonsterModel/Hips/Neck/Head/EyeL");
    ASSERT_NE(eye, nullptr);
    EXPECT_GT(eye->position().y, 2.2f);
    const Spot e = Around(lit, w, h, eye->position());
    EXPECT_GT(e.red, 200.0f) << "the eye glows red";
    EXPECT_GT(e.red, e.other * 2.0f);

    flash->SetEnabled(false);
    // Every listed light goes out, so what still shows does not depend on them.
    for (Light* l : Rendering(engine).lights()) l->SetEnabled(false);
    Save("monster_dark.png");
    auto dark = Grab(w, h);
    const Spot d = Around(dark, w, h, eye->position());
    EXPECT_GT(d.red, 200.0f) << "the eye needs no light to be seen";
    Transform* torso = monster->transform().Find("MonsterModel/Hips/Torso");
    const Spot body = Around(dark, w, h, torso->position());
    EXPECT_LT(body.red, 40.0f) << "while the body is lost in the dark";
}

// Each type shows its own eyes in the dark, in the colour of the face a
// kill by it shows. The pictures are saved beside the shots for a look.
struct TypeCase {
    int type;
    const char* eye;  // an open eye of that body
};
class MonsterTypeScreenshotTest : public MonsterScreenshotTest,
                                  public ::testing::WithParamInterface<TypeCase> {};

TEST_P(MonsterTypeScreenshotTest, GlaresWithTheEyesOfItsScareFace) {
    const TypeCase c = GetParam();
    Load(kRoom, 5.0f, "3:8 type=" + std::to_string(c.type) + "\n");
    if (HasFatalFailure()) return;
    for (Light* l : Rendering(engine).lights()) l->SetEnabled(false);
    Save(("monster_type" + std::to_string(c.type) + "_dark.png").c_str());
    int w = 0, h = 0;
    auto px = Grab(w, h);
    Transform* eye = monster->transform().Find(std::string("MonsterModel/Hips/Neck/Head/") + c.eye);
    ASSERT_NE(eye, nullptr);
    const BodyPlan& plan = PlanOf(BodyOfType(c.type));
    const Color seen = Nearest(px, w, h, eye->position(), plan.eye * 255.0f);
    // Bright glows come out paler on screen, so: of all the bodies' eye
    // colours, the one seen is nearest to this body's own.
    auto apart = [&](Color eyeColour) {
        const float s1 = std::max(seen.r + seen.g + seen.b, 1.0f);
        const float s2 = eyeColour.r + eyeColour.g + eyeColour.b;
        return std::hypot(seen.r / s1 - eyeColour.r / s2, seen.g / s1 - eyeColour.g / s2);
    };
    for (int other = 0; other < kMonsterBodyCount; ++other) {
        const BodyPlan& o = PlanOf(static_cast<MonsterBody>(other));
        if (o.body != plan.body) {
            EXPECT_LT(apart(plan.eye), apart(o.eye)) << BodyName(o.body);
        }
    }
    const Picture face = MakeScarePicture(ScarePictureOf(BodyOfType(c.type)));
    const auto dir = std::filesystem::path(KARVOTH_BINARY_DIR) / "screenshots";
    EXPECT_TRUE(WritePng((dir / (face.name + ".png")).string(), face.width, face.height, face.rgba));
}

INSTANTIATE_TEST_SUITE_P(EachBody, MonsterTypeScreenshotTest,
                         ::testing::Values(TypeCase{1, "EyeL"}, TypeCase{2, "EyeL2"},
                                           TypeCase{3, "EyeR"}, TypeCase{4, "EyeR"}));

TEST_F(MonsterScreenshotTest, RunningPoseAndABurstLamp) {
    Load(kRoom);
    auto* anim = monster->GetComponent<Animator>();
    anim->Play("MonsterRun");
    // Step back and look along the hall at the lamp as it bursts (the sparks fall into view).
    hero->transform().SetPosition(monster->transform().position() - Vector3(10.0f, 0.0f, 0.0f));
    // Levels the camera, undoing the upward tilt set by Load.
    hero->transform().Find("HeroCamera")->SetLocalRotation(Quaternion::identity());
    engine.RunFor(0.2f);
    build.fakeLamps.at(0)->GetComponent<CeilLampFakeScr>()->Boom();
    // Short enough to catch sparks still in flight; those already inactive are skipped below.
    engine.RunFor(0.12f);
    Save("monster_run_sparks.png");
    int w = 0, h = 0;
    auto px = Grab(w, h);
    // Some sparks are on screen, hot and yellow.
    int hot = 0;
    for (Transform* s : build.fakeLamps[0]->transform().Find("Sparks")->children()) {
        if (!s->gameObject().activeSelf()) continue;
        Vector3 p = Rendering(engine).mainCamera()->WorldToViewportPoint(s->position());
        // Viewport places run from 0 to 1 inside the picture, and z is not positive behind the
        // camera. Around would read unrelated pixels for such sparks.
        if (p.z <= 0 || p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1) continue;
        const Spot sp = Around(px, w, h, s->position());
        // The comparison adds 1 for a hot spark and 0 for a cooler one.
        hot += sp.red > 180.0f;
    }
    EXPECT_GT(hot, 3);
}

// Down a hall a watcher is drawn with coarser cuts of its parts, which
// must not show: the picture is the full-detail one but for a few outline
// pixels, while far fewer triangles are sent.
class FarMonsterScreenshotTest : public MonsterScreenshotTest,
                                 public ::testing::WithParamInterface<float> {};

TEST_P(FarMonsterScreenshotTest, CoarserCutsDoNotShow) {
    Load(kHall, GetParam());
    Light* flash = Flashlight(Rendering(engine));
    ASSERT_NE(flash, nullptr);
    int w = 0, h = 0;
    auto cut = Grab(w, h);
    const int64_t cutTriangles = gl->stats().triangles;
    gl->SetDetailCuts(false);
    auto full = Grab(w, h);
    const int64_t fullTriangles = gl->stats().triangles;
    gl->SetDetailCuts(true);
    EXPECT_LT(cutTriangles * 2, fullTriangles) << "the cuts halve what is sent at least";
    int changed = 0, worst = 0;
    for (size_t i = 0; i < cut.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 3; ++c) d = std::max(d, std::abs(int(cut[i + c]) - int(full[i + c])));
        worst = std::max(worst, d);
        if (d > 16) ++changed;
    }
    // Seen: 14 pixels of 360000 at 14 units, one at 30 and 44.
    EXPECT_LT(changed, w * h / 10000) << "worst " << worst;
    Save(("monster_far_cut_" + std::to_string(int(GetParam())) + ".png").c_str());
}

INSTANTIATE_TEST_SUITE_P(Distances, FarMonsterScreenshotTest, ::testing::Values(14.0f, 30.0f, 44.0f));

TEST_F(MonsterScreenshotTest, ASpottedMonsterShowsThroughTheWall) {
    Load(kWalled, 9.0f);
    Transform* torso = monster->transform().Find("MonsterModel/Hips/Torso");
    int w = 0, h = 0;
    auto hidden = Grab(w, h);
    // Taken at the torso's place while the wall covers it, as the baseline for the marked picture.
    const Spot before = Around(hidden, w, h, torso->position());
    monster->IsUnderWall = true;
    // The mark is set by hand to its full time, with no need to play up to it.
    monster->VisibleTime = monster->VisibleTimeMax;
    // One step counts the mark down and sets IsVisible; the next puts the look on.
    monster->SetEnabled(true);
    engine.Step(1.0f / 60.0f);
    engine.Step(1.0f / 60.0f);
    monster->SetEnabled(false);
    ASSERT_TRUE(monster->IsVisible);
    Save("monster_through_wall.png");
    auto shown = Grab(w, h);
    const Spot after = Around(shown, w, h, torso->position());
    EXPECT_LT(before.redness(), 30.0f) << "only the lit wall";
    EXPECT_GT(after.redness(), 80.0f) << "a red silhouette where the wall was";
}

}  // namespace

}  // namespace karvoth::testing
