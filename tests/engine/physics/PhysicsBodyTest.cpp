/*
 * Runs the physics world through a real engine: character controllers, rigid bodies, rays and
 * jointed ragdolls. Controllers move at once when Move() is called, while rigid bodies move only
 * as the engine steps. Tests therefore either loop over Move() or run the engine for a time, then
 * compare transforms with positions worked out from the box sizes. Most bounds leave room for
 * contact offsets and step size.
 */
#include <gtest/gtest.h>

#include <vector>

#include "engine/core/Engine.h"
#include "engine/physics/Physics.h"

namespace karvoth::testing {
namespace {

constexpr float kDt = 1.0f / 50.0f;

class PhysicsBodies : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "bodies", .dataDir = "", .inMemorySettings = true}};
    // Initialised from engine, so it has to be declared after it.
    PhysicsWorld& world = Physics(engine);

    BoxCollider* Box(std::string name, Vector3 pos, Vector3 size) {
        GameObject* o = engine.CreateGameObject(std::move(name));
        o->transform().SetPosition(pos);
        auto* b = o->AddComponent<BoxCollider>();
        b->SetSize(size);
        return b;
    }
    void Floor() { Box("Floor", {0, -0.5f, 0}, {40, 1, 40}); }

    // With height 2 and the centre 1 above the origin, the capsule's lowest point is the object's
    // own position. Tests can therefore read position().y as the height of the feet.
    CharacterController* Hero(Vector3 feet) {
        GameObject* o = engine.CreateGameObject("Hero");
        o->SetTag("Heroes");
        o->transform().SetPosition(feet);
        auto* cc = o->AddComponent<CharacterController>();
        cc->SetHeight(2.0f);
        cc->SetRadius(0.4f);
        cc->SetCenter({0, 1, 0});
        return cc;
    }
};

TEST_F(PhysicsBodies, ControllerStandsOnTheFloorAndIsGrounded) {
    Floor();
    CharacterController* cc = Hero({0, 0.5f, 0});
    EXPECT_FALSE(cc->isGrounded());
    // The moves ask for 6 units down in total from a height of 0.5, so the controller is pressed
    // against the floor long after it lands. It must neither sink nor lose its grounded state.
    for (int i = 0; i < 60; ++i) cc->Move({0, -0.1f, 0});
    EXPECT_TRUE(cc->isGrounded());
    EXPECT_EQ(cc->collisionFlags() & CollisionBelow, CollisionBelow);
    EXPECT_NEAR(cc->transform().position().y, 0.0f, 0.05f);
    EXPECT_GE(cc->transform().position().y, -0.001f);
    // In the air, no ground.
    cc->Move({0, 3, 0});
    cc->Move({0.1f, 0, 0});
    EXPECT_FALSE(cc->isGrounded());
}

TEST_F(PhysicsBodies, ControllerSlidesAlongAWall) {
    Floor();
    Box("Wall", {0, 2, 3}, {20, 4, 0.2f});  // face at z = 2.9
    CharacterController* cc = Hero({0, 0, 0});
    // Walk diagonally into the wall for a while.
    for (int i = 0; i < 100; ++i) {
        // 100 moves ask for 5 units along x and z alike. The wall stops z at 2.9 - 0.4 = 2.5,
        // while x must keep nearly all of its 5.
        cc->Move({0.05f, 0, 0.05f});
        cc->Move({0, -0.02f, 0});
    }
    Vector3 p = cc->transform().position();
    EXPECT_NEAR(p.z, 2.9f - 0.4f, 0.05f);  // held off by its radius
    EXPECT_LE(p.z, 2.5f + 1e-3f);
    EXPECT_GT(p.x, 4.9f);  // kept sliding along x, nearly the whole x motion
    EXPECT_NEAR(p.y, 0.0f, 0.05f);
    EXPECT_TRUE(cc->Move({0, 0, 0.1f}) & CollisionSides);
}

