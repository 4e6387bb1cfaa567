/*
 * Checks how StaticBatcher merges static renderers of one look and one cell into a single mesh,
 * and how it takes them apart again when something changes. Tests add parts through the fixture,
 * call Update to hand the render model's current list and version to the batcher, then look at its
 * batches. Nothing is checked between a change and the next Update, because that call is where the
 * batcher catches up. ExpectSumOfParts is the common yardstick: it rebuilds a batch from its
 * sources and compares the two.
 */
#include <gtest/gtest.h>

#include <functional>

#include "engine/core/Engine.h"
#include "engine/render/Render.h"
#include "engine/render/StaticBatch.h"

namespace karvoth::testing {

namespace {

// A few boxes of one look; the batcher sees the render model's renderers.
class StaticBatchTest : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "batch", .dataDir = "", .inMemorySettings = true}};
    StaticBatcher batcher{16.0f};

    // Makes one object per part, with position and scale set before the renderer is added. A
    // parent is needed only by tests that move or hide several parts together.
    MeshRenderer* Add(Vector3 pos, Vector3 scale, MaterialPtr m, bool isStatic = true,
                      PrimitiveType t = PrimitiveType::Box, Transform* parent = nullptr) {
        GameObject* go = engine.CreateGameObject("Part", parent);
        go->transform().SetPosition(pos);
        go->transform().SetLocalScale(scale);
        auto* r = go->AddComponent<MeshRenderer>(t, std::move(m));
        // Set after the component exists, which is early enough because the batcher first sees the
        // renderer in the next Update.
        r->isStatic = isStatic;
        return r;
    }
    // Each call makes a new material with equal values. Parts therefore share a batch by the
    // values of their look, and a test can edit one part's material without touching its
    // neighbours.
    static MaterialPtr Concrete() {
        return MakeMaterial("Wall", Color(0.4f, 0.4f, 0.38f), TextureKind::Concrete);
    }
    // The version goes along with the list so that the batcher can tell when renderers have come
    // or gone.
    void Update() {
        RenderSystem& rs = Rendering(engine);
        batcher.Update(rs.renderers(), rs.renderersVersion());
    }
    // Leaves out batches without sources, which batches() may still hold. The pointers lead into
    // the batcher's own storage, so fetch them again after an Update.
    std::vector<const StaticBatch*> Live() const {
        std::vector<const StaticBatch*> out;
        for (const StaticBatch& b : batcher.batches())
            if (!b.sources.empty()) out.push_back(&b);
        return out;
    }
    // Searches the sources of every batch; null means the renderer is drawn on its own.
    const StaticBatch* BatchOf(const MeshRenderer* r) const {
        for (const StaticBatch& b : batcher.batches())
            for (const MeshRenderer* s : b.sources)
                if (s == r) return &b;
        return nullptr;
    }
};

// The merged mesh holds exactly the parts: their triangles and vertices, each
// part's vertices where the part is, and the union of the parts' bounds.
void ExpectSumOfParts(const StaticBatcher& batcher, const StaticBatch& b) {
    MeshData parts;
    Bounds bounds;
    for (size_t i = 0; i < b.sources.size(); ++i) {
        // Appends in the order of sources, the order the merged mesh has to follow too, since
        // indices and vertices are compared one by one below.
        batcher.AppendWorldMesh(*b.sources[i], parts);
        Bounds rb = b.sources[i]->bounds();
        // The first part's box replaces the default one, which would otherwise become part of the
        // union.
        if (i == 0) bounds = rb;
        bounds.Encapsulate(rb.min());
        bounds.Encapsulate(rb.max());
    }
    // Fatal checks, because the loop below indexes both vertex lists by the same i.
    ASSERT_EQ(b.mesh.vertices.size(), parts.vertices.size());
    ASSERT_EQ(b.mesh.indices.size(), parts.indices.size());
    // Equal indices also prove that each part's were shifted by the number of vertices before it.
    EXPECT_EQ(b.mesh.indices, parts.indices);
    for (size_t i = 0; i < parts.vertices.size(); ++i) {
        EXPECT_FLOAT_EQ(b.mesh.vertices[i].px, parts.vertices[i].px);
        EXPECT_FLOAT_EQ(b.mesh.vertices[i].py, parts.vertices[i].py);
        EXPECT_FLOAT_EQ(b.mesh.vertices[i].pz, parts.vertices[i].pz);
    }
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(b.bounds.min()[a], bounds.min()[a], 1e-4f);
        EXPECT_NEAR(b.bounds.max()[a], bounds.max()[a], 1e-4f);
    }
    // The vertices lie in that box, and span it when every part is a box
    // (a round part's box is wider than its facets).
    bool allBoxes = true;
    for (const MeshRenderer* r : b.sources) allBoxes = allBoxes && r->mesh == PrimitiveType::Box;
    // Starts as a box of no size at the first vertex and grows from there. A start at the origin
    // would widen it for parts that lie elsewhere.
    Bounds v{{b.mesh.vertices[0].px, b.mesh.vertices[0].py, b.mesh.vertices[0].pz}, {}};
    for (const MeshVertex& x : b.mesh.vertices) v.Encapsulate({x.px, x.py, x.pz});
    for (int a = 0; a < 3; ++a) {
        EXPECT_GE(v.min()[a], bounds.min()[a] - 1e-4f);
        EXPECT_LE(v.max()[a], bounds.max()[a] + 1e-4f);
        if (allBoxes) {
            EXPECT_NEAR(v.min()[a], bounds.min()[a], 1e-4f);
            EXPECT_NEAR(v.max()[a], bounds.max()[a], 1e-4f);
        }
    }
}

}  // namespace

