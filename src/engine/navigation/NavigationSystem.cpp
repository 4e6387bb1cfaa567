/*
 * Turns level geometry into one Detour tile and answers path queries on it. Build voxelises
 * triangles and boxes with Recast, marks doorways as their own area, makes polygons and records
 * which doorway owns which door polygons. Animate then copies each door's state into polygon flags
 * before it ticks the agents, so searches in that frame see current doors. Impl holds the mesh,
 * the query and the registered agents and obstacles; the last two outlive a rebuild. Obstacles
 * must be registered before Build, because only then are doorways carved.
 */
#include "engine/navigation/NavigationSystem.h"

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavMeshObstacle.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"

namespace karvoth {

namespace {

constexpr unsigned char kAreaDoor = 1;  // below RC_WALKABLE_AREA (63)
// The query filter admits polygons that carry kFlagWalk. An open door has both flags (3 & 1 = 1,
// passes) and a closed one only kFlagDoor (2 & 1 = 0, refused).
constexpr unsigned short kFlagWalk = 1;
constexpr unsigned short kFlagDoor = 2;
// Bounds the polygons of one path and its smoothed corners. A longer route is cut here and
// reported as incomplete.
constexpr int kMaxPolys = 1024;
constexpr int kMaxNodes = 8192;

// Owns one Recast allocation and frees it on scope exit, which is what lets Build return early
// from any step. Copying is deleted because two owners would free the same pointer twice.
template <class T, void (*Free)(T*)>
struct RcPtr {
    T* p = nullptr;
    explicit RcPtr(T* x) : p(x) {}
    ~RcPtr() {
        if (p) Free(p);
    }
    RcPtr(const RcPtr&) = delete;
    RcPtr& operator=(const RcPtr&) = delete;
    T* operator->() const { return p; }
    T& operator*() const { return *p; }
    explicit operator bool() const { return p != nullptr; }
};

// Recast's build context, with its messages going to the engine's log.
class BuildContext : public rcContext {
public:
    explicit BuildContext(Log& log) : rcContext(true), log_(log) {}

protected:
    void doLog(const rcLogCategory category, const char* msg, const int) override {
        // Other categories, such as progress messages, are dropped.
        if (category == RC_LOG_ERROR)
            log_.Error(std::string("navigation build: ") + msg);
        else if (category == RC_LOG_WARNING)
            log_.Warning(std::string("navigation build: ") + msg);
    }

private:
    Log& log_;
};

// Fills every cell column the box covers from its bottom to its top. The box
// is widened by half a cell so thin walls never fall between cell centres.
bool RasterizeSolidBox(rcContext& ctx, rcHeightfield& hf, const rcConfig& cfg, const NavMeshBox& b,
                       float minUp) {
    Quaternion inv = Quaternion::Inverse(b.rotation);
    // World up seen from the box, so that each cell column can be clipped against axis-aligned
    // faces.
    Vector3 up = inv * Vector3::up();
    Vector3 half = b.halfExtents + Vector3{cfg.cs * 0.5f, 0.0f, cfg.cs * 0.5f};
    // Columns the box can touch.
    Vector3 ex{0, 0, 0};
    // The largest absolute coordinate over the eight rotated corners gives the half size of the
    // world-aligned bounds around the centre.
    for (int i = 0; i < 8; ++i) {
        Vector3 l{(i & 1) ? half.x : -half.x, (i & 2) ? half.y : -half.y,
                  (i & 4) ? half.z : -half.z};
        Vector3 w = b.rotation * l;
        ex = {std::max(ex.x, std::fabs(w.x)), std::max(ex.y, std::fabs(w.y)),
              std::max(ex.z, std::fabs(w.z))};
    }
    // Clamped to the grid. A box wholly outside ends up with x0 > x1 or z0 > z1, and the loops do
    // not run.
    int x0 = std::max(0, static_cast<int>(std::floor((b.center.x - ex.x - hf.bmin[0]) / hf.cs)));
    int x1 = std::min(hf.width - 1,
                      static_cast<int>(std::floor((b.center.x + ex.x - hf.bmin[0]) / hf.cs)));
    int z0 = std::max(0, static_cast<int>(std::floor((b.center.z - ex.z - hf.bmin[2]) / hf.cs)));
    int z1 = std::min(hf.height - 1,
                      static_cast<int>(std::floor((b.center.z + ex.z - hf.bmin[2]) / hf.cs)));
    for (int z = z0; z <= z1; ++z) {
        for (int x = x0; x <= x1; ++x) {
            // The vertical line through the cell centre, in box space: o + t * up.
            Vector3 w{hf.bmin[0] + (x + 0.5f) * hf.cs, 0.0f, hf.bmin[2] + (z + 0.5f) * hf.cs};
            Vector3 o = inv * (w - b.center);
            // Clips the line against the three face pairs. The line starts at world height 0, so t
            // is the world height: an upright box with centre height 1 and half height 0.5 gives
            // 0.5 to 1.5.
            float tmin = -1e30f, tmax = 1e30f;
            int topAxis = -1;
            float topSign = 1.0f;
            bool inside = true;
            for (int a = 0; a < 3 && inside; ++a) {
                float oa = o[a], da = up[a], ha = half[a];
                // The line runs parallel to this face pair and never crosses it, so it is either
                // between the faces all the way or misses the box. Dividing by da would blow up
                // here.
                if (std::fabs(da) < 1e-6f) {
                    inside = std::fabs(oa) <= ha;
                    continue;
                }
                float t0 = (-ha - oa) / da, t1 = (ha - oa) / da;
                // Must be taken before the swap. For a negative da the line leaves through the
                // negative face, and that sign becomes part of the top face's normal.
                float s1 = da > 0 ? 1.0f : -1.0f;  // the face t1 leaves through
                if (t0 > t1) std::swap(t0, t1);
                tmin = std::max(tmin, t0);
                // The smallest exit height is where the column leaves the box, so the axis that
                // sets it names the top face.
                if (t1 < tmax) {
                    tmax = t1;
                    topAxis = a;
                    topSign = s1;
                }
                inside = tmin <= tmax;
            }
            if (!inside || topAxis < 0) continue;
            Vector3 n{0, 0, 0};
            if (topAxis == 0)
                n.x = topSign;
            else if (topAxis == 1)
                n.y = topSign;
            else
                n.z = topSign;
            // The slope is judged on the face this column comes out of, so a tilted box can be
            // walkable on one face and not on another.
            bool walkable = (b.rotation * n).y >= minUp;
            // Rounded outwards so the span covers the whole box. With the grid floor at 0 and
            // cells 0.2 high, heights 0.5 to 1.5 become 2 to 8.
            int smin = static_cast<int>(std::floor((tmin - hf.bmin[1]) / hf.ch));
            int smax = static_cast<int>(std::ceil((tmax - hf.bmin[1]) / hf.ch));
            smin = std::clamp(smin, 0, RC_SPAN_MAX_HEIGHT);
            smax = std::clamp(smax, smin + 1, RC_SPAN_MAX_HEIGHT);
            if (!rcAddSpan(&ctx, hf, x, z, static_cast<unsigned short>(smin),
                           static_cast<unsigned short>(smax),
                           walkable ? RC_WALKABLE_AREA : RC_NULL_AREA, cfg.walkableClimb))
                return false;
        }
    }
    return true;
}

}  // namespace

struct NavigationSystem::Impl {
    // One door opening in the built mesh. The obstacle is not owned, and Unregister removes the
    // entry when it goes. blocking is the state last written to the polygon flags, not the live
    // one.
    struct Doorway {
        NavMeshObstacle* obstacle;
        Bounds footprint;
        std::vector<dtPolyRef> polys;
        bool blocking = false;
    };

