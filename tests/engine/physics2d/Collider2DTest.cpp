/*
 * Checks the 2D physics: point, ray and box-sweep queries on box colliders, and the motion of
 * bodies over time. The World2D fixture owns an Engine, Box places a collider in it, and world()
 * looks up the Physics2DWorld belonging to that engine. Changes to a collider's transform, size,
 * offset, layer or enabled state are queried with no step in between, so queries have to work from
 * current values. Destruction and velocity-driven motion are checked only after Step or RunFor.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "support/VectorExpect.h"
#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2DWorld.h"
#include "engine/physics2d/Rigidbody2D.h"

namespace karvoth::testing {

namespace {

class World2D : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "2d", .inMemorySettings = true}};

    // The angle is in degrees about z. The size is a plain field written after the component is
    // added, so it has to be read when a query runs, not when the collider is created.
    BoxCollider2D* Box(const std::string& name, Vector2 pos, Vector2 size, float angle = 0.0f) {
        GameObject* go = engine.CreateGameObject(name);
        go->transform().SetPosition({pos.x, pos.y, 0.0f});
        go->transform().SetEulerAngles({0.0f, 0.0f, angle});
        auto* c = go->AddComponent<BoxCollider2D>();
        c->size = size;
        return c;
    }
    Physics2DWorld& world() { return Physics2D(engine); }
};

}  // namespace

TEST_F(World2D, OverlapPointListsCollidersInCreationOrder) {
    BoxCollider2D* a = Box("a", {0, 0}, {4, 4});
    BoxCollider2D* b = Box("b", {1, 0}, {2, 2});
    BoxCollider2D* c = Box("c", {10, 0}, {1, 1});
    // The point lies within a, which covers -2 to 2, and within b, which covers x 0 to 2 and y -1
    // to 1.
    std::vector<BoxCollider2D*> hits = world().OverlapPointAll({1, 0.5f});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0], a);
    EXPECT_EQ(hits[1], b);
    // c covers x 9.5 to 10.5, so 10.4 is inside and 10.6 outside. The point (2, 2) below is
    // exactly a's corner.
    EXPECT_EQ(world().OverlapPoint({10.4f, 0.4f}), c);
    EXPECT_EQ(world().OverlapPoint({10.6f, 0}), nullptr);
    EXPECT_NE(world().OverlapPoint({2, 2}), nullptr) << "edges count as inside";

    b->SetEnabled(false);
    EXPECT_EQ(world().OverlapPointAll({1, 0.5f}).size(), 1u);
    a->gameObject().SetActive(false);
    EXPECT_TRUE(world().OverlapPointAll({1, 0.5f}).empty());
    engine.Destroy(&c->gameObject());
    engine.Step(0.02f);
    EXPECT_EQ(world().OverlapPoint({10, 0}), nullptr);
    // The disabled b and the inactive a are skipped by queries but stay registered; only the
    // destroyed c is gone.
    EXPECT_EQ(world().colliders().size(), 2u);
}

TEST_F(World2D, ObjectsActivatedLaterKeepTheirCreationPlace) {
    GameObject* early = engine.CreateGameObject("early");
    early->SetActive(false);
    early->AddComponent<BoxCollider2D>();  // registers when first active
    BoxCollider2D* late = Box("late", {0, 0}, {1, 1});
    early->SetActive(true);
    // early registers after late, yet must be listed first: the order follows the creation of the
    // objects, not the registration of their colliders.
    std::vector<BoxCollider2D*> hits = world().OverlapPointAll({0, 0});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(&hits[0]->gameObject(), early);
    EXPECT_EQ(hits[1], late);
}

TEST_F(World2D, ShapeFollowsRotationScaleAndOffset) {
    BoxCollider2D* d = Box("diamond", {0, 0}, {2, 2}, 45.0f);
    // Turned by 45 degrees, the square reaches about 1.414 along the axes, so 1.35 is inside. The
    // point (0.9, 0.9) would be inside the unturned square but lies 1.27 out along the diagonal,
    // where the face is now at 1.
    EXPECT_TRUE(d->OverlapPoint({1.35f, 0}));
    EXPECT_FALSE(d->OverlapPoint({0.9f, 0.9f}));
    BoxCollider2D* s = Box("scaled", {10, 0}, {1, 1});
    s->transform().SetLocalScale({4, 1, 1});
    // The width becomes 4 and the centre 10 + 0.25 * 4 = 11, so the box covers x 9 to 13.
    s->offset = {0.25f, 0};  // scaled too: the centre moves by 1
    EXPECT_TRUE(s->OverlapPoint({12.9f, 0}));
    EXPECT_FALSE(s->OverlapPoint({8.9f, 0}));
    ExpectNear(s->WorldCenter(), {11, 0});
    BoxCollider2D* flat = Box("flat", {20, 0}, {0, 3});
    // The point is right on the flat box, where inclusive edges alone would accept it, so an empty
    // size needs a rule of its own.
    EXPECT_FALSE(flat->OverlapPoint({20, 0})) << "a zero-width box contains nothing";
}

TEST_F(World2D, RaycastFindsTheNearestEntry) {
    BoxCollider2D* near = Box("near", {5, 0}, {2, 2});
    BoxCollider2D* far = Box("far", {10, 0}, {2, 2});
    RaycastHit2D h = world().Raycast({0, 0}, {1, 0});
    ASSERT_TRUE(h);
    EXPECT_EQ(h.collider, near);
    EXPECT_NEAR(h.distance, 4.0f, 1e-4f);
    ExpectNear(h.point, {4, 0});
    ExpectNear(h.normal, {-1, 0});
    EXPECT_EQ(h.gameObject(), &near->gameObject());

    // The direction is not of unit length, but the fraction is still distance over cast length:
    // far's face is at 9, giving 9 / 20 = 0.45.
    std::vector<RaycastHit2D> all = world().RaycastAll({0, 0}, {2, 0}, 20.0f);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].collider, far);
    EXPECT_NEAR(all[1].fraction, 9.0f / 20.0f, 1e-5f);

    EXPECT_FALSE(world().Raycast({0, 0}, {1, 0}, 3.9f)) << "too short";
    EXPECT_FALSE(world().Raycast({0, 0}, {-1, 0}));
    EXPECT_FALSE(world().Raycast({0, 3}, {1, 0}));
    // The ray goes 4 right and 4 down to the corner (4, 1), entering the left and top faces at the
    // same moment. The expected normal settles that tie for the top face, so changing the order in
    // which axes are compared can break this check.
    RaycastHit2D diag = world().Raycast({0, 5}, {1, -1});
    ASSERT_TRUE(diag);
    EXPECT_NEAR(diag.distance, std::sqrt(2.0f) * 4.0f, 1e-3f);
    ExpectNear(diag.normal, {0, 1});
}

TEST_F(World2D, QueriesStartingInsideHitAtZero) {
    BoxCollider2D* box = Box("box", {0, 0}, {2, 2});
    // A ray starting inside a collider reports that collider at distance 0 instead of ignoring it.
    RaycastHit2D inside = world().Raycast({0.5f, 0}, {1, 0});
    ASSERT_TRUE(inside);
    EXPECT_EQ(inside.collider, box);
    EXPECT_EQ(inside.distance, 0.0f);
    RaycastHit2D atPoint = world().Raycast({0.5f, 0.5f}, {0, 0});
    ASSERT_TRUE(atPoint);
    ExpectNear(atPoint.point, {0.5f, 0.5f});
    EXPECT_FALSE(world().Raycast({3, 3}, {0, 0})) << "zero direction: only what is at the point";
    // The cast box covers x 0.25 to 0.75, already inside the target, so the sweep ends before it
    // moves.
    RaycastHit2D cast = world().BoxCast({0.5f, 0}, {0.5f, 0.5f}, 0, {1, 0}, 5);
    ASSERT_TRUE(cast);
    EXPECT_EQ(cast.distance, 0.0f);
}

TEST_F(World2D, BoxCastSweepsTheBox) {
    BoxCollider2D* wall = Box("wall", {5, 0}, {2, 10});
    // The wall's face is at x 4 and the cast box's leading edge starts at 1, so it travels 3 of 10
    // units. The centroid is the cast box's centre at contact, while the point lies on the wall.
    RaycastHit2D h = world().BoxCast({0, 0}, {2, 2}, 0, {1, 0}, 10);
    ASSERT_TRUE(h);
    EXPECT_EQ(h.collider, wall);
    EXPECT_NEAR(h.distance, 3.0f, 1e-4f);
    ExpectNear(h.centroid, {3, 0});
    ExpectNear(h.normal, {-1, 0});
    ExpectNear(h.point, {4, 0});
    EXPECT_NEAR(h.fraction, 0.3f, 1e-5f);

    // A diamond touches with its tip first.
    RaycastHit2D tip = world().BoxCast({0, 0}, {1, 1}, 45, {1, 0}, 10);
    ASSERT_TRUE(tip);
    // The tip is sqrt(0.5), about 0.707, ahead of the centre, so the travel is about 3.293.
    EXPECT_NEAR(tip.distance, 4.0f - std::sqrt(0.5f), 1e-3f);
    ExpectNear(tip.point, {4, 0}, 1e-3f);

    EXPECT_FALSE(world().BoxCast({0, 0}, {2, 2}, 0, {1, 0}, 2.5f)) << "stops short";
    EXPECT_FALSE(world().BoxCast({0, 7}, {2, 2}, 0, {1, 0}, 10)) << "passes above";
    // The cast box covers y 4.5 to 6.5 and the wall ends at 5, so they share 4.5 to 5; the contact
    // point is the middle of that stretch, 4.75.
    RaycastHit2D graze = world().BoxCast({0, 5.5f}, {2, 2}, 0, {1, 0}, 10);
    ASSERT_TRUE(graze) << "overlapping the wall's top end by half a unit";
    ExpectNear(graze.point, {4, 4.75f});
}

TEST_F(World2D, BoxCastAllIsInCastOrder) {
    BoxCollider2D* second = Box("second", {8, 0}, {1, 4});
    BoxCollider2D* first = Box("first", {4, 0}, {1, 4});
    // The farther box was created first, so the order must come from the sweep: contact after 3
    // units, then after 7.5 - 0.5 = 7.
    std::vector<RaycastHit2D> hits = world().BoxCastAll({0, 0}, {1, 1}, 0, {1, 0}, 20);
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].collider, first);
    EXPECT_EQ(hits[1].collider, second);
    EXPECT_NEAR(hits[1].distance, 7.0f, 1e-4f);
}

TEST_F(World2D, LayerMasksFilterQueries) {
    BoxCollider2D* a = Box("a", {0, 0}, {2, 2});
    a->gameObject().SetLayer(3);
    // The masks are plain bits, one per layer, so layer 3 is selected by 1 << 3.
    EXPECT_EQ(world().OverlapPoint({0, 0}, 1 << 3), a);
    EXPECT_EQ(world().OverlapPoint({0, 0}, 1 << 2), nullptr);
    EXPECT_FALSE(world().Raycast({-5, 0}, {1, 0}, 10, 1 << 0));
}

TEST_F(World2D, BodiesMoveInTheFixedStep) {
    struct Case {
        Rigidbody2D::BodyType type;
        Vector2 velocity;
        float gravityScale;
        Vector2 after1s;
    };
    // Kinematic bodies follow their velocity but not gravity, even with a gravity scale of 1. A
    // dynamic body with scale 0 does the same, and a static one ignores its velocity.
    const Case cases[] = {
        {Rigidbody2D::BodyType::Kinematic, {2, 0}, 1, {2, 0}},
        {Rigidbody2D::BodyType::Dynamic, {2, 0}, 0, {2, 0}},
        {Rigidbody2D::BodyType::Static, {2, 0}, 1, {0, 0}},
    };
    std::vector<Rigidbody2D*> bodies;
    for (const auto& c : cases) {
        auto* b = engine.CreateGameObject("body")->AddComponent<Rigidbody2D>();
        b->bodyType = c.type;
        b->velocity = c.velocity;
        b->gravityScale = c.gravityScale;
        bodies.push_back(b);
    }
    // Left at its defaults, this body has to fall, so it also checks that a new body is dynamic
    // and subject to gravity.
    auto* falling = engine.CreateGameObject("falling")->AddComponent<Rigidbody2D>();
    engine.RunFor(1.0f, 0.02f);
    for (size_t i = 0; i < bodies.size(); ++i)
        ExpectNear(bodies[i]->position(), cases[i].after1s, 1e-3f);
    EXPECT_NEAR(falling->velocity.y, -9.81f, 1e-3f);
    // The exact fall after one second is 4.905; the looser bound leaves room for the error of
    // stepwise integration.
    EXPECT_LT(falling->position().y, -4.5f);
    // The new position is readable at once, with no step in between.
    falling->MovePosition({3, 3});
    ExpectNear(falling->position(), {3, 3});
}

TEST(World2DEngines, EachEngineHasItsOwnWorld) {
    // Both engines are alive together, so a world shared between them would let the second query
    // find the first engine's box.
    Engine a{EngineConfig{.name = "a", .inMemorySettings = true}};
    Engine b{EngineConfig{.name = "b", .inMemorySettings = true}};
    a.CreateGameObject("box")->AddComponent<BoxCollider2D>();
    EXPECT_NE(Physics2D(a).OverlapPoint({0, 0}), nullptr);
    EXPECT_EQ(Physics2D(b).OverlapPoint({0, 0}), nullptr);
}

}  // namespace karvoth::testing