TEST_F(PhysicsBodies, ControllerClimbsStepsButNotWalls) {
    Floor();
    Box("Step", {2, 0.1f, 0}, {1, 0.2f, 4});  // 0.2 high, below stepOffset 0.3
    Box("Block", {-2, 0.5f, 0}, {1, 1, 4});   // 1.0 high
    CharacterController* cc = Hero({0, 0, 0});
    // 40 moves of 0.05 end at x = 2, the middle of the step, whose top is at 0.2. The small
    // downward move after each one keeps the controller on the ground.
    for (int i = 0; i < 40; ++i) {
        cc->Move({0.05f, 0, 0});
        cc->Move({0, -0.05f, 0});
    }
    EXPECT_NEAR(cc->transform().position().x, 2.0f, 0.05f);
    EXPECT_NEAR(cc->transform().position().y, 0.2f, 0.05f);

    cc->transform().SetPosition({0, 0, 0});
    // The position was set directly and no engine step runs here, so the world is told to take
    // over the new transform before the next Move().
    world.SyncTransforms();
    for (int i = 0; i < 40; ++i) {
        cc->Move({-0.05f, 0, 0});
        cc->Move({0, -0.05f, 0});
    }
    // The block's near face is at -2 + 0.5 = -1.5, and the radius of 0.4 holds the controller at
    // -1.1.
    EXPECT_NEAR(cc->transform().position().x, -1.5f + 0.4f, 0.05f);
    EXPECT_NEAR(cc->transform().position().y, 0.0f, 0.05f);
}

TEST_F(PhysicsBodies, ControllerIsPushedOutOfAColliderThatAppearsOnIt) {
    Floor();
    CharacterController* cc = Hero({0, 0, 0});
    // The door covers x from 0.2 to 0.4 and the capsule reaches from -0.4 to 0.4, so they overlap
    // before any move is made.
    Box("Door", {0.3f, 1, 0}, {0.2f, 2, 2});  // closes through the capsule
    cc->Move({0, -0.01f, 0});
    float x = cc->transform().position().x;
    // Either side will do as a way out. Clear means beyond -0.19 or 0.79; using 0.39 in place of
    // the radius 0.4 allows 0.01 of remaining overlap.
    EXPECT_TRUE(x < 0.3f - 0.1f - 0.39f || x > 0.3f + 0.1f + 0.39f) << x;
}

TEST_F(PhysicsBodies, RigidBodyFallsOntoTheFloorAndFreezesWhenKinematic) {
    Floor();
    BoxCollider* crate = Box("Crate", {0, 5, 0}, {1, 1, 1});
    auto* rb = crate->gameObject().AddComponent<Rigidbody>();
    rb->SetMass(2);
    engine.RunFor(0.5f, kDt);
    // The bound uses 0.4 s of free fall, about 0.78 units, though 0.5 s have run. The slack covers
    // the way the solver divides time into steps.
    EXPECT_LT(crate->transform().position().y, 5.0f - 0.5f * 9.81f * 0.4f * 0.4f);
    EXPECT_LT(rb->velocity().y, -3.0f);
    engine.RunFor(3.0f, kDt);
    EXPECT_NEAR(crate->transform().position().y, 0.5f, 0.05f);

    // Raised and frozen: it stays in the air.
    rb->SetIsKinematic(true);
    crate->transform().SetPosition({0, 3, 0});
    engine.RunFor(1.0f, kDt);
    EXPECT_NEAR(crate->transform().position().y, 3.0f, 1e-4);
    EXPECT_EQ(rb->velocity(), Vector3::zero());
    // Dynamic again: it falls.
    rb->SetIsKinematic(false);
    engine.RunFor(0.3f, kDt);
    EXPECT_LT(crate->transform().position().y, 2.9f);
}

// The body must find its shape in either order of adding. A body without one would fall on instead
// of resting at 0.5, half the size of the shape, since the floor's top is at 0.
TEST_F(PhysicsBodies, BodyUsesItsColliderWhicheverIsAddedFirst) {
    Floor();
    GameObject* a = engine.CreateGameObject("ColliderFirst");
    a->transform().SetPosition({-2, 3, 0});
    a->AddComponent<BoxCollider>();
    a->AddComponent<Rigidbody>();
    GameObject* b = engine.CreateGameObject("BodyFirst");
    b->transform().SetPosition({2, 3, 0});
    b->AddComponent<Rigidbody>();
    b->AddComponent<SphereCollider>();
    engine.RunFor(2.0f, kDt);
    EXPECT_NEAR(a->transform().position().y, 0.5f, 0.05f);
    EXPECT_NEAR(b->transform().position().y, 0.5f, 0.05f);
    // Without its body the collider stays in the world, following the transform.
    engine.Destroy(b->GetComponent<Rigidbody>());
    engine.Step(kDt);
    b->transform().SetPosition({2, 5, 0});
    engine.RunFor(0.5f, kDt);
    EXPECT_EQ(b->transform().position().y, 5.0f);
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({2, 10, 0}, {0, -1, 0}, hit, 10));
    EXPECT_EQ(hit.gameObject(), b);
    // The sphere's centre is at 5 and its radius is 0.5, so a ray from above meets it at 5.5. This
    // shows that the collider followed the transform after the body was gone.
    EXPECT_NEAR(hit.point.y, 5.5f, 1e-3);
}