    ~Impl() { Clear(); }
    // The query refers to the mesh, so it is freed first. Agents and obstacles stay registered,
    // since a later build needs the obstacles again.
    void Clear() {
        if (query) dtFreeNavMeshQuery(query);
        if (mesh) dtFreeNavMesh(mesh);
        query = nullptr;
        mesh = nullptr;
        doorways.clear();
        polyCount = 0;
    }

    dtNavMesh* mesh = nullptr;
    dtNavMeshQuery* query = nullptr;
    dtQueryFilter filter;
    NavMeshBuildSettings settings;
    std::vector<Doorway> doorways;
    std::vector<NavMeshAgent*> agents;
    std::vector<NavMeshAgent*> tickSnapshot;  // Animate's copy, reused each frame
    std::vector<NavMeshObstacle*> obstacles;
    int polyCount = 0;

    // Half size of the box in which FindPath looks for the mesh around its end points. Build
    // enlarges it for big agents but does not go below these values.
    float ext[3] = {2.0f, 4.0f, 2.0f};

    // Detour reports success even when the box holds no polygon, so the reference has to be tested
    // as well. The filter applies here too: a point in a closed doorway snaps to nearby open
    // ground or fails.
    bool Nearest(Vector3 p, const float* extents, dtPolyRef& ref, float* pt) const {
        if (!query) return false;
        float c[3] = {p.x, p.y, p.z};
        ref = 0;
        if (dtStatusFailed(query->findNearestPoly(c, extents, &filter, &ref, pt))) return false;
        return ref != 0;
    }

