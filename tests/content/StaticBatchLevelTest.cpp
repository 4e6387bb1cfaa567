#include <gtest/gtest.h>

#include <map>
#include <set>

#include "engine/animation/Animator.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Render.h"
#include "engine/render/StaticBatch.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "support/GameWorld.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// Why a renderer's object may move or change: it, or an object above it,
// animates, is an item, a monster, a hero, a lamp that switches, or a body.
std::string WhyItMayMove(const MeshRenderer& r) {
    for (const Transform* t = &r.transform(); t; t = t->parent()) {
        const GameObject& o = t->gameObject();
        if (o.GetComponent<Animator>()) return "animated " + o.name();
        if (o.GetComponent<ItemsScr>()) return "item " + o.name();
        if (o.GetComponent<MonsterAiScr>()) return "monster " + o.name();
        if (o.GetComponent<NavMeshAgent>()) return "walker " + o.name();
        if (o.GetComponent<HeroScr>()) return "hero " + o.name();
        if (o.GetComponent<CeilLampScr>() || o.GetComponent<CeilLampFakeScr>())
            return "lamp " + o.name();
        if (o.GetComponent<Rigidbody>()) return "body " + o.name();
    }
    return "";
}

class StaticBatchLevel : public ::testing::TestWithParam<const char*> {};

TEST_P(StaticBatchLevel, StructureIsMergedAndWhatMovesIsNever) {
    GameWorld w;
    w.Boot(GetParam());
    Engine& e = w.engine();
    RenderSystem& rs = Rendering(e);
    StaticBatcher batcher;
    // A few seconds of play: monsters walk, lamps flicker, doors may move.
    for (int i = 0; i < 150; ++i) {
        e.Step(kDt);
        batcher.Update(rs.renderers(), rs.renderersVersion());
    }
    EXPECT_EQ(batcher.rejectedCount(), 0u) << "something marked static moved or changed";

    int structure = 0, batched = 0;
    for (MeshRenderer* r : rs.renderers()) {
        const std::string& name = r->gameObject().name();
        const std::string why = WhyItMayMove(*r);
        if (batcher.IsBatched(r)) {
            ++batched;
            EXPECT_EQ(why, "") << name << " is baked into a batch";
        }
        if (name == "WallMesh" || name == "FloorMesh" || name == "CeilingMesh") {
            ++structure;
            EXPECT_TRUE(batcher.IsBatched(r)) << name << " at " << r->transform().position().x
                                              << "," << r->transform().position().z;
        }
        // Doors, items, monsters and lamps are drawn on their own.
        if (!why.empty()) {
            EXPECT_FALSE(batcher.IsBatched(r)) << why;
        }
    }
    EXPECT_GT(structure, 30);

    // Per look, the batches hold the triangles of their parts, no more, no fewer.
    std::map<std::pair<int, bool>, size_t> partTriangles, batchTriangles;
    size_t live = 0;
    for (const StaticBatch& b : batcher.batches()) {
        if (b.sources.empty()) continue;
        ++live;
        auto key = std::make_pair(static_cast<int>(b.key.texture), b.key.castShadows);
        batchTriangles[key] += b.mesh.indices.size() / 3;
        for (const MeshRenderer* r : b.sources) {
            EXPECT_TRUE(SurfaceKey::Of(*r, *r->sharedMaterial()) == b.key);
            partTriangles[key] +=
                BuildPrimitive(r->mesh, StaticBatcher::DetailOf(*r)).indices.size() / 3;
            EXPECT_TRUE(b.bounds.Contains(r->bounds().center));
        }
    }
    EXPECT_EQ(batchTriangles, partTriangles);
    EXPECT_GT(batched, 100);
    EXPECT_LT(live * 2, static_cast<size_t>(batched)) << "merging at least halves the draws";
}

INSTANTIATE_TEST_SUITE_P(Levels, StaticBatchLevel,
                         ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing
