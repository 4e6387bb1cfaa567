#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"

namespace karvoth::testing {
namespace {

constexpr float kDt = 1.0f / 60.0f;

class NavigationFixture : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "nav", .dataDir = "", .inMemorySettings = true}};
    NavigationSystem& nav = Navigation(engine);

    GameObject* Box(std::string name, Vector3 pos, Vector3 size) {
        GameObject* o = engine.CreateGameObject(std::move(name));
        o->transform().SetPosition(pos);
        o->AddComponent<BoxCollider>()->SetSize(size);
        return o;
    }
    void Floor() { Box("Floor", {0, -0.5f, 0}, {20, 1, 20}); }
    // A wall along z = 0 from x = -10 to x = 6; the way round is at x > 6.
    void WallWithWayRound() { Box("Wall", {-2, 1.5f, 0}, {16, 3, 0.4f}); }
    // A wall along z = 0 over the whole floor with a 1.6 wide doorway at x = 0
    // holding a door; returns the door.
    GameObject* WallWithDoor() {
        Box("WallLeft", {-5.4f, 1.5f, 0}, {9.2f, 3, 0.4f});
        Box("WallRight", {5.4f, 1.5f, 0}, {9.2f, 3, 0.4f});
        GameObject* door = Box("Door", {0, 1.2f, 0}, {1.6f, 2.4f, 0.1f});
        door->AddComponent<NavMeshObstacle>();
        return door;
    }
    NavMeshAgent* Agent(Vector3 at, float speed = 3.0f) {
        GameObject* o = engine.CreateGameObject("Monster");
        o->SetTag("Monsters");
        o->transform().SetPosition(at);
        o->AddComponent<BoxCollider>()->SetSize({0.8f, 2, 0.8f});  // not baked into the mesh
        auto* a = o->AddComponent<NavMeshAgent>();
        a->maxSpeed = speed;
        return a;
    }
    static float Flat(Vector3 a, Vector3 b) { return Vector3{a.x - b.x, 0, a.z - b.z}.magnitude(); }
};

TEST_F(NavigationFixture, AgentWalksAroundAWallNeverFasterThanItsMaximumSpeed) {
    Floor();
    WallWithWayRound();
    ASSERT_TRUE(nav.BuildFromScene());
    EXPECT_GT(nav.polygonCount(), 0);
    NavMeshAgent* a = Agent({0, 0, -5}, 3.0f);
    Vector3 goal{0, 0, 5};
    a->SetDestination(goal);

    Vector3 last = a->transform().position();
    float travelled = 0.0f, fastest = 0.0f;
    bool wentRound = false;
    for (int i = 0; i < 60 * 15 && Flat(a->transform().position(), goal) > 0.05f; ++i) {
        engine.Step(kDt);
        Vector3 p = a->transform().position();
        float step = Vector3::Distance(p, last);
        fastest = std::max(fastest, step / kDt);
        travelled += step;
        // It never passes through the wall.
        if ((last.z < 0) != (p.z < 0)) {
            EXPECT_GT(p.x, 6.0f);
            wentRound = true;
        }
        last = p;
    }
    EXPECT_LT(Flat(a->transform().position(), goal), 0.05f);
    EXPECT_TRUE(wentRound);
    EXPECT_LE(fastest, 3.0f + 1e-3f);
    EXPECT_GT(fastest, 2.9f);
    EXPECT_GT(travelled, 2.0f * std::sqrt(6.4f * 6.4f + 25.0f) - 0.5f);  // the way round, not 10
    EXPECT_TRUE(a->reachedEndOfPath());
}

TEST_F(NavigationFixture, DoorwayIsClosedWhileTheDoorColliderIsEnabled) {
    Floor();
    GameObject* door = WallWithDoor();
    ASSERT_TRUE(nav.BuildFromScene());
    std::vector<Vector3> path;
    bool complete = true;
    ASSERT_TRUE(nav.FindPath({0, 0, -5}, {0, 0, 5}, path, true, &complete));
    EXPECT_FALSE(complete);
    EXPECT_LT(path.back().z, 0.0f);  // as near as it gets, on this side

    door->GetComponent<BoxCollider>()->SetEnabled(false);  // the door opens
    engine.Step(kDt);
    ASSERT_TRUE(nav.FindPath({0, 0, -5}, {0, 0, 5}, path, true, &complete));
    EXPECT_TRUE(complete);
    EXPECT_NEAR(path.back().z, 5.0f, 0.2f);

    NavMeshAgent* a = Agent({-3, 0, -5});
    a->SetDestination({3, 0, 5});
    bool throughDoor = false;
    Vector3 last = a->transform().position();
    for (int i = 0; i < 60 * 10; ++i) {
        engine.Step(kDt);
        Vector3 p = a->transform().position();
        if ((last.z < 0) != (p.z < 0)) throughDoor = std::fabs(p.x) < 0.8f;
        last = p;
    }
    EXPECT_TRUE(throughDoor);
    EXPECT_LT(Flat(a->transform().position(), {3, 0, 5}), 0.1f);

    // Closed again: the way is shut.
    door->GetComponent<BoxCollider>()->SetEnabled(true);
    engine.Step(kDt);
    ASSERT_TRUE(nav.FindPath({0, 0, -5}, {0, 0, 5}, path, true, &complete));
    EXPECT_FALSE(complete);
}