TEST_F(StaticBatchTest, PartsOfOneLookMergeIntoOneMeshThatIsTheSumOfTheParts) {
    MeshRenderer* a = Add({1, 2, 1}, {2, 4, 0.5f}, Concrete());
    MeshRenderer* b = Add({5, 2, 3}, {0.5f, 4, 6}, Concrete());
    MeshRenderer* c = Add({3, 0.5f, 9}, {1, 1, 1}, Concrete(), true, PrimitiveType::Cylinder);
    // Turned after Add but before the first Update, so this counts as the part's original pose and
    // not as a change.
    c->transform().SetRotation(Quaternion::Euler(0, 30, 90));
    Update();
    auto live = Live();
    ASSERT_EQ(live.size(), 1u) << "three materials of the same values share a batch";
    EXPECT_EQ(live[0]->sources.size(), 3u);
    for (MeshRenderer* r : {a, b, c}) EXPECT_TRUE(batcher.IsBatched(r));
    const size_t boxVerts = BuildPrimitive(PrimitiveType::Box).vertices.size();
    const size_t cylVerts = BuildPrimitive(PrimitiveType::Cylinder).vertices.size();
    // The cylinder is a full unit across and so keeps its full cut, the one BuildPrimitive gives
    // by default.
    EXPECT_EQ(live[0]->mesh.vertices.size(), 2 * boxVerts + cylVerts);
    ExpectSumOfParts(batcher, *live[0]);
    // The box part's corners: the box at (1,2,1) sized 2 x 4 x 0.5.
    const MeshVertex& v0 = live[0]->mesh.vertices[0];
    // The absolute value accepts any corner: x is 0 or 2, y is 0 or 4, z is 0.75 or 1.25. A mesh
    // left in local space would miss these.
    EXPECT_NEAR(std::fabs(v0.px - 1.0f), 1.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v0.py - 2.0f), 2.0f, 1e-5f);
    EXPECT_NEAR(std::fabs(v0.pz - 1.0f), 0.25f, 1e-5f);
}

// A pipe a fifth of a unit across is merged with the far cut, a column a
// unit across with every facet; boxes are boxes either way.
TEST_F(StaticBatchTest, ThinRoundPiecesMergeWithTheFarCut) {
    MeshRenderer* pipe = Add({1, 3, 1}, {0.2f, 2, 0.2f}, Concrete(), true, PrimitiveType::Cylinder);
    MeshRenderer* column = Add({4, 2, 1}, {1, 2, 1}, Concrete(), true, PrimitiveType::Cylinder);
    Add({1, 3, 2}, {0.05f, 0.3f, 0.05f}, Concrete());  // a strap
    Update();
    auto live = Live();
    ASSERT_EQ(live.size(), 1u);
    EXPECT_EQ(StaticBatcher::DetailOf(*pipe), MeshDetail::Far);
    EXPECT_EQ(StaticBatcher::DetailOf(*column), MeshDetail::Full);
    const size_t far = BuildPrimitive(PrimitiveType::Cylinder, MeshDetail::Far).indices.size();
    const size_t full = BuildPrimitive(PrimitiveType::Cylinder).indices.size();
    // Written without division: the far cut must have fewer than two thirds of the full cut's
    // indices.
    EXPECT_LT(far * 3, full * 2) << "the far cut is much lighter";
    // One pipe at the far cut, one column at the full cut and the strap's box add up to the whole
    // batch.
    EXPECT_EQ(live[0]->mesh.indices.size(),
              far + full + BuildPrimitive(PrimitiveType::Box).indices.size());
    EXPECT_EQ(BuildPrimitive(PrimitiveType::Box, MeshDetail::Far).indices.size(),
              BuildPrimitive(PrimitiveType::Box).indices.size());
}