TEST_F(PhysicsBodies, VelocityAndGravitySwitch) {
    BoxCollider* b = Box("Ball", {0, 0, 0}, {1, 1, 1});
    auto* rb = b->gameObject().AddComponent<Rigidbody>();
    rb->SetUseGravity(false);
    rb->SetVelocity({2, 0, 0});
    engine.RunFor(1.0f, kDt);
    // 2 units per second for one second; a single step covers 0.04, so the tolerance allows for
    // about one step more or less.
    EXPECT_NEAR(b->transform().position().x, 2.0f, 0.05f);
    EXPECT_NEAR(b->transform().position().y, 0.0f, 1e-4);
}

TEST_F(PhysicsBodies, RaysHitRigidBodiesAndControllers) {
    BoxCollider* b = Box("Limb", {3, 0, 0}, {1, 1, 1});
    b->gameObject().AddComponent<Rigidbody>()->SetUseGravity(false);
    CharacterController* cc = Hero({6, -1, 0});
    RaycastHit hit;
    ASSERT_TRUE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 10));
    EXPECT_EQ(hit.collider, b);
    EXPECT_NE(hit.rigidbody(), nullptr);
    // The second ray starts at x = 4, past the limb's far face at 3.5, so the controller at x = 6
    // is the first thing in its way.
    ASSERT_TRUE(world.Raycast({4, 0, 0}, {1, 0, 0}, hit, 10));
    EXPECT_EQ(hit.collider, cc);
    EXPECT_TRUE(hit.gameObject()->CompareTag("Heroes"));
}

// A small ragdoll: pelvis, chest, head and two legs linked by joints,
// dropped from 3 units onto a floor.
struct Ragdoll {
    GameObject* root;
    std::vector<Rigidbody*> bodies;
};

// The order of bodies is fixed, and tests index into it: 0 hips, 1 spine, 2 head, 3 left leg, 4
// right leg.
Ragdoll MakeRagdoll(Engine& engine, Vector3 at) {
    Ragdoll r;
    r.root = engine.CreateGameObject("HeroDie");
    r.root->transform().SetPosition(at);
    // Limbs nest like a rig's bones: chest under hips, head under chest.
    auto limb = [&](const char* name, Vector3 worldOffset, Vector3 size,
                    GameObject* parent = nullptr) {
        GameObject* o = engine.CreateGameObject(name, &(parent ? parent : r.root)->transform());
        // Placed in world space after parenting, so the offsets are all measured from the
        // ragdoll's root, even for nested limbs.
        o->transform().SetPosition(at + worldOffset);
        o->AddComponent<BoxCollider>()->SetSize(size);
        auto* rb = o->AddComponent<Rigidbody>();
        rb->SetMass(5);
        r.bodies.push_back(rb);
        return o;
    };
    GameObject* pelvis = limb("Hips", {0, 1.0f, 0}, {0.4f, 0.3f, 0.25f});
    GameObject* chest = limb("Spine", {0, 1.45f, 0}, {0.45f, 0.5f, 0.25f}, pelvis);
    GameObject* head = limb("Head", {0, 1.95f, 0}, {0.25f, 0.25f, 0.25f}, chest);
    GameObject* legL = limb("LeftUpLeg", {-0.12f, 0.5f, 0}, {0.15f, 0.6f, 0.15f});
    GameObject* legR = limb("RightUpLeg", {0.12f, 0.5f, 0}, {0.15f, 0.6f, 0.15f});
    // The parent must already have its Rigidbody, which limb() adds. Anchors are in the child's
    // own space and lie on its edge: the spine is 0.5 high, so -0.25 is its bottom.
    auto joint = [&](GameObject* child, GameObject* parent, Vector3 anchor) {
        auto* j = child->AddComponent<CharacterJoint>();
        j->connectedBody = parent->GetComponent<Rigidbody>();
        j->anchor = anchor;
        j->axis = {0, 1, 0};
    };
    joint(chest, pelvis, {0, -0.25f, 0});
    joint(head, chest, {0, -0.125f, 0});
    // One leg hangs on a hinge and the other on a character joint, so both joint types take part
    // in the fall.
    auto* hl = legL->AddComponent<HingeJoint>();
    hl->connectedBody = pelvis->GetComponent<Rigidbody>();
    hl->anchor = {0, 0.3f, 0};
    hl->lowerLimit = -80;
    hl->upperLimit = 80;
    joint(legR, pelvis, {0, 0.3f, 0});
    return r;
}