    // Writes flags only when a door has changed. This relies on Build creating door polygons open
    // and blocking = false, so the two agree from the start.
    void UpdateDoorways() {
        for (Doorway& d : doorways) {
            bool blocking = d.obstacle->isBlocking();
            if (blocking == d.blocking) continue;
            d.blocking = blocking;
            for (dtPolyRef r : d.polys)
                mesh->setPolyFlags(
                    r, blocking ? kFlagDoor : static_cast<unsigned short>(kFlagWalk | kFlagDoor));
        }
    }
};

NavigationSystem::NavigationSystem(Engine& engine)
    : engine_(engine), impl_(std::make_unique<Impl>()) {
    // Detour's default filter accepts any flag, which would let paths through closed doors.
    impl_->filter.setIncludeFlags(kFlagWalk);
    impl_->filter.setExcludeFlags(0);
}

NavigationSystem::~NavigationSystem() = default;

void NavigationSystem::Clear() {
    impl_->Clear();
}
bool NavigationSystem::hasNavMesh() const {
    return impl_->mesh != nullptr;
}
int NavigationSystem::polygonCount() const {
    return impl_->polyCount;
}

// Sorts the scene's colliders into solid boxes and loose triangles. Boxes stay boxes so that
// RasterizeSolidBox can fill them; as triangles they would be hollow, and their inside could count
// as floor.
bool NavigationSystem::BuildFromScene(const NavMeshBuildSettings& settings) {
    std::vector<Vector3> verts;
    std::vector<int> tris;
    std::vector<NavMeshBox> boxes;
    for (Collider* c : engine_.FindObjectsOfType<Collider>()) {
        if (!c->isActiveAndEnabled() || c->isTrigger()) continue;
        if (dynamic_cast<CharacterController*>(c)) continue;
        // Moving things are not level geometry: bodies, agents, doors.
        if (c->attachedRigidbody() || c->GetComponent<NavMeshAgent>()) continue;
        if (c->GetComponentInParent<NavMeshObstacle>()) continue;
        const Transform& t = c->transform();
        Vector3 scale = t.lossyScale();
        // Mirrored objects have negative scale. Half sizes must stay positive, while the centre
        // offset keeps the sign so it lands on the right side.
        Vector3 absScale{std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)};
        if (auto* b = dynamic_cast<BoxCollider*>(c)) {
            boxes.push_back({t.position() + t.rotation() * Vector3::Scale(b->center(), scale),
                             t.rotation(), Vector3::Scale(b->size(), absScale) * 0.5f});
        } else if (auto* g = dynamic_cast<StaticGeometry*>(c)) {
            for (const auto& bx : g->boxes())
                boxes.push_back({t.TransformPoint(bx.center), t.rotation(),
                                 Vector3::Scale(bx.size, absScale) * 0.5f});
            // Each piece numbers its vertices from 0, so its indices shift by what is already
            // collected: after 8 vertices, index 0 becomes 8.
            int base = static_cast<int>(verts.size());
            for (Vector3 p : g->vertices()) verts.push_back(t.TransformPoint(p));
            for (int i : g->indices()) tris.push_back(base + i);
        } else {
            c->AppendTriangles(verts, tris);
        }
    }
    return Build(verts, tris, boxes, settings);
}

bool NavigationSystem::BuildFromTriangles(const std::vector<Vector3>& vertices,
                                          const std::vector<int>& indices,
                                          const NavMeshBuildSettings& s) {
    return Build(vertices, indices, {}, s);
}