TEST_F(StaticBatchTest, WhatIsNeverMerged) {
    struct Case {
        const char* what;
        std::function<void(MeshRenderer&)> make;
    };
    // Each entry spoils one condition for merging and leaves the rest as Add made them, so a
    // failure points at that condition.
    const Case cases[] = {
        {"not marked static", [](MeshRenderer& r) { r.isStatic = false; }},
        {"transparent", [](MeshRenderer& r) { r.material().blend = MaterialBlend::Transparent; }},
        {"seen through walls", [](MeshRenderer& r) { r.material().seeThroughWalls = true; }},
        {"a late queue", [](MeshRenderer& r) { r.material().renderQueue = 3000; }},
        {"shadow only", [](MeshRenderer& r) { r.shadowCastingMode = ShadowCastingMode::ShadowsOnly; }},
        {"no material", [](MeshRenderer& r) { r.SetSharedMaterial(nullptr); }},
        {"disabled", [](MeshRenderer& r) { r.SetEnabled(false); }},
    };
    for (const Case& c : cases) {
        MeshRenderer* r = Add({0, 0, 0}, {1, 1, 1}, Concrete());
        // Done before the renderer's first Update: the batcher has to refuse it outright, not drop
        // it later.
        c.make(*r);
        Update();
        EXPECT_FALSE(batcher.IsBatched(r)) << c.what;
        // Clears the spot, so the next case has only its own renderer to offer.
        r->gameObject().SetActive(false);
    }
}

TEST_F(StaticBatchTest, LooksAndCellsSplitBatches) {
    MeshRenderer* a = Add({1, 0, 1}, {1, 1, 1}, Concrete());
    MeshRenderer* sameCell = Add({3, 0, 2}, {1, 1, 1}, Concrete());
    // x = 40 lies in another cell than x = 1 and x = 3, although the look is the same.
    MeshRenderer* farAway = Add({40, 0, 1}, {1, 1, 1}, Concrete());
    MeshRenderer* wood = Add({2, 0, 1}, {1, 1, 1}, MakeMaterial("Wood", Color(0.4f, 0.27f, 0.16f),
                                                                TextureKind::Planks));
    // Same material values and same cell as a; only the shadow mode set below tells them apart.
    MeshRenderer* noShadow = Add({2, 0, 3}, {1, 1, 1}, Concrete());
    noShadow->shadowCastingMode = ShadowCastingMode::Off;
    MeshRenderer* plane = Add({2, 0, 4}, {1, 1, 1}, Concrete(), true, PrimitiveType::Plane);
    Update();
    EXPECT_EQ(BatchOf(a), BatchOf(sameCell));
    for (MeshRenderer* other : {farAway, wood, noShadow, plane}) {
        // Checked first, since a null batch would also pass as different from a's.
        ASSERT_NE(BatchOf(other), nullptr);
        EXPECT_NE(BatchOf(a), BatchOf(other));
    }
    EXPECT_FALSE(BatchOf(noShadow)->key.castShadows);
    EXPECT_TRUE(BatchOf(plane)->key.twoSided) << "planes keep being drawn from both sides";
    // One batch for a and sameCell, and one each for farAway, wood, noShadow and plane.
    EXPECT_EQ(Live().size(), 5u);
    for (const StaticBatch* b : Live()) ExpectSumOfParts(batcher, *b);
}