TEST_F(NavigationFixture, ATurnedDoorInAWallAlongZClosesItsDoorwayToo) {
    Floor();
    Box("WallNear", {0, 1.5f, -5.4f}, {0.4f, 3, 9.2f});
    Box("WallFar", {0, 1.5f, 5.4f}, {0.4f, 3, 9.2f});
    GameObject* door = Box("Door", {0, 1.2f, 0}, {1.6f, 2.4f, 0.1f});
    door->transform().SetEulerAngles({0, 90, 0});
    door->AddComponent<NavMeshObstacle>();
    ASSERT_TRUE(nav.BuildFromScene());
    std::vector<Vector3> path;
    bool complete = true;
    ASSERT_TRUE(nav.FindPath({-5, 0, 0}, {5, 0, 0}, path, true, &complete));
    EXPECT_FALSE(complete);
    door->SetActive(false);  // a door removed from the level leaves the way open
    engine.Step(kDt);
    ASSERT_TRUE(nav.FindPath({-5, 0, 0}, {5, 0, 0}, path, true, &complete));
    EXPECT_TRUE(complete);
    // The doorway is no wider than the door: the walls beside it still block,
    // so a diagonal way bends to cross the wall line within the doorway.
    const Vector3 from{-5, 0, -3};
    ASSERT_TRUE(nav.FindPath(from, {5, 0, -3}, path, true, &complete));
    EXPECT_TRUE(complete);
    ASSERT_GE(path.size(), 2u) << "a straight line would pass through the wall";
    bool crossed = false;
    Vector3 a = from;
    for (Vector3 b : path) {
        if ((a.x < 0) != (b.x < 0)) {
            float z = a.z + (b.z - a.z) * (0 - a.x) / (b.x - a.x);
            EXPECT_LT(std::fabs(z), 0.8f);
            crossed = true;
        }
        a = b;
    }
    EXPECT_TRUE(crossed);
}

TEST_F(NavigationFixture, MayMoveFalseKeepsTheObjectInPlaceWhilePlanning) {
    Floor();
    WallWithWayRound();
    ASSERT_TRUE(nav.BuildFromScene());
    NavMeshAgent* a = Agent({0, 0, -5});
    a->canMove = false;
    a->repathRate = 0.25f;
    a->SetDestination({0, 0, 5});
    Vector3 start = a->transform().position();
    engine.RunFor(1.0f, kDt);
    EXPECT_EQ(a->transform().position(), start);
    EXPECT_TRUE(a->hasPath());
    EXPECT_GE(a->searchCount(), 4);
    Vector3 next;
    Quaternion rot;
    a->MovementUpdate(kDt, next, rot);
    EXPECT_EQ(next, start);
    a->canMove = true;
    engine.RunFor(0.5f, kDt);
    EXPECT_GT(Vector3::Distance(a->transform().position(), start), 1.0f);
}

TEST_F(NavigationFixture, MovementUpdateReportsThisFramesPlaceWithoutMoving) {
    Floor();
    WallWithWayRound();
    ASSERT_TRUE(nav.BuildFromScene());
    NavMeshAgent* a = Agent({0, 0, -5}, 2.0f);
    a->repathRate = 100.0f;
    a->SetDestination({0, 0, 5});
    engine.Step(kDt);  // first search
    for (int i = 0; i < 30; ++i) {
        Vector3 before = a->transform().position();
        Vector3 next;
        Quaternion rot;
        a->MovementUpdate(kDt, next, rot);
        EXPECT_EQ(a->transform().position(), before);
        EXPECT_NEAR(Vector3::Distance(before, next), 2.0f * kDt, 1e-4);
        // The rotation faces the way of travel, turned at most rotationSpeed * dt.
        EXPECT_LE(Quaternion::Angle(a->transform().rotation(), rot),
                  a->rotationSpeed * kDt + 0.01f);
        engine.Step(kDt);
        EXPECT_LT(Vector3::Distance(a->transform().position(), next), 1e-4f);
    }
}

TEST_F(NavigationFixture, BeforeSearchCallbacksRunJustBeforeEverySearch) {
    Floor();
    WallWithWayRound();
    ASSERT_TRUE(nav.BuildFromScene());
    NavMeshAgent* a = Agent({0, 0, -5});
    a->repathRate = 0.5f;
    std::vector<int> calls;
    int searchesSeen = -1;
    a->onSearchPath.push_back([&] {
        calls.push_back(1);
        searchesSeen = a->searchCount();
        // What the owner sets here is what this search plans to.
        a->SetDestination({8, 0, -8});
    });
    a->onSearchPath.push_back([&] { calls.push_back(2); });
    engine.RunFor(2.0f, kDt);
    // The first search at once, then one every half second.
    ASSERT_GE(calls.size(), 8u);
    ASSERT_LE(calls.size(), 10u);
    for (size_t i = 0; i < calls.size(); ++i) EXPECT_EQ(calls[i], i % 2 == 0 ? 1 : 2);
    EXPECT_EQ(static_cast<size_t>(a->searchCount()), calls.size() / 2);
    EXPECT_EQ(searchesSeen, a->searchCount() - 1);  // called before the count went up
    ASSERT_TRUE(a->hasPath() || a->reachedEndOfPath());
    EXPECT_LT(Flat(a->transform().position(), {8, 0, -8}), Flat({0, 0, -5}, {8, 0, -8}));
    // An explicit search calls them too.
    calls.clear();
    a->SearchPath();
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
}