TEST_F(PhysicsBodies, RagdollFallsCollidesWithTheLevelAndStaysPutOnceKinematic) {
    Floor();
    Ragdoll r = MakeRagdoll(engine, {0, 3, 0});
    std::vector<float> startY;
    for (Rigidbody* rb : r.bodies) startY.push_back(rb->transform().position().y);
    // Every limb's object sits where its body is, nested or not.
    for (int step = 0; step < 100; ++step) {
        // Checked after every step because moving a parent's transform also carries its children
        // along. The spine and head would drift from their bodies if that were not made up for.
        engine.Step(kDt);
        for (Rigidbody* rb : r.bodies)
            ASSERT_LT(Vector3::Distance(rb->transform().position(), rb->position()), 1e-4f)
                << rb->name();
    }
    engine.RunFor(2.0f, kDt);
    for (size_t i = 0; i < r.bodies.size(); ++i) {
        float y = r.bodies[i]->transform().position().y;
        EXPECT_LT(y, startY[i] - 1.0f) << r.bodies[i]->name();  // it fell
        EXPECT_GT(y, 0.0f) << r.bodies[i]->name();              // and lies on the floor
    }
    // The joints hold: the head stays near the chest.
    float neck =
        Vector3::Distance(r.bodies[1]->transform().position(), r.bodies[2]->transform().position());
    // Head and chest start 0.5 apart, so the joint may give by no more than 0.1.
    EXPECT_LT(neck, 0.6f);

    std::vector<Vector3> frozen;
    for (Rigidbody* rb : r.bodies) {
        rb->SetIsKinematic(true);
        frozen.push_back(rb->transform().position());
    }
    // Something falls on the frozen body: it does not move.
    BoxCollider* crate =
        Box("Crate", r.bodies[1]->transform().position() + Vector3{0, 2, 0}, {0.5f, 0.5f, 0.5f});
    // The crate weighs ten times as much as a limb, and the positions are compared exactly, so
    // even a slight push would show.
    crate->gameObject().AddComponent<Rigidbody>()->SetMass(50);
    engine.RunFor(2.0f, kDt);
    for (size_t i = 0; i < r.bodies.size(); ++i)
        EXPECT_EQ(r.bodies[i]->transform().position(), frozen[i]) << r.bodies[i]->name();

    // Removing the body while joints link it tears down cleanly.
    engine.Destroy(r.root);
    engine.RunFor(0.2f, kDt);
    // The floor and the crate are left; destroying the root must have taken all five limb
    // colliders with it, nested ones included.
    EXPECT_EQ(world.colliderCount(), 2u);
}

// No fixture here, because the engine has to be destroyed inside the test, at the end of each
// round. Repeating it three times also shows that a new engine can start after the last one is
// gone.
TEST(PhysicsLifetime, EngineTearsDownWithBodiesJointsAndControllersAlive) {
    for (int round = 0; round < 3; ++round) {
        Engine engine{EngineConfig{.name = "teardown", .dataDir = "", .inMemorySettings = true}};
        Physics(engine);
        GameObject* f = engine.CreateGameObject("Floor");
        f->AddComponent<BoxCollider>()->SetSize({10, 1, 10});
        Ragdoll r = MakeRagdoll(engine, {0, 2, 0});
        engine.CreateGameObject("Hero")->AddComponent<CharacterController>();
        engine.RunFor(0.2f, kDt);
        // Everything is still live in the world when the engine goes away.
        EXPECT_GE(Physics(engine).colliderCount(), 1u + r.bodies.size());
        // The hips start at 2 + 1 = 3, and 0.2 s of free fall is about 0.2 units, so a drop of 0.1
        // proves that the simulation was running.
        EXPECT_LT(r.bodies[0]->transform().position().y, 3.0f - 0.1f) << "the ragdoll falls";
    }
}

}  // namespace
}  // namespace karvoth::testing
