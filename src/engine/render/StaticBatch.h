#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/Bounds.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PrimitiveMeshes.h"

namespace karvoth {

// The values of a material that change how a surface is drawn (its name
// does not): renderers whose materials agree here can share one mesh.
struct SurfaceKey {
    Color color, emission;
    TextureKind texture = TextureKind::None;
    float textureScale = 1.0f, smoothness = 0.0f, softEdge = 0.0f, rim = 0.0f;
    MaterialBlend blend = MaterialBlend::Opaque;
    bool seeThroughWalls = false, unlit = false;
    int renderQueue = 2000;
    // From the renderer: planes and quads are drawn from both sides.
    bool castShadows = true, receiveShadows = true, twoSided = false;

    static SurfaceKey Of(const MeshRenderer& r, const Material& m);
    bool operator==(const SurfaceKey& o) const;
};

// Static renderers of one look in one square of the ground, merged into one
// world-space mesh.
struct StaticBatch {
    SurfaceKey key;
    MaterialPtr material;  // a copy of the sources' look, for drawing
    int cellX = 0, cellZ = 0;
    MeshData mesh;
    Bounds bounds;
    std::vector<MeshRenderer*> sources;
    // Bumped whenever the mesh is made anew, so a GPU copy knows to follow.
    uint64_t version = 0;
};

// Keeps static renderers merged per look and per ground cell (cells keep
// the batches cullable). Runs on the render model alone: the GL back end
// uploads what it makes, and tests look at it without a window.
//
// A renderer is merged when it is marked static, is drawn in the opaque
// pass (opaque, not seen through walls) and is not shadow-only. Each frame
// Update checks every merged renderer: one that left the model, moved,
// changed its material, its look or its shadow modes is taken out (its batch
// is made again without it) and never merged again while it lives, so what
// moves is always drawn where it is.
class StaticBatcher {
public:
    explicit StaticBatcher(float cellSize = 16.0f);

    // Brings the batches in step with the registered renderers.
    // `registryVersion` is RenderSystem::renderersVersion().
    void Update(const std::vector<MeshRenderer*>& registered, uint64_t registryVersion);
    // Forgets everything (a new GL context, a new scene).
    void Clear();

    // Batches, some possibly empty (skip those with no sources).
    const std::vector<StaticBatch>& batches() const { return batches_; }
    // True when `r` is drawn through a batch (so not on its own).
    bool IsBatched(const MeshRenderer* r) const { return sources_.count(r) != 0; }
    // Renderers taken out for changing after they were merged.
    size_t rejectedCount() const { return rejected_.size(); }

    static bool Batchable(const MeshRenderer& r);
    // The cut a renderer's primitive is merged with: the far one for thin
    // round pieces (pipes, rods, bars), whose extra facets cannot show.
    static MeshDetail DetailOf(const MeshRenderer& r);
    // A renderer's primitive in world space (positions, normals, uvs).
    void AppendWorldMesh(const MeshRenderer& r, MeshData& out) const;

private:
    struct Placement {
        Vector3 position, scale, center;
        Quaternion rotation;
        PrimitiveType mesh = PrimitiveType::Box;
        const Material* material = nullptr;
        SurfaceKey key;
        ShadowCastingMode shadows = ShadowCastingMode::On;
        size_t batch = 0;
        static Placement Of(const MeshRenderer& r);
        bool Same(const Placement& o) const;
    };
    size_t BatchFor(const SurfaceKey& key, int cx, int cz);
    void Rebuild(StaticBatch& b);

    float cellSize_;
    // Each primitive at unit size, by PrimitiveType: at full detail, and the
    // far cut that thin round pieces (pipes, rods, bars) are merged with.
    std::array<MeshData, kPrimitiveTypeCount> unit_, thinUnit_;
    uint64_t seenVersion_ = ~uint64_t(0);
    std::vector<StaticBatch> batches_;
    std::unordered_map<const MeshRenderer*, Placement> sources_;
    std::unordered_set<const MeshRenderer*> rejected_;
    std::vector<bool> dirty_;
    uint64_t nextVersion_ = 1;
};

}  // namespace karvoth