// Runs the Recast stages in order, then hands the result to Detour. The old mesh is dropped first,
// so a failed build leaves no mesh at all and hasNavMesh() returns false.
bool NavigationSystem::Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                             const std::vector<NavMeshBox>& boxes, const NavMeshBuildSettings& s) {
    Impl& im = *impl_;
    im.Clear();
    im.settings = s;
    im.ext[0] = std::max(2.0f, s.agentRadius * 2.0f);
    im.ext[1] = std::max(4.0f, s.agentHeight);
    im.ext[2] = im.ext[0];
    Log& log = engine_.log();

    // Valid triangles only.
    std::vector<float> v;
    v.reserve(vertices.size() * 3);
    for (Vector3 p : vertices) v.insert(v.end(), {p.x, p.y, p.z});
    std::vector<int> t;
    t.reserve(indices.size());
    const int nv = static_cast<int>(vertices.size());
    // An incomplete triple at the end is ignored, and a triangle with an index out of range is
    // skipped because the rasteriser would read past the vertex array.
    for (size_t i = 0; i + 2 < indices.size(); i += 3) {
        int a = indices[i], b = indices[i + 1], c = indices[i + 2];
        if (a < 0 || b < 0 || c < 0 || a >= nv || b >= nv || c >= nv) continue;
        t.insert(t.end(), {a, b, c});
    }
    const int nt = static_cast<int>(t.size() / 3);
    if (nt == 0 && boxes.empty()) {
        log.Warning("navigation build: no geometry");
        return false;
    }
    // Written as a negated comparison so that NaN is refused along with zero and negatives, before
    // the divisions below.
    if (!(s.cellSize > 0.0f) || !(s.cellHeight > 0.0f)) {
        log.Error("navigation build: cell size and height must be positive");
        return false;
    }

    rcConfig cfg{};
    cfg.cs = s.cellSize;
    cfg.ch = s.cellHeight;
    cfg.walkableSlopeAngle = s.agentMaxSlope;
    // Converted to whole cells, each rounded to the stricter side. Height 1.9 with cells 0.2 high
    // needs 10 cells, a climb of 0.5 allows only 2, and a radius of 0.5 with cells 0.3 wide takes
    // 2.
    cfg.walkableHeight = static_cast<int>(std::ceil(s.agentHeight / cfg.ch));
    cfg.walkableClimb = static_cast<int>(std::floor(s.agentMaxClimb / cfg.ch));
    cfg.walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cfg.cs));
    cfg.maxEdgeLen = static_cast<int>(s.maxEdgeLength / cfg.cs);
    cfg.maxSimplificationError = s.maxSimplificationError;
    cfg.minRegionArea = std::max(0, s.minRegionArea);
    cfg.mergeRegionArea = std::max(0, s.mergeRegionArea);
    // The most vertices a Detour polygon can hold.
    cfg.maxVertsPerPoly = 6;
    cfg.detailSampleDist = cfg.cs * 6.0f;
    cfg.detailSampleMaxError = cfg.ch;
    // Bounds of the triangles and of the boxes' corners.
    std::vector<float> all(v);
    for (const NavMeshBox& b : boxes)
        for (int i = 0; i < 8; ++i) {
            Vector3 l{(i & 1) ? b.halfExtents.x : -b.halfExtents.x,
                      (i & 2) ? b.halfExtents.y : -b.halfExtents.y,
                      (i & 4) ? b.halfExtents.z : -b.halfExtents.z};
            Vector3 w = b.center + b.rotation * l;
            all.insert(all.end(), {w.x, w.y, w.z});
        }
    rcCalcBounds(all.data(), static_cast<int>(all.size() / 3), cfg.bmin, cfg.bmax);
    // Room above the highest floor for the agent.
    cfg.bmax[1] += s.agentHeight;
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);
    // Multiplied as long long because the product of two large ints could overflow. At cell size
    // 0.1 the limit is a square of 400 units.
    if (static_cast<long long>(cfg.width) * cfg.height > 4000LL * 4000LL) {
        log.Error("navigation build: level too large for cell size " + std::to_string(cfg.cs));
        return false;
    }

    BuildContext ctx(log);
    RcPtr<rcHeightfield, rcFreeHeightField> solid(rcAllocHeightfield());
    if (!solid || !rcCreateHeightfield(&ctx, *solid, cfg.width, cfg.height, cfg.bmin, cfg.bmax,
                                       cfg.cs, cfg.ch))
        return false;
    // Walkable where the face is flat enough, whichever way it is wound.
    std::vector<unsigned char> areas(static_cast<size_t>(nt), RC_NULL_AREA);
    // The upward part of a unit normal equals the cosine of its slope, so a limit of 45 degrees
    // accepts 0.707 and more.
    const float minUp = std::cos(s.agentMaxSlope * Mathf::Deg2Rad);
    std::vector<int> tw(t);
    for (int i = 0; i < nt; ++i) {
        int* tri = &tw[static_cast<size_t>(i) * 3];
        Vector3 a = vertices[static_cast<size_t>(tri[0])],
                b = vertices[static_cast<size_t>(tri[1])],
                c = vertices[static_cast<size_t>(tri[2])];
        Vector3 n = Vector3::Cross(b - a, c - a);
        float len = n.magnitude();
        // A triangle without area has no normal; it stays unwalkable and the division by len is
        // avoided.
        if (len <= 0.0f) continue;
        if (n.y < 0.0f) {
            // Recast reads cross(v1-v0, v2-v0) as the up side: flip it.
            std::swap(tri[1], tri[2]);
            n = -n;
        }
        if (n.y / len >= minUp) areas[static_cast<size_t>(i)] = RC_WALKABLE_AREA;
    }
    if (nt > 0 && !rcRasterizeTriangles(&ctx, v.data(), nv, tw.data(), areas.data(), nt, *solid,
                                        cfg.walkableClimb))
        return false;
    for (const NavMeshBox& b : boxes)
        if (!RasterizeSolidBox(ctx, *solid, cfg, b, minUp)) return false;
    // The order matters. The first filter can make low steps walkable again, and the next two only
    // take walkability away, at ledges and under low ceilings, so they must also see what the
    // first one added.
    rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *solid);
    rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid);
    rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *solid);

    RcPtr<rcCompactHeightfield, rcFreeCompactHeightfield> chf(rcAllocCompactHeightfield());
    if (!chf ||
        !rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *solid, *chf))
        return false;
    // Pulls the walkable area back from walls by the agent's radius, so a path for the agent's
    // centre keeps its body clear. Doorways are marked afterwards and so cover only cells that
    // survived.
    if (!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf)) return false;

    // Doorways become their own area so their polygons can be closed and opened.
    std::vector<Impl::Doorway> doorways;
    for (NavMeshObstacle* o : im.obstacles) {
        if (!o->doorway || !o->gameObject().activeInHierarchy()) continue;
        auto cols = o->gameObject().GetComponentsInChildren<Collider>(true);
        if (cols.empty()) continue;
        Bounds b = cols[0]->bounds();
        // Grows one box around all the door's colliders, so a door with two wings becomes a single
        // doorway.
        for (Collider* c : cols) {
            Bounds cb = c->bounds();
            Vector3 lo = b.min(), hi = b.max(), clo = cb.min(), chi = cb.max();
            lo = {std::min(lo.x, clo.x), std::min(lo.y, clo.y), std::min(lo.z, clo.z)};
            hi = {std::max(hi.x, chi.x), std::max(hi.y, chi.y), std::max(hi.z, chi.z)};
            b = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
        }
        // A door is thin: widen its footprint through the wall so the
        // doorway area is a few cells deep, and reach down to the floor.
        float depth = std::max(s.agentRadius + 2.0f * s.cellSize, 0.5f);
        Vector3 e = b.extents;
        // The shorter side is taken as the door's thickness. With radius 0.5 and cell 0.2 the
        // depth is 0.9, so half sizes 0.5 by 0.05 become 0.5 by 0.9, and 0.7 by 1.1 after the
        // extra cell.
        if (e.x < e.z)
            e.x = std::max(e.x, depth);
        else
            e.z = std::max(e.z, depth);
        e.x += s.cellSize;
        e.z += s.cellSize;
        Vector3 lo = b.center - e, hi = b.center + e;
        lo.y -= s.agentMaxClimb + s.cellHeight;
        float bmin[3] = {lo.x, lo.y, lo.z}, bmax[3] = {hi.x, hi.y, hi.z};
        rcMarkBoxArea(&ctx, bmin, bmax, kAreaDoor, *chf);
        doorways.push_back({o, Bounds{b.center, e}, {}, false});
    }

    // Regions are grown from the distance field, so it has to exist first. A region does not mix
    // areas, which makes polygons end at the doorway's border and lets a door close without
    // closing the ground beside it.
    if (!rcBuildDistanceField(&ctx, *chf)) return false;
    if (!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea)) return false;
    RcPtr<rcContourSet, rcFreeContourSet> cset(rcAllocContourSet());
    if (!cset || !rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset))
        return false;
    RcPtr<rcPolyMesh, rcFreePolyMesh> pmesh(rcAllocPolyMesh());
    if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *pmesh)) return false;
    RcPtr<rcPolyMeshDetail, rcFreePolyMeshDetail> dmesh(rcAllocPolyMeshDetail());
    if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, cfg.detailSampleDist,
                                         cfg.detailSampleMaxError, *dmesh))
        return false;
    if (pmesh->npolys == 0) {
        log.Warning("navigation build: nothing walkable");
        return false;
    }
    // Polygons store vertex indices in 16 bits, and 0xffff is reserved as the empty mark.
    if (pmesh->nverts >= 0xffff) {
        log.Error("navigation build: too many vertices for one tile; raise the cell size");
        return false;
    }
    // The default query filter rejects polygons with no flags.
    for (int i = 0; i < pmesh->npolys; ++i) {
        // Door polygons start open, and UpdateDoorways closes the blocked ones at the end.
        // Ordinary ground moves to area 0, so kAreaDoor alone still identifies doors in the
        // finished mesh.
        pmesh->flags[i] = pmesh->areas[i] == kAreaDoor ? (kFlagWalk | kFlagDoor) : kFlagWalk;
        if (pmesh->areas[i] == RC_WALKABLE_AREA) pmesh->areas[i] = 0;
    }

    dtNavMeshCreateParams params{};
    params.verts = pmesh->verts;
    params.vertCount = pmesh->nverts;
    params.polys = pmesh->polys;
    params.polyAreas = pmesh->areas;
    params.polyFlags = pmesh->flags;
    params.polyCount = pmesh->npolys;
    params.nvp = pmesh->nvp;
    params.detailMeshes = dmesh->meshes;
    params.detailVerts = dmesh->verts;
    params.detailVertsCount = dmesh->nverts;
    params.detailTris = dmesh->tris;
    params.detailTriCount = dmesh->ntris;
    // Detour takes these three in world units, not in the cell counts used for cfg.
    params.walkableHeight = s.agentHeight;
    params.walkableRadius = s.agentRadius;
    params.walkableClimb = s.agentMaxClimb;
    rcVcopy(params.bmin, pmesh->bmin);
    rcVcopy(params.bmax, pmesh->bmax);
    params.cs = cfg.cs;
    params.ch = cfg.ch;
    params.buildBvTree = true;
    unsigned char* data = nullptr;
    int dataSize = 0;
    if (!dtCreateNavMeshData(&params, &data, &dataSize)) {
        log.Error("navigation build: could not create mesh data");
        return false;
    }
    // With DT_TILE_FREE_DATA an initialised mesh owns data and frees it together with the tile, so
    // it must not be freed here after success.
    im.mesh = dtAllocNavMesh();
    if (!im.mesh || dtStatusFailed(im.mesh->init(data, dataSize, DT_TILE_FREE_DATA))) {
        if (im.mesh) {
            dtFreeNavMesh(im.mesh);
            im.mesh = nullptr;
        } else {
            dtFree(data);
        }
        log.Error("navigation build: could not initialise the mesh");
        return false;
    }
    im.query = dtAllocNavMeshQuery();
    if (!im.query || dtStatusFailed(im.query->init(im.mesh, kMaxNodes))) {
        im.Clear();
        log.Error("navigation build: could not initialise the query");
        return false;
    }
    im.polyCount = pmesh->npolys;

    // Which doorway owns each door polygon.
    const dtNavMesh& mesh = *im.mesh;
    // The mesh was initialised from a single tile, so tile 0 holds every polygon.
    const dtMeshTile* tile = mesh.getTile(0);
    dtPolyRef base = mesh.getPolyRefBase(tile);
    for (int i = 0; i < tile->header->polyCount; ++i) {
        const dtPoly& p = tile->polys[i];
        if (p.getArea() != kAreaDoor) continue;
        Vector3 c;
        for (int k = 0; k < p.vertCount; ++k) {
            const float* pv = &tile->verts[p.verts[k] * 3];
            c += Vector3{pv[0], pv[1], pv[2]};
        }
        c /= static_cast<float>(p.vertCount);
        // The doorway whose centre is nearest on the ground plane gets the polygon. For a polygon
        // at x = 3 and doors at 1 and 10 on the same line, 4 beats 49.
        Impl::Doorway* best = nullptr;
        float bestD = 1e30f;
        for (auto& d : doorways) {
            float dd =
                Vector3{c.x - d.footprint.center.x, 0, c.z - d.footprint.center.z}.sqrMagnitude();
            if (dd < bestD) {
                bestD = dd;
                best = &d;
            }
        }
        // A reference is the tile's base with the polygon's index in the low bits.
        if (best) best->polys.push_back(base | static_cast<dtPolyRef>(i));
    }
    // Stored only once the mesh exists, then synchronised at once. Otherwise a path searched
    // before the next Animate could lead through a shut door.
    im.doorways = std::move(doorways);
    im.UpdateDoorways();
    return true;
}