TEST_F(StaticBatchTest, ARendererThatChangesAfterMergingLeavesItsBatchForGood) {
    struct Case {
        const char* what;
        std::function<void(MeshRenderer&)> change;
    };
    // Four ways to change the pose and four to change the look, each applied to a renderer that is
    // already merged.
    const Case cases[] = {
        {"moved", [](MeshRenderer& r) { r.transform().SetPosition({1.5f, 0, 1}); }},
        {"turned", [](MeshRenderer& r) { r.transform().SetRotation(Quaternion::Euler(0, 10, 0)); }},
        {"scaled", [](MeshRenderer& r) { r.transform().SetLocalScale({1, 2, 1}); }},
        {"parent moved",
         [](MeshRenderer& r) { r.transform().parent()->SetPosition({0, 1, 0}); }},
        {"own material", [](MeshRenderer& r) { r.material().color = Color(1, 0, 0); }},
        {"shared material edited", [](MeshRenderer& r) { r.sharedMaterial()->smoothness = 0.9f; }},
        {"material swapped", [](MeshRenderer& r) { r.SetSharedMaterial(Concrete()); }},
        {"shadow mode", [](MeshRenderer& r) { r.shadowCastingMode = ShadowCastingMode::Off; }},
    };
    for (const Case& c : cases) {
        GameObject* root = engine.CreateGameObject("Root");
        // The neighbour in the same batch shows what is left after r goes. It has its own material
        // object, so editing r's shared one does not reach it.
        MeshRenderer* stays = Add({0, 0, 1}, {1, 1, 1}, Concrete(), true, PrimitiveType::Box,
                                  &root->transform());
        // Only one case hangs r under the root as well. The std::string makes this a comparison of
        // text, not of pointers.
        MeshRenderer* r = Add({1, 0, 1}, {1, 1, 1}, Concrete(), true, PrimitiveType::Box,
                              c.what == std::string("parent moved") ? &root->transform() : nullptr);
        Update();
        ASSERT_TRUE(batcher.IsBatched(r)) << c.what;
        const StaticBatch* before = BatchOf(stays);
        // Copied as a number now, because the coming Update makes the batch again and may leave
        // the old pointer stale.
        const size_t vertsBefore = before->mesh.vertices.size();
        c.change(*r);
        Update();
        // Even a swap to a new material with equal values counts as a change, though such
        // materials share a batch when first merged.
        EXPECT_FALSE(batcher.IsBatched(r)) << c.what << ": drawn on its own where it is now";
        const StaticBatch* after = BatchOf(stays);
        if (c.what == std::string("parent moved")) {
            EXPECT_FALSE(batcher.IsBatched(stays)) << "its sibling moved with the parent";
        } else {
            // Only r changed, so its neighbour must still be in a batch, now a smaller one.
            ASSERT_NE(after, nullptr) << c.what;
            EXPECT_LT(after->mesh.vertices.size(), vertsBefore) << c.what << ": batch made again";
            ExpectSumOfParts(batcher, *after);
        }
        // Put back as it was, it stays out: it has shown it changes.
        Update();
        EXPECT_FALSE(batcher.IsBatched(r)) << c.what;
        // Hides both parts, the neighbour through its parent, and updates once more so that the
        // next case starts with none of them merged.
        root->SetActive(false);
        r->gameObject().SetActive(false);
        Update();
    }
}

TEST_F(StaticBatchTest, DisabledAndDestroyedPartsLeaveAndReturningOnesJoinAgain) {
    MeshRenderer* a = Add({1, 0, 1}, {1, 1, 1}, Concrete());
    MeshRenderer* b = Add({2, 0, 1}, {1, 1, 1}, Concrete());
    MeshRenderer* c = Add({3, 0, 1}, {1, 1, 1}, Concrete());
    Update();
    ASSERT_EQ(Live().size(), 1u);
    const size_t box = BuildPrimitive(PrimitiveType::Box).vertices.size();
    // Boxes are merged whole, with no vertices shared between parts, so the count is a plain
    // multiple.
    EXPECT_EQ(Live()[0]->mesh.vertices.size(), 3 * box);

    b->gameObject().SetActive(false);
    Update();
    EXPECT_FALSE(batcher.IsBatched(b));
    ASSERT_EQ(Live().size(), 1u);
    // The batch is fetched afresh through Live() after each Update, never kept from before.
    EXPECT_EQ(Live()[0]->mesh.vertices.size(), 2 * box);

    b->gameObject().SetActive(true);  // toggled, not moved: may join again
    Update();
    EXPECT_TRUE(batcher.IsBatched(b));
    EXPECT_EQ(Live()[0]->mesh.vertices.size(), 3 * box);

    engine.Destroy(&c->gameObject());
    // The step carries out the destruction; after it c must not be used, which is why only the
    // number of sources is checked.
    engine.Step(0.02f);
    Update();
    EXPECT_EQ(Live()[0]->sources.size(), 2u);
    ExpectSumOfParts(batcher, *Live()[0]);
    EXPECT_TRUE(batcher.IsBatched(a));

    // All gone (a scene unloaded): no batch is kept.
    engine.Destroy(&a->gameObject());
    engine.Destroy(&b->gameObject());
    engine.Step(0.02f);
    Update();
    // Looks at batches() itself and not at Live(), so even an emptied batch left behind would
    // fail.
    EXPECT_TRUE(batcher.batches().empty());
}

}  // namespace karvoth::testing
