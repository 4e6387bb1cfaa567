#include "engine/render/StaticBatch.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Matrix4x4.h"
#include "engine/render/PrimitiveMeshes.h"

namespace karvoth {

SurfaceKey SurfaceKey::Of(const MeshRenderer& r, const Material& m) {
    SurfaceKey k;
    k.color = m.color;
    k.emission = m.emission();
    k.texture = m.texture;
    k.textureScale = m.texture != TextureKind::None ? m.textureScale : 1.0f;
    k.smoothness = m.smoothness;
    k.softEdge = m.softEdge;
    k.rim = m.rim;
    k.blend = m.blend;
    k.seeThroughWalls = m.seeThroughWalls;
    k.unlit = m.unlit;
    k.renderQueue = m.renderQueue;
    k.castShadows = r.shadowCastingMode != ShadowCastingMode::Off;
    k.receiveShadows = r.receiveShadows;
    k.twoSided = IsTwoSided(r.mesh);
    return k;
}

bool SurfaceKey::operator==(const SurfaceKey& o) const {
    return color == o.color && emission == o.emission && texture == o.texture &&
           textureScale == o.textureScale && smoothness == o.smoothness && softEdge == o.softEdge &&
           rim == o.rim && blend == o.blend && seeThroughWalls == o.seeThroughWalls &&
           unlit == o.unlit && renderQueue == o.renderQueue && castShadows == o.castShadows &&
           receiveShadows == o.receiveShadows && twoSided == o.twoSided;
}

namespace {

// Across, in units: a round piece at most this thick is merged with the far cut.
constexpr float kThinRound = 0.25f;

// Exact comparison: q and -q are the same rotation but count as different here, which costs a
// renderer its place in the batch and not its correct drawing.
bool SameQuaternion(const Quaternion& a, const Quaternion& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// The default grey of a renderer without a material is drawn alone.
const Material* LookOf(const MeshRenderer& r) { return r.sharedMaterial().get(); }

}  // namespace

// Tests the material for null before reading it. Placement::Of relies on this, so Update calls
// Batchable first.
bool StaticBatcher::Batchable(const MeshRenderer& r) {
    const Material* m = LookOf(r);
    return r.isStatic && r.isVisible() && m && m->blend == MaterialBlend::Opaque &&
           !m->seeThroughWalls && m->renderQueue < 2500;
}

// Round pieces are round about their y axis. Under a quarter of a unit
// across, half the facets leave the outline under a centimetre off, and a
// pipe run along a ceiling is dozens of them.
MeshDetail StaticBatcher::DetailOf(const MeshRenderer& r) {
    const Vector3 size = r.transform().lossyScale();
    return std::max(std::fabs(size.x), std::fabs(size.z)) <= kThinRound ? MeshDetail::Far
                                                                          : MeshDetail::Full;
}

StaticBatcher::StaticBatcher(float cellSize) : cellSize_(cellSize) {
    for (size_t i = 0; i < unit_.size(); ++i) {
        unit_[i] = BuildPrimitive(static_cast<PrimitiveType>(i));
        thinUnit_[i] = BuildPrimitive(static_cast<PrimitiveType>(i), MeshDetail::Far);
    }
}

void StaticBatcher::AppendWorldMesh(const MeshRenderer& r, MeshData& out) const {
    const Transform& t = r.transform();
    Matrix4x4 model =
        Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale()) * Matrix4x4::Translate(r.center);
    // Normals go through the same matrix the lit shader would use, unnormalised
    // (the shader normalises per pixel), so a merged surface lights alike.
    Matrix4x4 normal = model.inverse().transpose();
    const MeshData& unit =
        (DetailOf(r) == MeshDetail::Far ? thinUnit_ : unit_)[static_cast<size_t>(r.mesh)];
    const uint32_t base = static_cast<uint32_t>(out.vertices.size());
    for (const MeshVertex& v : unit.vertices) {
        Vector3 p = model.MultiplyPoint3x4({v.px, v.py, v.pz});
        Vector3 n = normal.MultiplyVector({v.nx, v.ny, v.nz});
        out.vertices.push_back({p.x, p.y, p.z, n.x, n.y, n.z, v.u, v.v});
    }
    for (uint32_t i : unit.indices) out.indices.push_back(base + i);
}

// Needs a renderer with a material, since it is dereferenced for the key. `batch` stays 0 until
// Update assigns it.
StaticBatcher::Placement StaticBatcher::Placement::Of(const MeshRenderer& r) {
    const Transform& t = r.transform();
    Placement p;
    p.position = t.position();
    p.rotation = t.rotation();
    p.scale = t.lossyScale();
    p.center = r.center;
    p.mesh = r.mesh;
    p.material = LookOf(r);
    p.key = SurfaceKey::Of(r, *p.material);
    p.shadows = r.shadowCastingMode;
    return p;
}

// The material pointer counts as well as the key, so swapping in another material that looks the
// same also ends the merge. `batch` is left out because a fresh Placement does not have it yet.
bool StaticBatcher::Placement::Same(const Placement& o) const {
    return position == o.position && SameQuaternion(rotation, o.rotation) && scale == o.scale &&
           center == o.center && mesh == o.mesh && material == o.material && key == o.key &&
           shadows == o.shadows;
}

void StaticBatcher::Clear() {
    batches_.clear();
    sources_.clear();
    rejected_.clear();
    dirty_.clear();
    // The largest value differs from a registry counter that starts at 0, so the next Update scans
    // the whole list. nextVersion_ is not reset, so later batches do not repeat old version
    // numbers.
    seenVersion_ = ~uint64_t(0);
}

// Returns an index and not a reference, because push_back can move the batches in memory.
size_t StaticBatcher::BatchFor(const SurfaceKey& key, int cx, int cz) {
    for (size_t i = 0; i < batches_.size(); ++i)
        if (batches_[i].cellX == cx && batches_[i].cellZ == cz && batches_[i].key == key) return i;
    StaticBatch b;
    b.key = key;
    b.cellX = cx;
    b.cellZ = cz;
    batches_.push_back(std::move(b));
    dirty_.push_back(true);
    return batches_.size() - 1;
}

void StaticBatcher::Update(const std::vector<MeshRenderer*>& registered,
                           uint64_t registryVersion) {
    // Merged renderers that left the model (disabled, destroyed) leave their batch.
    if (registryVersion != seenVersion_) {
        seenVersion_ = registryVersion;
        // Renderers that left may already be destroyed, so the stored pointers are only compared
        // by address here, not followed.
        std::unordered_set<const MeshRenderer*> present(registered.begin(), registered.end());
        for (auto it = sources_.begin(); it != sources_.end();) {
            if (present.count(it->first)) {
                ++it;
                continue;
            }
            // The batch index is read before the erase, which invalidates the iterator.
            dirty_[it->second.batch] = true;
            it = sources_.erase(it);
        }
        // Nothing merged is left (the scene was unloaded): start afresh, so
        // batches of levels gone do not pile up.
        if (sources_.empty()) {
            batches_.clear();
            dirty_.clear();
        }
        // A pointer not in the model may be reused by a new renderer.
        for (auto it = rejected_.begin(); it != rejected_.end();)
            it = present.count(*it) ? std::next(it) : rejected_.erase(it);
        // Newcomers are looked for only when the registry version changes, so a registered
        // renderer that turns static later waits for the next change.
        for (MeshRenderer* r : registered) {
            if (sources_.count(r) || rejected_.count(r) || !Batchable(*r)) continue;
            Placement p = Placement::Of(*r);
            Bounds b = r->bounds();
            // floor keeps cells equal in width across zero: with a size of 16, x = -3 falls in
            // cell -1 and x = 3 in cell 0, where a plain cast would put both in 0.
            int cx = static_cast<int>(std::floor(b.center.x / cellSize_));
            int cz = static_cast<int>(std::floor(b.center.z / cellSize_));
            p.batch = BatchFor(p.key, cx, cz);
            batches_[p.batch].sources.push_back(r);
            dirty_[p.batch] = true;
            sources_.emplace(r, p);
        }
    }
    // Merged renderers that moved or changed look are drawn alone from now on.
    for (auto it = sources_.begin(); it != sources_.end();) {
        const MeshRenderer& r = *it->first;
        // Batchable comes first, since the material may have been removed since the merge.
        if (Batchable(r) && Placement::Of(r).Same(it->second)) {
            ++it;
            continue;
        }
        dirty_[it->second.batch] = true;
        rejected_.insert(it->first);
        it = sources_.erase(it);
    }
    // Rebuilding waits until all removals are done, so a batch that lost ten renderers is made
    // again once.
    for (size_t i = 0; i < batches_.size(); ++i)
        if (dirty_[i]) {
            Rebuild(batches_[i]);
            dirty_[i] = false;
        }
}

// `b` must be an element of batches_, as its address is compared below. Stale sources are dropped
// before the loop that dereferences them. A batch left empty gets an empty mesh and no material,
// but still a new version.
void StaticBatcher::Rebuild(StaticBatch& b) {
    // Keep only the sources still merged here, in their first order.
    b.sources.erase(std::remove_if(b.sources.begin(), b.sources.end(),
                                   [&](MeshRenderer* r) {
                                       auto it = sources_.find(r);
                                       return it == sources_.end() ||
                                              &batches_[it->second.batch] != &b;
                                   }),
                    b.sources.end());
    b.mesh.vertices.clear();
    b.mesh.indices.clear();
    b.bounds = {};
    b.material.reset();
    for (size_t i = 0; i < b.sources.size(); ++i) {
        const MeshRenderer& r = *b.sources[i];
        AppendWorldMesh(r, b.mesh);
        Bounds rb = r.bounds();
        if (i == 0) {
            b.bounds = rb;
            // Any source would do, as their keys are equal. Being a copy, it does not follow later
            // edits to the original.
            b.material = std::make_shared<Material>(*LookOf(r));
        } else {
            b.bounds.Encapsulate(rb.min());
            b.bounds.Encapsulate(rb.max());
        }
    }
    // One counter serves all batches, so a slot refilled after a clear cannot show a number used
    // there before.
    b.version = nextVersion_++;
}

}  // namespace karvoth