// Leaves onMesh untouched when it returns false.
bool NavigationSystem::SamplePosition(Vector3 p, Vector3& onMesh, Vector3 searchExtents) const {
    dtPolyRef ref;
    float pt[3];
    float e[3] = {searchExtents.x, searchExtents.y, searchExtents.z};
    if (!impl_->Nearest(p, e, ref, pt)) return false;
    // Detour picks among polygons whose boxes overlap; keep only a point
    // really within the extents.
    if (std::fabs(pt[0] - p.x) > e[0] || std::fabs(pt[1] - p.y) > e[1] ||
        std::fabs(pt[2] - p.z) > e[2])
        return false;
    onMesh = {pt[0], pt[1], pt[2]};
    return true;
}

// Snaps both ends to the mesh, finds the chain of polygons between them and turns it into corners.
// The start itself is not among them. A goal that can't be reached still returns true, with
// complete set to false; on failure corners is empty.
bool NavigationSystem::FindPath(Vector3 from, Vector3 to, std::vector<Vector3>& corners,
                                bool smooth, bool* complete) const {
    Impl& im = *impl_;
    corners.clear();
    if (complete) *complete = false;
    dtPolyRef startRef, endRef;
    float sp[3], ep[3];
    if (!im.Nearest(from, im.ext, startRef, sp) || !im.Nearest(to, im.ext, endRef, ep))
        return false;
    dtPolyRef polys[kMaxPolys];
    int npolys = 0;
    dtStatus st =
        im.query->findPath(startRef, endRef, sp, ep, &im.filter, polys, &npolys, kMaxPolys);
    if (dtStatusFailed(st) || npolys == 0) return false;
    // Detour returns the best chain it found even when it falls short, so the path is whole only
    // if it ends in the goal's polygon and is not flagged as partial.
    bool whole = polys[npolys - 1] == endRef && !dtStatusDetail(st, DT_PARTIAL_RESULT);
    if (!whole) {
        // Head for the reachable point nearest to the goal.
        float cp[3];
        if (dtStatusSucceed(im.query->closestPointOnPoly(polys[npolys - 1], ep, cp, nullptr)))
            rcVcopy(ep, cp);
    }
    if (complete) *complete = whole;
    if (smooth) {
        float pts[kMaxPolys * 3];
        unsigned char flags[kMaxPolys];
        dtPolyRef refs[kMaxPolys];
        int n = 0;
        if (dtStatusFailed(
                im.query->findStraightPath(sp, ep, polys, npolys, pts, flags, refs, &n, kMaxPolys)))
            return false;
        // Point 0 is the start, where the agent already stands.
        for (int i = 1; i < n; ++i) corners.push_back({pts[i * 3], pts[i * 3 + 1], pts[i * 3 + 2]});
    } else {
        // Through the middle of each shared edge, as the polygons lie.
        for (int i = 0; i + 1 < npolys; ++i) {
            const dtMeshTile* tile = nullptr;
            const dtPoly* poly = nullptr;
            if (dtStatusFailed(im.mesh->getTileAndPolyByRef(polys[i], &tile, &poly))) continue;
            // Looks through the polygon's links for the one into the next polygon. Its edge runs
            // from vertex edge to the following one, wrapping round: in a quad, edge 3 joins
            // vertices 3 and 0.
            for (unsigned int k = poly->firstLink; k != DT_NULL_LINK; k = tile->links[k].next) {
                const dtLink& link = tile->links[k];
                if (link.ref != polys[i + 1]) continue;
                const float* a = &tile->verts[poly->verts[link.edge] * 3];
                const float* b = &tile->verts[poly->verts[(link.edge + 1) % poly->vertCount] * 3];
                corners.push_back(
                    {(a[0] + b[0]) * 0.5f, (a[1] + b[1]) * 0.5f, (a[2] + b[2]) * 0.5f});
                break;
            }
        }
        corners.push_back({ep[0], ep[1], ep[2]});
    }
    // Smoothing may yield nothing but the start point. The end is added then, so success means at
    // least one corner.
    if (corners.empty()) corners.push_back({ep[0], ep[1], ep[2]});
    return true;
}

