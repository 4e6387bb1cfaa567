// The first-hit ray tests boxes itself (a level is mostly boxes, and long
// sight rays cross many): it must agree with Bullet's general test, which
// RaycastAll still uses, on every ray.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/Random.h"
#include "engine/physics/Physics.h"
#include "engine/math/Quaternion.h"

namespace karvoth::testing {
namespace {

class RayBox : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "raybox", .dataDir = "", .inMemorySettings = true}};
    PhysicsWorld& world = Physics(engine);
};

TEST_F(RayBox, FirstHitsAgreeWithTheGeneralTestOnTurnedScaledAndCompoundShapes) {
    Random rng(11);
    // Turned and scaled boxes, a few offset ones, spheres, capsules, and a
    // floor of static boxes (a compound shape) under them.
    for (int i = 0; i < 40; ++i) {
        GameObject* o = engine.CreateGameObject("Box" + std::to_string(i));
        o->transform().SetPosition(
            {rng.Range(-10.0f, 10.0f), rng.Range(0.0f, 3.0f), rng.Range(-10.0f, 10.0f)});
        o->transform().SetRotation(Quaternion::Euler(
            rng.Range(-180.0f, 180.0f), rng.Range(-180.0f, 180.0f), rng.Range(-180.0f, 180.0f)));
        o->transform().SetLocalScale({rng.Range(0.5f, 2.0f), rng.Range(0.5f, 2.0f), 1.0f});
        auto* b = o->AddComponent<BoxCollider>();
        b->SetSize({rng.Range(0.05f, 2.0f), rng.Range(0.2f, 3.0f), rng.Range(0.2f, 2.0f)});
        if (i % 5 == 0) b->SetCenter({0.3f, -0.2f, 0.1f});
    }
    for (int i = 0; i < 6; ++i) {
        GameObject* o = engine.CreateGameObject("Round" + std::to_string(i));
        o->transform().SetPosition({rng.Range(-8.0f, 8.0f), 1.0f, rng.Range(-8.0f, 8.0f)});
        if (i % 2)
            o->AddComponent<SphereCollider>()->SetRadius(0.6f);
        else
            o->AddComponent<CapsuleCollider>();
    }
    GameObject* floor = engine.CreateGameObject("Floor");
    auto* geo = floor->AddComponent<StaticGeometry>();
    geo->AddBox({0, -0.1f, 0}, {30, 0.2f, 30});
    geo->AddBox({5, 0.2f, 5}, {2, 0.4f, 2});

    // Bullet's general test is only about right: its points lie up to a
    // centimetre off a box, so at a shallow angle its distance can be well
    // short of the true one, and it misses starts a centimetre away. So a box
    // hit is checked against the box itself (on a face, with that face's
    // normal), and the general test only has to agree on whether and what
    // was hit, nearly always.
    auto onFace = [](const RaycastHit& h, const BoxCollider& box, float tol) {
        const Transform& t = box.transform();
        const Vector3 half = Vector3::Scale(box.size(), t.lossyScale()) * 0.5f;
        const Vector3 centre =
            t.position() + t.rotation() * Vector3::Scale(box.center(), t.lossyScale());
        const Vector3 local = Quaternion::Inverse(t.rotation()) * (h.point - centre);
        const Vector3 n = Quaternion::Inverse(t.rotation()) * h.normal;
        int face = -1;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(std::fabs(n[i]) - 1.0f) < 1e-3f) face = i;
        if (face < 0 || std::fabs(local[face] - n[face] * std::fabs(half[face])) > tol) return false;
        for (int i = 0; i < 3; ++i)
            if (std::fabs(local[i]) > std::fabs(half[i]) + tol) return false;
        return true;
    };
    int hits = 0, differ = 0;
    for (int k = 0; k < 2000; ++k) {
        const Vector3 from(rng.Range(-12.0f, 12.0f), rng.Range(-0.5f, 4.0f),
                           rng.Range(-12.0f, 12.0f));
        const Vector3 dir(rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f));
        if (dir.sqrMagnitude() < 1e-4f) continue;
        const float length = rng.Range(1.0f, 30.0f);
        RaycastHit first;
        const bool any = world.Raycast(from, dir, first, length);
        const auto all = world.RaycastAll(from, dir, length);
        if (any) {
            ++hits;
            EXPECT_LE(first.distance, length + 1e-3f);
            if (auto* box = dynamic_cast<BoxCollider*>(first.collider))
                EXPECT_TRUE(onFace(first, *box, 1e-3f)) << "ray " << k;
        }
        const bool same = any == !all.empty() &&
                          (!any || (first.collider == all[0].collider &&
                                    std::fabs(first.distance - all[0].distance) < 0.5f));
        if (!same) {
            ++differ;
            continue;
        }
        if (any && !dynamic_cast<BoxCollider*>(first.collider)) {
            EXPECT_NEAR(first.distance, all[0].distance, 1e-3f) << "ray " << k;
            EXPECT_LT(Vector3::Angle(first.normal, all[0].normal), 2.0f) << "ray " << k;
        }
    }
    EXPECT_LE(differ, 20) << "of 2000 rays, only grazing ones may differ";
    EXPECT_GT(hits, 500) << "enough rays met something";
}

TEST_F(RayBox, AStartInsideOrOnTheSurfaceIsNoHitAndAGrazingRayIsTheGeneralTestsCall) {
    GameObject* o = engine.CreateGameObject("Crate");
    o->AddComponent<BoxCollider>()->SetSize({2, 2, 2});
    RaycastHit hit;
    EXPECT_FALSE(world.Raycast({0, 0, 0}, {1, 0, 0}, hit, 10)) << "from inside";
    EXPECT_FALSE(world.Raycast({1, 0, 0}, {1, 0, 0}, hit, 10)) << "from the face, outward";
    EXPECT_FALSE(world.Raycast({1, 0, 0}, {-1, 0, 0}, hit, 10)) << "from the face, inward";
    ASSERT_TRUE(world.Raycast({-5, 0.5f, 0.5f}, {1, 0, 0}, hit, 10));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(Vector3::Angle(hit.normal, {-1, 0, 0}), 0.0f, 0.1f);
    EXPECT_FALSE(world.Raycast({-5, 0, 0}, {1, 0, 0}, hit, 3.9f)) << "short of it";
}

}  // namespace
}  // namespace karvoth::testing
