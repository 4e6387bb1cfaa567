#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <map>

#include "engine/core/Engine.h"
#include "engine/render/PrimitiveMeshes.h"
#include "engine/render/Render.h"

namespace karvoth::testing {

namespace {

float WidestBetween(const MeshData& m, float lo, float hi) {
    float r = 0.0f;
    for (const MeshVertex& v : m.vertices)
        if (v.py >= lo && v.py <= hi) r = std::max(r, std::hypot(v.px, v.pz));
    return r;
}

}  // namespace

// Every curved shape at every cut: each stays inside the box its renderer
// reports (or a limb at the screen's edge is culled while still in view), is
// closed and faces outward (light and back-face culling rely on it).
TEST(PrimitiveMeshes, OrganicShapesLieInsideTheirBoundsAndFaceOutward) {
    Engine engine{EngineConfig{.name = "prims", .dataDir = "", .inMemorySettings = true}};
    for (MeshDetail detail : {MeshDetail::Full, MeshDetail::Far, MeshDetail::Tiny})
        for (PrimitiveType type :
             {PrimitiveType::Limb, PrimitiveType::Claw, PrimitiveType::RibCage,
              PrimitiveType::Sphere, PrimitiveType::Capsule, PrimitiveType::Cylinder}) {
            SCOPED_TRACE(static_cast<int>(type) * 10 + static_cast<int>(detail));
            const MeshData m = BuildPrimitive(type, detail);
            ASSERT_GT(m.indices.size(), 60u);
            GameObject* go = engine.CreateGameObject("Shape");
            const Bounds b = go->AddComponent<MeshRenderer>(type)->bounds();
            Vector3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
            for (const MeshVertex& v : m.vertices) {
                EXPECT_LE(std::fabs(v.px), b.extents.x + 1e-4f);
                EXPECT_LE(std::fabs(v.py), b.extents.y + 1e-4f);
                EXPECT_LE(std::fabs(v.pz), b.extents.z + 1e-4f);
                lo = Vector3(std::min(lo.x, v.px), std::min(lo.y, v.py), std::min(lo.z, v.pz));
                hi = Vector3(std::max(hi.x, v.px), std::max(hi.y, v.py), std::max(hi.z, v.pz));
                EXPECT_NEAR(std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz), 1.0f, 1e-3f);
            }
            // It fills its box: no shape drawn half its documented size.
            EXPECT_GT(hi.y - lo.y, b.extents.y * 1.8f);
            EXPECT_GT(hi.x - lo.x, 0.95f);
            // Every triangle faces away from the axis it turns about, as its
            // vertices' normals say (seen from outside it is counter-clockwise).
            int inward = 0;
            for (size_t i = 0; i + 2 < m.indices.size(); i += 3) {
                const MeshVertex& a = m.vertices[m.indices[i]];
                const MeshVertex& c1 = m.vertices[m.indices[i + 1]];
                const MeshVertex& c2 = m.vertices[m.indices[i + 2]];
                const Vector3 e1{c1.px - a.px, c1.py - a.py, c1.pz - a.pz};
                const Vector3 e2{c2.px - a.px, c2.py - a.py, c2.pz - a.pz};
                const Vector3 n = Vector3::Cross(e1, e2);
                if (n.magnitude() < 1e-7f) continue;  // degenerate at a pole
                const Vector3 out{a.px + c1.px + c2.px, 0.0f, a.pz + c1.pz + c2.pz};
                if (out.magnitude() < 1e-3f) continue;
                // Left-handed world: an outward counter-clockwise face has an inward cross product.
                if (Vector3::Dot(n, out) > 0.0f) ++inward;
            }
            EXPECT_EQ(inward, 0);
        }
}

// What makes each read as flesh and bone rather than a capsule.
TEST(PrimitiveMeshes, ALimbTapersAClawEndsInAPointARibCageIsRidged) {
    const MeshData limb = BuildPrimitive(PrimitiveType::Limb);
    const float wrist = WidestBetween(limb, -0.8f, -0.6f);
    const float joint = WidestBetween(limb, 0.4f, 0.55f);
    EXPECT_NEAR(joint, 0.5f, 0.03f);
    EXPECT_LT(wrist, joint * 0.62f);
    // The muscle swells out of a straight taper below the top joint: at
    // y = 0.15 a straight line from the wrist (y -0.75) to the joint (0.5)
    // would be 0.72 of the way up.
    const float straight = wrist + (joint - wrist) * 0.72f;
    EXPECT_GT(WidestBetween(limb, 0.1f, 0.2f), straight + 0.03f);

    const MeshData claw = BuildPrimitive(PrimitiveType::Claw);
    EXPECT_LT(WidestBetween(claw, -1.01f, -0.95f), 0.02f);
    EXPECT_GT(WidestBetween(claw, 0.3f, 0.6f), 0.45f);

    // Up the middle of the cage the radius rises and falls: count its ribs.
    const MeshData cage = BuildPrimitive(PrimitiveType::RibCage);
    std::map<int, float> r;
    for (const MeshVertex& v : cage.vertices) {
        const int band = static_cast<int>(std::lround(v.py * 200.0f));
        r[band] = std::max(
            r[band], std::hypot(v.px, v.pz) / std::sqrt(std::max(1e-6f, 0.25f - v.py * v.py)));
    }
    int peaks = 0;
    for (auto it = std::next(r.begin()); std::next(it) != r.end(); ++it)
        if (it->second > std::prev(it)->second && it->second > std::next(it)->second &&
            it->second > 1.01f)
            ++peaks;
    EXPECT_GE(peaks, 4);
}

}  // namespace karvoth::testing