void NavigationSystem::Animate(float dt) {
    Impl& im = *impl_;
    if (im.mesh) im.UpdateDoorways();
    // A callback may add or remove agents: walk a snapshot, skip the gone.
    std::vector<NavMeshAgent*>& snapshot = im.tickSnapshot;
    // Pointers in the copy may dangle after a callback, so each is looked up in the live list
    // before it is used. Agents added during the loop wait for the next frame.
    snapshot.assign(im.agents.begin(), im.agents.end());
    for (NavMeshAgent* a : snapshot) {
        if (std::find(im.agents.begin(), im.agents.end(), a) == im.agents.end()) continue;
        engine_.Guarded(a->name(), ".NavMeshAgent", [&] { a->Tick(dt); });
    }
}

void NavigationSystem::OnSceneUnloaded(const Scene&) {
    Clear();
}

void NavigationSystem::OnSceneLoaded(const Scene&) {
    if (buildOnSceneLoad) BuildFromScene(defaultSettings);
}

void NavigationSystem::Register(NavMeshAgent* a) {
    // An obstacle registers on each enable but unregisters only when destroyed, and agents may
    // repeat too, so both overloads ignore duplicates. A double entry would tick an agent twice
    // per frame.
    if (std::find(impl_->agents.begin(), impl_->agents.end(), a) == impl_->agents.end())
        impl_->agents.push_back(a);
}
void NavigationSystem::Unregister(NavMeshAgent* a) {
    auto& v = impl_->agents;
    v.erase(std::remove(v.begin(), v.end(), a), v.end());
}
void NavigationSystem::Register(NavMeshObstacle* o) {
    if (std::find(impl_->obstacles.begin(), impl_->obstacles.end(), o) == impl_->obstacles.end())
        impl_->obstacles.push_back(o);
}
void NavigationSystem::Unregister(NavMeshObstacle* o) {
    auto& v = impl_->obstacles;
    v.erase(std::remove(v.begin(), v.end(), o), v.end());
    // The flags must be reset before the entry is erased, because it holds the only list of that
    // door's polygons.
    auto& d = impl_->doorways;
    // A door that goes away leaves its doorway open.
    for (auto& w : d)
        if (w.obstacle == o && impl_->mesh)
            for (dtPolyRef r : w.polys) impl_->mesh->setPolyFlags(r, kFlagWalk | kFlagDoor);
    d.erase(
        std::remove_if(d.begin(), d.end(), [&](const Impl::Doorway& w) { return w.obstacle == o; }),
        d.end());
}

// Creates the system on first use, so the first agent or obstacle to be enabled brings it into
// being.
NavigationSystem& Navigation(Engine& engine) {
    if (auto* n = engine.GetSystem<NavigationSystem>()) return *n;
    return engine.AddSystem(std::make_unique<NavigationSystem>(engine));
}

// ------------------------------------------------------------------ NavMeshObstacle

bool NavMeshObstacle::isBlocking() const {
    if (!isActiveAndEnabled()) return false;
    auto cols = gameObject().GetComponentsInChildren<Collider>(false);
    // With no collider to show whether the door is open, the enabled component alone closes the
    // doorway.
    if (cols.empty()) return true;
    for (Collider* c : cols)
        if (c->enabled() && !c->isTrigger()) return true;
    return false;
}

void NavMeshObstacle::OnEnable() {
    // There is no matching step on disable. The obstacle stays registered, isBlocking() turns
    // false and the next Animate opens the doorway; enabling it again closes it without a rebuild.
    Navigation(engine()).Register(this);
}
void NavMeshObstacle::OnDestroy() {
    // Asks for the system directly, since Navigation() would create a new one during shutdown.
    if (auto* n = engine().GetSystem<NavigationSystem>()) n->Unregister(this);
}

}  // namespace karvoth