TEST_F(NavigationFixture, TheThreePartsSwitchSeparately) {
    Floor();
    WallWithWayRound();
    ASSERT_TRUE(nav.BuildFromScene());
    NavMeshAgent* a = Agent({0, 0, -5});
    a->SetDestination({0, 0, 5});
    int callbacks = 0;
    a->onSearchPath.push_back([&] { ++callbacks; });

    // Agent off: no search, no movement.
    a->SetEnabled(false);
    engine.RunFor(1.0f, kDt);
    EXPECT_EQ(callbacks, 0);
    EXPECT_EQ(a->transform().position(), (Vector3{0, 0, -5}));

    // Search off: nothing planned, so nothing to follow.
    a->SetEnabled(true);
    a->SetSearchEnabled(false);
    engine.RunFor(1.0f, kDt);
    EXPECT_EQ(callbacks, 0);
    EXPECT_FALSE(a->hasPath());

    // Search on: it plans and walks; search off again: it follows the old path.
    a->SetSearchEnabled(true);
    engine.Step(kDt);
    EXPECT_EQ(callbacks, 1);
    a->SetSearchEnabled(false);
    a->SetDestination({-8, 0, -8});  // not planned any more
    engine.RunFor(2.0f, kDt);
    EXPECT_EQ(callbacks, 1);
    EXPECT_GT(a->transform().position().x, 1.0f);  // still heading round the wall's end

    // Smoothing off: the path runs through the polygons' edge middles, so it
    // is at least as long as the pulled-tight path and has more corners.
    std::vector<Vector3> smooth, rough;
    ASSERT_TRUE(nav.FindPath({-8, 0, -5}, {-8, 0, 5}, smooth, true));
    ASSERT_TRUE(nav.FindPath({-8, 0, -5}, {-8, 0, 5}, rough, false));
    auto length = [](Vector3 from, const std::vector<Vector3>& pts) {
        float d = 0;
        for (Vector3 p : pts) {
            d += Vector3::Distance(from, p);
            from = p;
        }
        return d;
    };
    EXPECT_GT(rough.size(), smooth.size());
    EXPECT_GE(length({-8, 0, -5}, rough), length({-8, 0, -5}, smooth) - 1e-3f);
    a->SetSmoothingEnabled(false);
    a->SetSearchEnabled(true);
    a->Teleport({-8, 0, -5});
    a->SetDestination({-8, 0, 5});
    ASSERT_TRUE(a->SearchPath());
    EXPECT_EQ(a->path().size(), rough.size());
}

TEST_F(NavigationFixture, BuildsOnlyFromLevelGeometry) {
    // Nothing to build from.
    EXPECT_FALSE(nav.BuildFromScene());
    EXPECT_FALSE(nav.hasNavMesh());
    NavMeshAgent* a = Agent({0, 0, 0});
    a->SetDestination({3, 0, 3});
    engine.RunFor(0.5f, kDt);  // no mesh: stands, no crash
    EXPECT_EQ(a->transform().position(), (Vector3{0, 0, 0}));

    // A crate with a rigid body does not block the mesh; a static one does.
    Floor();
    GameObject* crate = Box("Crate", {0, 0.5f, 3}, {2, 1, 2});
    crate->AddComponent<Rigidbody>();
    Box("Pillar", {0, 1.5f, -3}, {2, 3, 2});
    ASSERT_TRUE(nav.BuildFromScene());
    Vector3 on;
    EXPECT_TRUE(nav.SamplePosition({0, 0, 3}, on, {0.1f, 0.5f, 0.1f}));
    EXPECT_FALSE(nav.SamplePosition({0, 0, -3}, on, {0.1f, 0.5f, 0.1f})) << on;
    // The agent's own collider did not punch a hole where it stands.
    EXPECT_TRUE(nav.SamplePosition({0, 0, 0}, on, {0.1f, 0.5f, 0.1f}));

    // Triangles given directly, wound either way.
    std::vector<Vector3> v{{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
    ASSERT_TRUE(nav.BuildFromTriangles(v, {0, 1, 2, 0, 2, 3}));
    EXPECT_TRUE(nav.SamplePosition({5, 0, 5}, on));
    ASSERT_TRUE(nav.BuildFromTriangles(v, {0, 2, 1, 0, 3, 2}));
    EXPECT_TRUE(nav.SamplePosition({5, 0, 5}, on));
    EXPECT_FALSE(nav.BuildFromTriangles(v, {0, 1, 7}));  // bad indices dropped: nothing left
    EXPECT_FALSE(nav.hasNavMesh());
}

}  // namespace
}  // namespace karvoth::testing
