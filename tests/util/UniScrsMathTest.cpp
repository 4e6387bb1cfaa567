/*
 * Checks the UniScrs helpers for angles, vectors, turning and moving objects, the mouse pointer,
 * box casts, lookup tables and random choice. Pure functions are run from tables of inputs and
 * expected results. Helpers that need objects use a fixture whose engine keeps settings in memory
 * and whose method places an object with a given facing. Angles are in degrees, counted from +x
 * toward +y, apart from the one range check that works in radians. The per-frame tests depend on
 * order: the engine must step first to set the frame time, and each call starts from the pose the
 * previous one left.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "support/VectorExpect.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Rigidbody2D.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "util/UniScrs.h"

namespace karvoth::testing {
namespace U = karvoth::UniScrs;

namespace {

// Holds a callable instead of a result, so one table can mix helpers with different signatures and
// the loop names the case that failed.
struct FloatCase {
    const char* what;
    std::function<float()> fn;
    float expected;
};

}  // namespace

TEST(UniScrsMath, DistancesAndAngles) {
    const FloatCase cases[] = {
        {"SqrtDistance2 ignores z",
         [] {
             // The result stays squared despite the name: 3 * 3 + 4 * 4 = 25, with the z
             // difference of 14 left out.
             return U::SqrtDistance2(Vector3{0, 0, 5}, Vector3{3, 4, -9});
         },
         25},
        {"SqrtDistance2 2D",
         [] {
             return U::SqrtDistance2(Vector2{1, 1}, Vector2{4, 5});
         },
         25},
        {"SqrtMagnitude2",
         [] {
             return U::SqrtMagnitude2(Vector3{3, 4, 100});
         },
         25},
        {"DistanceV2Calc",
         [] {
             // This one does take the root: the square root of 9 + 16 is 5.
             return U::DistanceV2Calc({1, 1}, {4, 5});
         },
         5},
        {"V2ToAngle down",
         [] {
             return U::V2ToAngle({0, -1});
         },
         -90},
        {"V2ToAngle back",
         [] {
             return U::V2ToAngle({-1, 0});
         },
         180},
        {"FindDegree lifted",
         [] {
             // The same direction gives -90 in V2ToAngle: here a negative angle is raised by 360.
             return U::FindDegree({0, -1, 0});
         },
         270},
        {"AngleBetween2 down",
         [] {
             return U::AngleBetween2({0, 0}, {0, -1});
         },
         270},
        {"AngleBetween2S down",
         [] {
             // The S form keeps the sign, where AngleBetween2 gives 270 for the same points.
             return U::AngleBetween2S({0, 0}, {0, -1});
         },
         -90},
        {"AngleBetween2 same",
         [] {
             // Coinciding points have no direction, and the agreed answer is 0.
             return U::AngleBetween2({2, 2}, {2, 2});
         },
         0},
        {"AngleBetween2S same",
         [] {
             return U::AngleBetween2S({2, 2}, {2, 2});
         },
         0},
        {"AngleBetween2 up-left",
         [] {
             // The angle runs from the first point to the second: (0 - 1, 2 - 1) = (-1, 1), which
             // is 135.
             return U::AngleBetween2({1, 1}, {0, 2});
         },
         135},
        {"AngleBetween3 x-z",
         [] {
             // The heights 9 and -3 play no part, and z takes the place of y, so a step of -1 in z
             // is 270.
             return U::AngleBetween3({0, 9, 0}, {0, -3, -1});
         },
         270},
        {"From180To360", [] { return U::From180To360(-30); }, 330},
        {"AnglesDifferenceSigned(10, 350)", [] { return U::AnglesDifferenceSigned(10, 350); }, 20},
        {"AnglesDifferenceSigned(350, 10)", [] { return U::AnglesDifferenceSigned(350, 10); }, -20},
        {"AngleDifference(350, 10)", [] { return U::AngleDifference(350, 10); }, 20},
        {"AngleDifference(10, 350)", [] { return U::AngleDifference(10, 350); }, -20},
        {"FloatTo2DP(0.125)", [] { return U::FloatTo2DP(0.125f); }, 0.12f},
        {"FloatTo2DP(0.375)", [] { return U::FloatTo2DP(0.375f); }, 0.38f},
        {"FloatTo2DP(2.5)", [] { return U::FloatTo2DP(2.5f); }, 2.5f},
    };
    // The two difference helpers have opposite signs. AnglesDifferenceSigned takes first minus
    // second, so 10 - 350 = -340 becomes 20 the short way round, while AngleDifference takes
    // second minus first. FloatTo2DP sends exact halves to the even digit: 12.5 hundredths become
    // 12, and 37.5 become 38.
    for (const auto& c : cases) EXPECT_NEAR(c.fn(), c.expected, 1e-4f) << c.what;

    // The result lies in 0 to 359 even for negative input, where the C++ remainder would give -30.
    EXPECT_EQ(U::modN(-30), 330);
    EXPECT_EQ(U::modN(720), 0);
    EXPECT_EQ(U::modN(359), 359);
    EXPECT_EQ(U::modN(-360), 0);
    ExpectNear(U::FindVector2FromDegree(90), {0, 1});
    ExpectNear(U::AngleToVector3(180).xy(), {-1, 0});
    ExpectNear(U::QuaternToVector3(Quaternion::Euler(0, 0, 90)).xy(), {0, 1});
    // The engine's own rotation agrees with the helper's idea of "turned about z".
    ExpectNear((Quaternion::Euler(0, 0, 30) * Vector3::right()).xy(), U::AngleToVector3(30).xy());
}

TEST(UniScrsMath, AngleRangesAndArcs) {
    // delta is the full width of the arc, half on each side, with both ends included: 100 with 20
    // covers 90 to 110. The checked angle loses its fraction first, so 89.9 becomes 89 and falls
    // outside. Arcs may cross 0: 350 with 40 runs from 330 to 370, which holds 5 as 365.
    struct Case {
        float angle, delta, check;
        bool inside;
    };
    const Case cases[] = {
        {100, 20, 105, true},    {100, 20, 110, true},
        {100, 20, 110.9f, true},  // truncated to 110
        {100, 20, 111, false},   {100, 20, 89.9f, false},
        {0, 90, 350, true},  // over 0 degrees
        {0, 90, 40, true},       {0, 90, 46, false},
        {350, 40, 5, true},      {350, 40, 320, false},
        {180, 360, 0, true},     {90, 0, 90, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U::IsAngleInDelta(c.angle, c.delta, c.check), c.inside)
            << c.angle << " +- " << c.delta / 2 << " holds " << c.check;

    // These values are radians. An angle of 0 becomes 2 pi, about 6.283, which is why it fits
    // between 6.0 and 6.3 but is above the upper bound 1.0 in the last check.
    EXPECT_TRUE(U::IsAngleInRange(1.0f, 0.5f, 1.5f));
    EXPECT_TRUE(U::IsAngleInRange(0.0f, 6.0f, 6.3f)) << "0 is lifted by 2 pi";
    EXPECT_FALSE(U::IsAngleInRange(0.0f, 0.0f, 1.0f)) << "the lower bound 0 is lifted too";
}

class MathScene : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "math", .inMemorySettings = true}};
    // Places an object in the z = 0 plane, turned about z by facing degrees. A facing of 0 looks
    // along +x.
    GameObject* At(const std::string& name, Vector2 p, float facing = 0.0f) {
        GameObject* go = engine.CreateGameObject(name);
        go->transform().SetPosition({p.x, p.y, 0});
        go->transform().SetEulerAngles({0, 0, facing});
        return go;
    }
};

TEST_F(MathScene, FieldOfView) {
    GameObject* seer = At("seer", {0, 0}, 90);  // looking up +y
    // Lies about 5.7 degrees off the +y axis and about 5.02 away, so it passes both the angle and
    // the range limit.
    GameObject* ahead = At("ahead", {0.5f, 5});
    GameObject* side = At("side", {5, 0});
    GameObject* far = At("far", {0, 50});
    EXPECT_TRUE(U::IsObjectInField(*seer, *ahead, 60, 10));
    EXPECT_FALSE(U::IsObjectInField(*seer, *side, 60, 10));
    EXPECT_FALSE(U::IsObjectInField(*seer, *far, 60, 10));
    // The explicit angle replaces the seer's own 90, so the object on the +x axis is now straight
    // ahead.
    EXPECT_TRUE(U::IsObjectInField(*seer, 0.0f, *side, 60, 10)) << "facing given explicitly";
    EXPECT_TRUE(U::IsObjectInField(seer->transform(), 0.0f, *side, 60, 10));
    EXPECT_TRUE(U::IsObjectInField(*seer, *side, 60, 10, -90)) << "facing 90 - 90 = 0";
    // The range of 10 is tested from both sides, at 9.9 and 10.1, with the point straight ahead so
    // that only distance decides.
    EXPECT_TRUE(U::IsPointInField(*seer, {0, 9.9f}, 10, 10));
    EXPECT_FALSE(U::IsPointInField(*seer, {0, 10.1f}, 10, 10));
    EXPECT_TRUE(U::IsPointInField(*seer, {-3, 0}, 10, 10, 90));
}

TEST_F(MathScene, TurningAndMovingPerFrame) {
    GameObject* obj = At("turret", {0, 0}, 0);
    // The turn and move helpers scale their speed by the frame time, so this step must come before
    // them: 100 degrees per second allows 10 in this frame.
    engine.Step(0.1f);                     // frame time 0.1 s
    U::RotateToPoint(*obj, {0, 10}, 100);  // 90 away, at most 10 this frame
    EXPECT_NEAR(obj->transform().eulerAngles().z, 10, 1e-3f);
    // From 10 the target 270 is 100 degrees away downward but 260 upward, so the turn goes down by
    // the 10 allowed and ends at 0.
    U::RotateToPoint(*obj, {0, -10}, 100);  // target 270: the short way is down
    EXPECT_NEAR(obj->transform().eulerAngles().z, 0, 1e-3f);
    // The limit is now 1000 * 0.1 = 100 degrees and the target is under 1 degree away, so the turn
    // stops on it without overshooting.
    U::RotateToPoint(*obj, {10, 0.1f}, 1000);  // close enough: lands exactly
    EXPECT_NEAR(obj->transform().eulerAngles().z, U::AngleBetween2({0, 0}, {10, 0.1f}), 1e-3f);
    EXPECT_NEAR(obj->transform().eulerAngles().x, 0, 1e-3f);
    U::RotateToPoint(obj->transform(), {0, 10}, 1000, 90);  // aims 90 - 90 = 0
    EXPECT_NEAR(obj->transform().eulerAngles().z, 0, 1e-3f);

    U::MoveToAngle(*obj, 90, 20);  // 0.1 s x 20 upward
    ExpectNear(U::PositionXY(*obj), {0, 2});
    // The extra 180 turns the heading from right to left, so the object moves 2 units from (0, 2)
    // to (-2, 2).
    U::MoveToAngle(obj->transform(), 0, 20, 180);
    ExpectNear(U::PositionXY(obj->transform()), {-2, 2});

    // A flip mirrors the heading left to right: 180 - 30 = 150.
    ExpectNear((U::AngleFlipX(30, true) * Vector3::right()).xy(), U::AngleToVector3(150).xy());
    // The point is (1, 0) from the pivot. A quarter turn makes that (0, 1), and adding the pivot
    // back gives (1, 2).
    ExpectNear(U::RotatePointAroundPivot({2, 1}, {1, 1}, Quaternion::Euler(0, 0, 90)), {1, 2});
    EXPECT_EQ(U::V2ToV3({1, 2}), Vector3(1, 2, 0));
    EXPECT_EQ(U::V3ToV2({1, 2, 3}), Vector2(1, 2));
    EXPECT_EQ(U::Vector3Multiply({1, 2, 3}, {4, 5, 6}), Vector3(4, 10, 18));
}

TEST_F(MathScene, PointerHelpersUseTheMainCameraAndTheMouse) {
    Rendering(engine).SetScreenSize(1280, 720);
    GameObject* cam = engine.CreateGameObject("Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition({5, 3, -10});
    cam->AddComponent<Camera>();
    // This is the centre of the 1280 x 720 screen, so the world point must equal the camera's x
    // and y.
    Input(engine).mouse()->position = {640, 360};
    Vector2 m = U::MouseXY(engine);
    ExpectNear(m, {5, 3}, 1e-3f);

    GameObject* box = At("box", {5, 3});
    box->AddComponent<BoxCollider2D>();
    auto* body = box->AddComponent<Rigidbody2D>();
    EXPECT_EQ(U::MouseCollider2D(engine), box->GetComponent<BoxCollider2D>());
    box->transform().SetPosition({4, 3, 0});
    // The result is mouse minus object: (5, 3) - (4, 3) = (1, 0).
    ExpectNear(U::ObjectMakeDeltaMouse(*box), {1, 0}, 1e-3f);
    // The offset is taken from that difference before scaling: (1 - 0.5) * 2 = 1. The helper sets
    // a velocity, and no step runs here to move the box.
    U::ObjectMoveToMouse(*box, {0.5f, 0}, 2);
    ExpectNear(body->velocity, {1, 0}, 1e-3f);
    // No engine step follows, so the ray test must see the new position at once.
    box->transform().SetPosition({50, 50, 0});
    EXPECT_FALSE(U::MouseRaycast2D(engine));
}

TEST_F(MathScene, BoxCastNotObjectSkipsTheCaster) {
    GameObject* self = At("self", {0, 0});
    self->AddComponent<BoxCollider2D>();
    GameObject* wall = At("wall", {5, 0});
    wall->AddComponent<BoxCollider2D>();
    RaycastHit2D h = U::BoxCastNotObject(engine, self, {0, 0}, {1, 1}, 0, {1, 0}, 10);
    ASSERT_TRUE(h);
    EXPECT_EQ(h.gameObject(), wall);
    // The gap is 5 between centres less half a unit for each box, which leaves 4. The cast starts
    // inside the caster's own collider, so counting it would have hidden the wall.
    EXPECT_NEAR(h.distance, 4, 1e-4f);
    EXPECT_FALSE(U::BoxCastNotObject(engine, self, {0, 0}, {1, 1}, 0, {-1, 0}, 10));
}

TEST(UniScrsMath, TablesHoldWholeDegrees) {
    const U::CosSinTables& t = U::CosSin();
    EXPECT_FLOAT_EQ(t._Cos[0], 1.0f);
    EXPECT_NEAR(t._Sin[90], 1.0f, 1e-7f);
    EXPECT_NEAR(t._Cos[180], -1.0f, 1e-7f);
    EXPECT_NEAR(t._Sin[359], std::sin(359.0f * 3.1415927f / 180.0f), 1e-7f);
    // Building the table afresh must give exactly the values of the shared one.
    EXPECT_EQ(U::CalcCosSin()._Sin, t._Sin);
    const U::RotatedV3Tables& r = U::RotatedV3();
    Vector3 plus = r.RotatedV3Plus[90] * Vector3::forward();
    Vector3 minus = r.RotatedV3Minus[90] * Vector3::forward();
    EXPECT_NEAR(plus.x, 1, 1e-5f) << "positive yaw turns +z toward +x";
    EXPECT_NEAR(minus.x, -1, 1e-5f);
    EXPECT_EQ(r.RotatedV3Plus[0], Quaternion::identity());
}

TEST(UniScrsMath, WeightedChoiceForADraw) {
    // Each weight owns a band of the running sum, lower end included and upper end excluded.
    // Weights 1, 1, 2 give 0 to 1, 1 to 2 and 2 to 4, so a draw of exactly 1 picks index 1. A zero
    // weight has an empty band, and an empty list gives 0.
    struct Case {
        std::vector<float> weights;
        float r;
        int index;
    };
    const Case cases[] = {
        {{0, 5}, 0, 1},       {{0, 5}, 4.99f, 1}, {{0, 5}, 5, 0},  // the draw at the sum gives 0
        {{1, 1, 2}, 0.5f, 0}, {{1, 1, 2}, 1, 1},  {{1, 1, 2}, 2, 2},
        {{1, 1, 2}, 3.9f, 2}, {{-1, 1}, 0, 0},  // a negative weight leaves the draw in no band
        {{}, 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(U::WeightedIndexForDraw(c.weights, c.r), c.index) << c.r;
}

TEST(UniScrsMath, RandomValuesComeFromTheEngineGenerator) {
    Engine a{EngineConfig{.name = "a", .inMemorySettings = true, .seed = 7}};
    Engine b{EngineConfig{.name = "b", .inMemorySettings = true, .seed = 7}};
    std::set<int> picked;
    for (int i = 0; i < 200; ++i) {
        EXPECT_TRUE(U::RandomChance(a, 100));
        int w = U::RandomWeightedChoose(a, std::vector<int>{0, 5});
        // Index 0 is allowed although its weight is 0, because a draw equal to the sum falls back
        // to it.
        EXPECT_TRUE(w == 1 || w == 0);
        // With equal weights, 200 draws are expected to reach each index, and the fixed seed makes
        // the outcome repeatable.
        picked.insert(U::RandomWeightedChoose(a, std::vector<float>{1, 1, 1}));
        Vector3 v = U::RandomVector3(a, 2);
        EXPECT_LE(std::fabs(v.x), 2);
        EXPECT_LE(std::fabs(v.y), 2);
        EXPECT_EQ(v.z, 0);
        EXPECT_LE(std::fabs(U::RandomVector3Full(a, 2).z), 2);
        EXPECT_FALSE(U::RandomChance(a, -1));
    }
    EXPECT_EQ(picked, (std::set<int>{0, 1, 2}));
    // Same seed, same draws: the helpers take nothing from elsewhere.
    Engine c{EngineConfig{.name = "c", .inMemorySettings = true, .seed = 7}};
    // Compares b with c because b has not drawn anything yet, while a has already advanced its
    // generator in the loop above.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(U::RandomVector3Full(b, 1), U::RandomVector3Full(c, 1));
    EXPECT_EQ(U::RandomAudioClip(b, std::vector<std::string>{}), "");
    EXPECT_EQ(U::RandomAudioClip(b, std::vector<std::string>{"only"}), "only");
}

}  // namespace karvoth::testing
