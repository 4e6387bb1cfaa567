/*
 * Checks the 3D physics queries against small scenes whose answers can be worked out by hand. The
 * fixture owns an Engine and keeps a reference to its PhysicsWorld; tests place colliders, mostly
 * through Box and WallAt, and then ask the world for rays, lines, sphere overlaps and masks.
 * Colliders are queried straight after creation, but the tests call SyncTransforms or Step after
 * moving one, and Step after destroying one, before they ask again. gtest builds a new fixture for
 * each test, so no collider carries over.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

namespace karvoth::testing {
namespace {

class PhysicsQueries : public ::testing::Test {
protected:
    // Members are initialised in declaration order, so engine has to stay above world, which is
    // bound from it.
    Engine engine{EngineConfig{.name = "phys", .dataDir = "", .inMemorySettings = true}};
    PhysicsWorld& world = Physics(engine);

    // Layer and position are set before the component is added, so the collider joins an object
    // already in place. Its size can only follow afterwards. The position is also the box's
    // centre, as the collider's own centre is left alone.
    BoxCollider* Box(std::string name, Vector3 pos, Vector3 size, int layer = 0) {
        GameObject* o = engine.CreateGameObject(std::move(name));
        o->SetLayer(layer);
        o->transform().SetPosition(pos);
        auto* b = o->AddComponent<BoxCollider>();
        b->SetSize(size);
        return b;
    }
    // A thin wall across the x axis at `x`.
    BoxCollider* WallAt(std::string name, float x) {
        // With a thickness of 0.2 the near face lies 0.1 before x, so a wall at 4 is met from the
        // origin at 3.9.
        return Box(std::move(name), {x, 0, 0}, {0.2f, 4, 4});
    }
};

TEST_F(PhysicsQueries, RaycastReportsNearestHitWithPointNormalAndDistance) {
    // The farther wall is created first, so a result that followed creation order instead of
    // distance would fail.
    WallAt("WallFar", 8);
    BoxCollider* near = WallAt("WallNear", 4);
    RaycastHit hit;
    // The direction has length 2, yet the distance must come out as 3.9 and not 1.95: it is
    // measured in world units, not in multiples of the direction.
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {2, 0, 0}, hit, 100));
    EXPECT_EQ(hit.collider, near);
    EXPECT_EQ(hit.gameObject()->name(), "WallNear");
    EXPECT_NEAR(hit.distance, 3.9f, 1e-3);
    EXPECT_NEAR(hit.point.x, 3.9f, 1e-3);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-3);
    // Too short to reach it.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 3.8f));
    // Zero direction and non-positive length hit nothing.
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {0, 0, 0}, hit, 100));
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 0));
}

TEST_F(PhysicsQueries, RaycastAllCollectsEveryColliderOnceNearestFirst) {
    WallAt("Wall B", 6);
    WallAt("Wall A", 3);
    WallAt("Door Wall", 9);  // both words: counted once
    Box("Crate", {12, 0, 0}, {1, 1, 1});
    // A length of 10 leaves out the crate, whose near face is at 11.5. The longer ray at the end
    // of the test reaches it as the fourth hit.
    auto hits = world.RaycastAll({0, 0, 0}, {1, 0, 0}, 10);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_EQ(hits[0].gameObject()->name(), "Wall A");
    EXPECT_EQ(hits[1].gameObject()->name(), "Wall B");
    EXPECT_EQ(hits[2].gameObject()->name(), "Door Wall");
    int walls = 0;
    for (const auto& h : hits) {
        const std::string& n = h.gameObject()->name();
        if (n.find("Wall") != std::string::npos || n.find("Door") != std::string::npos) ++walls;
    }
    EXPECT_EQ(walls, 3);
    EXPECT_LT(hits[0].distance, hits[1].distance);
    EXPECT_EQ(world.RaycastAll({0, 0, 0}, {1, 0, 0}, 20).size(), 4u);
}

TEST_F(PhysicsQueries, RaycastAllReportsAMeshColliderOnceThoughItCrossesItTwice) {
    GameObject* o = engine.CreateGameObject("WallMesh");
    auto* g = o->AddComponent<StaticGeometry>();
    // Two parallel quads of the same collider.
    g->SetTriangles({{2, -1, -1},
                     {2, 1, -1},
                     {2, 1, 1},
                     {2, -1, 1},
                     {5, -1, -1},
                     {5, 1, -1},
                     {5, 1, 1},
                     {5, -1, 1}},
                    {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7});
    // The ray passes through the middle of each quad, on the diagonal its two triangles share (0-2
    // and 4-6). However many triangles it touches, one hit must remain, at the nearer crossing: 2,
    // not 5.
    auto hits = world.RaycastAll({0, 0, 0}, {1, 0, 0}, 10);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_NEAR(hits[0].distance, 2.0f, 1e-3);
}

struct InsideCase {
    const char* what;
    int shape;  // 0 box, 1 sphere, 2 capsule, 3 controller
};

// PhysicsQueries already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class RayFromInside : public PhysicsQueries, public ::testing::WithParamInterface<InsideCase> {};

TEST_P(RayFromInside, IgnoresTheColliderThatContainsTheStart) {
    GameObject* self = engine.CreateGameObject("Monster");
    self->transform().SetPosition({0, 1, 0});
    switch (GetParam().shape) {
        case 0:
            self->AddComponent<BoxCollider>()->SetSize({1, 2, 1});
            break;
        case 1:
            self->AddComponent<SphereCollider>()->SetRadius(0.8f);
            break;
        case 2:
            self->AddComponent<CapsuleCollider>();
            break;
        default:
            self->AddComponent<CharacterController>();
            break;
    }
    // The near face is at x 4.5, well within the 17 units cast from the monster's centre.
    Box("Hero", {5, 1, 0}, {1, 2, 1});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 1, 0}, {1, 0, 0}, hit, 17));
    EXPECT_EQ(hit.gameObject()->name(), "Hero");
    auto all = world.RaycastAll({0, 1, 0}, {1, 0, 0}, 17);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].gameObject()->name(), "Hero");
    // From outside, the same collider is hit.
    ASSERT_TRUE(world.Raycast({-5, 1, 0}, {1, 0, 0}, hit, 17));
    // The Hero is also in reach from here, 9.5 units away, so this shows that the monster's
    // collider blocks normally once the start is outside it.
    EXPECT_EQ(hit.gameObject(), self);
}

// The last argument turns each case's text into the suffix of its test name, so the texts must be
// unique and hold only characters gtest allows in names.
INSTANTIATE_TEST_SUITE_P(Shapes, RayFromInside,
                         ::testing::Values(InsideCase{"box", 0}, InsideCase{"sphere", 1},
                                           InsideCase{"capsule", 2}, InsideCase{"controller", 3}),
                         [](const auto& p) { return std::string(p.param.what); });

// Four walls stand one behind another and differ in layer or trigger flag, so each query filters
// out the nearer ones and has to land on a particular wall behind them.
TEST_F(PhysicsQueries, MasksTriggersAndDisabledCollidersFilterQueries) {
    BoxCollider* onLayer8 = WallAt("Glass", 2);
    // The layer changes after the collider was added and no step follows, so queries have to see
    // the new layer at once.
    onLayer8->gameObject().SetLayer(8);
    BoxCollider* trigger = WallAt("Zone", 4);
    trigger->SetIsTrigger(true);
    BoxCollider* ignored = WallAt("Ghost", 5);
    ignored->gameObject().SetLayer(LayerMask::IgnoreRaycast);
    BoxCollider* wall = WallAt("Wall", 6);
    RaycastHit hit;

    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit));
    EXPECT_EQ(hit.collider, onLayer8);
    // Only layer 8 is masked out here. Triggers are reported unless the caller asks otherwise, so
    // the Zone at 4 stops the ray before it gets to the Ghost at 5.
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, ~LayerMask::Of(8)));
    EXPECT_EQ(hit.collider, trigger);
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100,
                              LayerMask::DefaultRaycastLayers & ~LayerMask::Of(8),
                              QueryTriggers::Ignore));
    EXPECT_EQ(hit.collider, wall);  // the Ignore Raycast layer is not in the default mask
    // Naming the layer in the mask reaches the Ghost; it is left out only by default.
    ASSERT_TRUE(
        world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of(LayerMask::IgnoreRaycast)));
    EXPECT_EQ(hit.collider, ignored);

    // An opened door: its collider disabled, then enabled again.
    wall->SetEnabled(false);
    EXPECT_FALSE(
        world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of(0), QueryTriggers::Ignore));
    wall->SetEnabled(true);
    EXPECT_TRUE(
        world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of(0), QueryTriggers::Ignore));
    wall->gameObject().SetActive(false);
    EXPECT_FALSE(
        world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 100, LayerMask::Of(0), QueryTriggers::Ignore));
}

TEST_F(PhysicsQueries, LinecastStopsAtItsEnd) {
    BoxCollider* w = WallAt("Wall", 5);
    RaycastHit hit;
    // The wall's near face is at 4.9, so a line ending at 4.5 falls short and one ending at 6 goes
    // right through.
    EXPECT_FALSE(world.Linecast({0, 0, 0}, {4.5f, 0, 0}, &hit));
    ASSERT_TRUE(world.Linecast({0, 0, 0}, {6, 0, 0}, &hit));
    EXPECT_EQ(hit.collider, w);
    // The hit argument may be left out. Seen from the other side the line enters at 5.1, and in
    // the next check a line of zero length hits nothing.
    EXPECT_TRUE(world.Linecast({6, 0, 0}, {0, 0, 0}));
    EXPECT_FALSE(world.Linecast({1, 0, 0}, {1, 0, 0}));
}

TEST_F(PhysicsQueries, SphereOverlapHonoursTheMask) {
    // The floor's top is at y 0: centre -0.5 plus half its height of 1.
    Box("Floor", {0, -0.5f, 0}, {10, 1, 10}, 9);
    BoxCollider* crate = Box("Crate", {1, 0.5f, 0}, {1, 1, 1}, 0);
    BoxCollider* far = Box("Far", {6, 0.5f, 0}, {1, 1, 1}, 0);

    // The sphere reaches down to y -0.2, into the floor, but only out to x 0.3, short of the
    // crate. The same sphere therefore gives opposite answers for the two masks.
    EXPECT_TRUE(world.CheckSphere({0, 0.1f, 0}, 0.3f, LayerMask::Of(9)));
    EXPECT_FALSE(world.CheckSphere({0, 0.1f, 0}, 0.3f, LayerMask::Of(0)));
    EXPECT_FALSE(world.CheckSphere({0, 0.5f, 0}, 0.3f, LayerMask::Of(9)));  // 0.2 above the floor
    EXPECT_FALSE(world.CheckSphere({0, 0.5f, 0}, 0.3f, LayerMask::Of(0)));  // crate starts at x 0.5

    // This sphere touches both the floor and the crate's side, while Far begins at x 5.5. The
    // checks by index also need the floor, created first, to be listed first.
    auto all = world.OverlapSphere({0.5f, 0.2f, 0}, 0.6f);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name(), "Floor");
    EXPECT_EQ(all[1], crate);
    auto only0 = world.OverlapSphere({0.5f, 0.2f, 0}, 0.6f, LayerMask::Of(0));
    ASSERT_EQ(only0.size(), 1u);
    EXPECT_EQ(only0[0], crate);
    // A sphere wholly inside a box overlaps it.
    EXPECT_EQ(world.OverlapSphere({6, 0.5f, 0}, 0.1f, LayerMask::Of(0)),
              std::vector<Collider*>{far});
}

TEST_F(PhysicsQueries, CollidersFollowTheirMovingObjects) {
    BoxCollider* door = WallAt("Door", 3);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 10));
    // Swing the door open about a hinge at its side: it no longer blocks.
    door->transform().SetPosition({3, 0, 2.1f});
    // Turned by 90 degrees, the 4 unit width runs along x and the 0.2 thickness along z, so the
    // door covers z 2.0 to 2.2. Without the move it would still lie across the ray at z 0.
    door->transform().SetEulerAngles({0, 90, 0});
    world.SyncTransforms();
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 10));
    // Moves are also picked up at the next frame without an explicit sync.
    door->transform().SetPosition({3, 0, 0});
    door->transform().SetEulerAngles({0, 0, 0});
    engine.Step(1.0f / 60.0f);
    EXPECT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 10));
    // Changing the size after creation takes effect too.
    door->SetSize({0.2f, 4, 0.5f});
    // At full width the door reached z 2 and would have stopped this ray at z 1; now it ends at
    // 0.25.
    EXPECT_FALSE(world.Raycast({0, 0, 1}, {1, 0, 0}, hit, 10));
}

TEST_F(PhysicsQueries, BoxBoundsAreWorldCentreAndHalfExtents) {
    GameObject* parent = engine.CreateGameObject("Monster");
    parent->transform().SetPosition({10, 0, 5});
    parent->transform().SetLocalScale({2, 2, 2});
    GameObject* child = engine.CreateGameObject("Body", &parent->transform());
    child->transform().SetLocalPosition({0, 1, 0});
    child->transform().SetLocalEulerAngles({0, 90, 0});
    auto* box = child->AddComponent<BoxCollider>();
    // Doubled by the parent's scale the size is 2, 4, 6, so the half extents are 1, 2, 3 before
    // the turn swaps x and z.
    box->SetSize({1, 2, 3});
    box->SetCenter({0, 0.5f, 0});
    Bounds b = box->bounds();
    EXPECT_NEAR(b.center.x, 10, 1e-4);
    EXPECT_NEAR(b.center.y, 3, 1e-4);  // (1 + 0.5) * 2
    EXPECT_NEAR(b.center.z, 5, 1e-4);
    EXPECT_NEAR(b.extents.x, 3, 1e-4);  // turned 90 degrees: z size along x
    EXPECT_NEAR(b.extents.y, 2, 1e-4);
    EXPECT_NEAR(b.extents.z, 1, 1e-4);
    // Its Bullet shape agrees: a ray just inside the bound hits, just outside misses.
    RaycastHit hit;
    // The box covers x 7 to 13, so the two downward rays pass on either side of its edge at 13.
    EXPECT_TRUE(world.Raycast({12.9f, 10, 5}, {0, -1, 0}, hit, 20));
    EXPECT_FALSE(world.Raycast({13.1f, 10, 5}, {0, -1, 0}, hit, 20));
}

TEST_F(PhysicsQueries, StaticGeometryBoxesAndLayerNames) {
    GameObject* level = engine.CreateGameObject("Level");
    level->transform().SetPosition({0, 0, 100});
    auto* g = level->AddComponent<StaticGeometry>();
    // Boxes are given by centre and size in the object's own space, so this floor lies around z
    // 100 in the world with its top at y 0.
    g->AddBox({0, -0.5f, 0}, {20, 1, 20});
    g->AddBox({5, 1.5f, 0}, {0.2f, 3, 20});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 5, 100}, {0, -1, 0}, hit, 10));
    EXPECT_NEAR(hit.point.y, 0.0f, 1e-3);
    // At height 1 the ray clears the floor and meets the second box at 5 - 0.1 = 4.9. Both boxes
    // belong to one collider, which is what the hit names.
    ASSERT_TRUE(world.Raycast({0, 1, 100}, {1, 0, 0}, hit, 10));
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3);
    EXPECT_EQ(hit.collider, g);

    EXPECT_EQ(world.NameToLayer("Ignore Raycast"), 2);
    world.SetLayerName(9, "Ground");
    // An unknown name adds nothing to the mask instead of spoiling it, so layers 0 and 9 remain.
    EXPECT_EQ(world.GetMask({"Ground", "Default", "Nope"}), LayerMask::Of({0, 9}));
    EXPECT_EQ(world.NameToLayer("Nope"), -1);
    world.SetLayerName(40, "Bad");  // logged and ignored
    EXPECT_EQ(world.NameToLayer("Bad"), -1);
}

TEST_F(PhysicsQueries, DestroyedCollidersLeaveTheWorld) {
    BoxCollider* w = WallAt("Wall", 3);
    EXPECT_EQ(world.colliderCount(), 1u);
    engine.Destroy(&w->gameObject());
    // The removal is checked only after a step has carried out the destruction; w must not be used
    // from here on.
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(world.colliderCount(), 0u);
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, 10));
}

}  // namespace
}  // namespace karvoth::testing
