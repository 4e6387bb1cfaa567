// The monster bodies and their motions: every motion moves parts that
// exist, loops without a jump, keeps the feet on the floor; standing,
// patrolling and chasing read differently; each type has its own shape;
// the scare face a kill shows is the face of that body.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "content/Animations.h"
#include "content/MonsterBodies.h"
#include "content/MonsterLooks.h"
#include "content/Pictures.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/MonsterScreamScr.h"
#include "support/GameWorld.h"

namespace karvoth::testing {
namespace {

const MonsterBody kBodies[] = {MonsterBody::Stalker, MonsterBody::Crawler, MonsterBody::Brute,
                               MonsterBody::Apparition};

// A body built under a root at the origin, facing +z, posed by setting the
// sampled keys of one clip on its parts.
class Posed {
public:
    explicit Posed(MonsterBody body)
        : body_(body), controller_(MakeMonsterAnimations(body)) {
        root_ = engine_.CreateGameObject("Monster");
        model_ = BuildMonsterModel(engine_, *root_, body);
    }
    const AnimationClip& Clip(const std::string& state) const {
        const auto& layer = controller_->layers().front();
        const int i = layer.FindState(state);
        EXPECT_GE(i, 0) << state;
        return *layer.states.at(static_cast<size_t>(std::max(i, 0))).clip;
    }
    void Pose(const AnimationClip& clip, float t) {
        for (const TransformTrack& track : clip.tracks) {
            Transform* part = root_->transform().Find(track.path);
            if (!part) continue;
            if (!track.position.empty()) part->SetLocalPosition(track.SamplePosition(t));
            if (!track.rotation.empty()) part->SetLocalRotation(track.SampleRotation(t));
            if (!track.scale.empty()) part->SetLocalScale(track.SampleScale(t));
        }
    }
    Transform* Part(const std::string& path) const {
        return root_->transform().Find("MonsterModel/" + path);
    }
    Vector3 At(const std::string& path) const {
        Transform* t = Part(path);
        EXPECT_NE(t, nullptr) << path;
        return t ? t->position() : Vector3();
    }
    GameObject* model() const { return model_; }
    GameObject* root() const { return root_; }
    const AnimatorController& controller() const { return *controller_; }
    MonsterBody body() const { return body_; }

private:
    Engine engine_{EngineConfig{.name = "bodies", .dataDir = "", .inMemorySettings = true}};
    MonsterBody body_;
    std::shared_ptr<const AnimatorController> controller_;
    GameObject* root_ = nullptr;
    GameObject* model_ = nullptr;
};

// Figures of a body over one play of a clip, sampled at 120 Hz.
struct Sweep {
    float minHeadY = 1e9f, meanHeadY = 0, minFootY = 1e9f, maxFootY = -1e9f, minHandY = 1e9f;
    float meanReach = 0;  // how far the hands are ahead of the shoulders
    float neckYawRange = 0, maxNeckSpeed = 0, medianNeckSpeed = 0, chestSwell = 0;
};

float YawOf(const Quaternion& q) {
    Vector3 f = q * Vector3(0.0f, 0.0f, 1.0f);
    return std::atan2(f.x, f.z) * 57.29578f;
}

Sweep Measure(Posed& p, const std::string& state) {
    const AnimationClip& clip = p.Clip(state);
    Sweep s;
    const int n = std::max(24, static_cast<int>(clip.length * 120.0f));
    float minYaw = 1e9f, maxYaw = -1e9f, firstYaw = 0.0f, minChest = 1e9f, maxChest = -1e9f;
    std::vector<float> speeds;
    Quaternion lastNeck;
    for (int k = 0; k <= n; ++k) {
        const float t = clip.length * static_cast<float>(k) / static_cast<float>(n);
        p.Pose(clip, t);
        const float headY = p.At("Hips/Neck/Head").y;
        s.minHeadY = std::min(s.minHeadY, headY);
        s.meanHeadY += headY / static_cast<float>(n + 1);
        for (const char* foot : {"LegL/Knee/Foot", "LegR/Knee/Foot"}) {
            s.minFootY = std::min(s.minFootY, p.At(foot).y);
            s.maxFootY = std::max(s.maxFootY, p.At(foot).y);
        }
        for (const char* side : {"L", "R"}) {
            const std::string arm = std::string("Hips/Arm") + side;
            const Vector3 hand = p.At(arm + "/Elbow/Hand");
            s.minHandY = std::min(s.minHandY, hand.y);
            s.meanReach += (hand.z - p.At(arm).z) / static_cast<float>(2 * (n + 1));
        }
        // The neck's turn relative to the hips: the head's own searching.
        const Quaternion neck = p.Part("Hips/Neck")->localRotation();
        // Unwrapped from the first sample, so a turn through +-180 is not a full circle.
        if (k == 0) firstYaw = YawOf(neck);
        float yaw = YawOf(neck) - firstYaw;
        yaw -= 360.0f * std::round(yaw / 360.0f);
        minYaw = std::min(minYaw, yaw);
        maxYaw = std::max(maxYaw, yaw);
        if (k > 0) speeds.push_back(Quaternion::Angle(neck, lastNeck) * static_cast<float>(n) / clip.length);
        lastNeck = neck;
        const float chest = p.Part("Hips/Torso")->localScale().x;
        minChest = std::min(minChest, chest);
        maxChest = std::max(maxChest, chest);
    }
    s.neckYawRange = maxYaw - minYaw;
    std::sort(speeds.begin(), speeds.end());
    s.maxNeckSpeed = speeds.back();
    s.medianNeckSpeed = speeds[speeds.size() / 2];
    s.chestSwell = maxChest / minChest - 1.0f;
    return s;
}

TEST(MonsterBodies, EveryMotionMovesPartsOfItsOwnBodyAndLoopsWithoutAJump) {
    for (MonsterBody body : kBodies) {
        SCOPED_TRACE(BodyName(body));
        Posed p(body);
        // The joints the game and the motions rely on.
        for (const char* path : {"Hips", "Hips/Torso", "Hips/Neck", "Hips/Neck/Head",
                                 "Hips/Neck/Head/EyeL", "Hips/Neck/Head/EyeR", "Hips/Neck/Head/Jaw",
                                 "Hips/ArmL/Elbow/Hand", "Hips/ArmR/Elbow/Hand", "LegL/Knee",
                                 "LegR/Knee"})
            EXPECT_NE(p.Part(path), nullptr) << path;
        // The first part is the skin: it is the monster's normal look.
        auto parts = p.model()->GetComponentsInChildren<MeshRenderer>(true);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front()->sharedMaterial()->color, PlanOf(body).skin);

        for (const char* state : {"MonsterIdle", "MonsterWalk", "MonsterRun", "MonsterAttack"}) {
            const AnimationClip& clip = p.Clip(state);
            EXPECT_EQ(clip.name, state);
            for (const TransformTrack& track : clip.tracks) {
                EXPECT_NE(p.root()->transform().Find(track.path), nullptr)
                    << state << " moves a part the body lacks: " << track.path;
                if (!clip.loop) continue;
                const float end = clip.length;
                if (!track.rotation.empty()) {
                    EXPECT_LT(Quaternion::Angle(track.SampleRotation(0.0f), track.SampleRotation(end)),
                              0.5f)
                        << state << " jumps at the loop: " << track.path;
                }
                if (!track.position.empty()) {
                    EXPECT_LT(Vector3::Distance(track.SamplePosition(0.0f), track.SamplePosition(end)),
                              0.005f)
                        << state << " jumps at the loop: " << track.path;
                }
            }
        }
        // Footfalls raise the step sound while walking and running.
        EXPECT_GE(p.Clip("MonsterWalk").events.size(), 2u);
        EXPECT_GE(p.Clip("MonsterRun").events.size(), 2u);
    }
}

TEST(MonsterBodies, StandingItBreathesTurnsItsHeadToListenAndTwitches) {
    for (MonsterBody body : kBodies) {
        SCOPED_TRACE(BodyName(body));
        Posed p(body);
        const Sweep idle = Measure(p, "MonsterIdle");
        EXPECT_GT(idle.neckYawRange, 30.0f) << "the head turns to each side";
        // Mostly slow, with sudden jerks: a twitch, not a swaying toy.
        EXPECT_GT(idle.maxNeckSpeed, 250.0f);
        EXPECT_LT(idle.medianNeckSpeed, 80.0f);
        EXPECT_GT(idle.chestSwell, 0.04f) << "the chest heaves";
        if (body != MonsterBody::Apparition) {
            EXPECT_LT(idle.minFootY, 0.15f) << "standing on the floor";
            EXPECT_GT(idle.minFootY, -0.08f) << "not sunk into the floor";
        }
    }
}

TEST(MonsterBodies, ChasingItRunsLowWithItsHandsOutWhilePatrollingItSweepsTheHall) {
    const struct {
        MonsterBody body;
        bool reachesOut;  // the crawler runs on its hands instead
    } cases[] = {{MonsterBody::Stalker, true}, {MonsterBody::Crawler, false}, {MonsterBody::Brute, true}};
    for (const auto& [body, reachesOut] : cases) {
        SCOPED_TRACE(BodyName(body));
        Posed p(body);
        const Sweep walk = Measure(p, "MonsterWalk");
        const Sweep run = Measure(p, "MonsterRun");
        EXPECT_GT(walk.neckYawRange, 40.0f) << "patrolling, the head sweeps from side to side";
        EXPECT_LT(run.neckYawRange, 20.0f) << "chasing, the head stays on its prey";
        EXPECT_LT(run.meanHeadY, walk.meanHeadY - 0.1f) << "the chase is hunched lower";
        if (reachesOut) {
            EXPECT_GT(run.meanReach, walk.meanReach + 0.3f) << "reaching forward for the prey";
        }
        // Feet touch down, and leave the floor as the legs swing.
        for (const Sweep* s : {&walk, &run}) {
            EXPECT_LT(s->minFootY, 0.15f);
            EXPECT_GT(s->minFootY, -0.15f);
            EXPECT_GT(s->maxFootY, s->minFootY + 0.08f);
        }
    }
    // The crawler runs on all fours: its hands come down to the floor.
    Posed crawler(MonsterBody::Crawler);
    EXPECT_LT(Measure(crawler, "MonsterRun").minHandY, 0.3f);
}

TEST(MonsterBodies, EachTypeHasItsOwnShape) {
    Posed stalker(MonsterBody::Stalker), crawler(MonsterBody::Crawler), brute(MonsterBody::Brute);
    auto breadth = [](Posed& p) {
        p.Pose(p.Clip("MonsterIdle"), 0.0f);
        return Vector3::Distance(p.At("Hips/ArmL"), p.At("Hips/ArmR"));
    };
    const float stalkerHead = Measure(stalker, "MonsterIdle").meanHeadY;
    const float crawlerHead = Measure(crawler, "MonsterIdle").meanHeadY;
    const float bruteHead = Measure(brute, "MonsterIdle").meanHeadY;
    EXPECT_GT(stalkerHead, 2.2f) << "the stalker looms over a hero";
    EXPECT_GT(stalkerHead, crawlerHead + 0.3f);
    EXPECT_GT(stalkerHead, bruteHead + 0.1f);
    EXPECT_GT(breadth(brute), breadth(stalker) * 1.6f) << "the brute is broad";
    EXPECT_LT(Measure(crawler, "MonsterRun").meanHeadY, 1.6f) << "the crawler runs below a hero's eyes";
    // Colours and eyes tell them apart in the dark too.
    EXPECT_NE(PlanOf(MonsterBody::Stalker).eye, PlanOf(MonsterBody::Crawler).eye);
    EXPECT_NE(PlanOf(MonsterBody::Crawler).eye, PlanOf(MonsterBody::Brute).eye);
    EXPECT_NE(PlanOf(MonsterBody::Stalker).skin, PlanOf(MonsterBody::Brute).skin);
}

// Chromaticity: colour with the brightness taken out.
struct Chroma {
    float r, g;
};
Chroma ChromaOf(float r, float g, float b) {
    const float sum = std::max(r + g + b, 1e-4f);
    return {r / sum, g / sum};
}
float Apart(Chroma a, Chroma b) {
    return std::hypot(a.r - b.r, a.g - b.g);
}

// Blobs of pixels glowing in the eye colour.
int GlowingSpots(const Picture& pic, const Color& eye) {
    const Chroma want = ChromaOf(eye.r, eye.g, eye.b);
    const int w = pic.width, h = pic.height;
    std::vector<int> mark(size_t(w) * size_t(h), 0);
    auto glowing = [&](int x, int y) {
        const uint8_t* px = &pic.rgba[(size_t(y) * size_t(w) + size_t(x)) * 4];
        const float r = px[0] / 255.0f, g = px[1] / 255.0f, b = px[2] / 255.0f;
        return std::max({r, g, b}) > 0.85f && Apart(ChromaOf(r, g, b), want) < 0.06f;
    };
    int spots = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            if (mark[size_t(y) * size_t(w) + size_t(x)] || !glowing(x, y)) continue;
            int size = 0;
            std::vector<std::pair<int, int>> stack{{x, y}};
            mark[size_t(y) * size_t(w) + size_t(x)] = 1;
            while (!stack.empty()) {
                auto [cx, cy] = stack.back();
                stack.pop_back();
                ++size;
                for (auto [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
                    const int nx = cx + dx, ny = cy + dy;
                    if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                    int& m = mark[size_t(ny) * size_t(w) + size_t(nx)];
                    if (m || !glowing(nx, ny)) continue;
                    m = 1;
                    stack.push_back({nx, ny});
                }
            }
            spots += size >= 12;  // not a few pixels of grain or teeth
        }
    return spots;
}

TEST(MonsterBodies, TheScareFaceOfEachTypeIsTheFaceOfItsBody) {
    for (int type = 1; type <= kMonsterBodyCount; ++type) {
        const MonsterBody body = BodyOfType(type);
        SCOPED_TRACE(BodyName(body));
        const BodyPlan& plan = PlanOf(body);
        // A kill by type T shows picture T - 1.
        const Picture face = MakeScarePicture(ScarePictureOf(body));
        EXPECT_EQ(face.name, "Screemer" + std::to_string(type - 1));
        // As many glowing eyes as the body has open ones, in its colour.
        Posed p(body);
        int openEyes = 0;
        for (MeshRenderer* r : p.model()->GetComponentsInChildren<MeshRenderer>(true))
            openEyes += r->sharedMaterial()->name == "MonsterEye";
        EXPECT_EQ(GlowingSpots(face, plan.eye), openEyes);
        // Its skin, as a flash shows it: the hue of the model's skin.
        float r = 0, g = 0, b = 0;
        for (int d = -10; d < 10; ++d) {  // across the forehead
            const uint8_t* px = &face.rgba[(size_t(face.height * 2 / 9) * size_t(face.width) +
                                            size_t(face.width / 2 + d * 2)) * 4];
            r += px[0], g += px[1], b += px[2];
        }
        EXPECT_LT(Apart(ChromaOf(r, g, b), ChromaOf(plan.skin.r, plan.skin.g, plan.skin.b)), 0.05f);
    }
    // Types beyond the bodies take the nearest one.
    EXPECT_EQ(BodyOfType(0), MonsterBody::Stalker);
    EXPECT_EQ(BodyOfType(9), MonsterBody::Apparition);
}

// Level3 has watchers of types 1, 2 and 3 and three screamers: each watcher
// wears the body of its type, and the apparitions the ghost's.
TEST(MonsterBodies, ALevelDressesEachWatcherInTheBodyOfItsType) {
    GameWorld w;
    w.Boot("Level3");
    Engine& e = w.engine();
    std::vector<int> types;
    for (GameObject* o : e.FindGameObjectsWithTag("Monsters")) {
        auto* m = o->GetComponent<MonsterAiScr>();
        ASSERT_NE(m, nullptr);
        ASSERT_TRUE(m->MonsterModel);
        types.push_back(m->TypeOfMonster);
        const MonsterBody body = BodyOfType(m->TypeOfMonster);
        SCOPED_TRACE(BodyName(body));
        EXPECT_EQ(m->MonsterStartMaterial->color, PlanOf(body).skin);
        // The motions of that body: a crawler's run is not a stalker's.
        ASSERT_NE(m->_Animator, nullptr);
        EXPECT_EQ(m->_Animator->controller()->name(), std::string("Monster") + BodyName(body));
    }
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    EXPECT_EQ(types, (std::vector<int>{1, 2, 3}));
    int apparitions = 0;
    for (GameObject* o : e.AllObjects()) {
        if (!o->GetComponent<MonsterScreamScr>()) continue;
        ++apparitions;
        Transform* model = o->transform().Find("MonsterModel");
        ASSERT_NE(model, nullptr);
        auto parts = model->gameObject().GetComponentsInChildren<MeshRenderer>(true);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.front()->sharedMaterial()->color, PlanOf(MonsterBody::Apparition).skin);
    }
    EXPECT_EQ(apparitions, 3);
}

}  // namespace
}  // namespace karvoth::testing
