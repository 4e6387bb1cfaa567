#pragma once
#include <memory>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Engine;
class NavMeshAgent;
class NavMeshObstacle;

struct NavMeshBuildSettings {
    float cellSize = 0.2f;        // horizontal voxel size
    float cellHeight = 0.1f;      // vertical voxel size
    float agentHeight = 2.0f;     // clearance needed above the floor
    float agentRadius = 0.4f;     // distance kept from walls
    float agentMaxClimb = 0.5f;   // highest step walked up
    float agentMaxSlope = 45.0f;  // degrees
    int minRegionArea = 16;       // cells; smaller isolated islands are dropped
    int mergeRegionArea = 400;    // cells; smaller regions merge into neighbours
    float maxEdgeLength = 12.0f;  // world units
    float maxSimplificationError = 1.3f;
};

// A solid box of level geometry (walls, floors, furniture): filled from its
// bottom to its top, unlike loose triangles, which only make surfaces.
struct NavMeshBox {
    Vector3 center;
    Quaternion rotation;
    Vector3 halfExtents;
};

// A navigation mesh over one level, built with Recast and searched with
// Detour. Doors: an object with a NavMeshObstacle is left out of the mesh's
// solid input and its footprint becomes a separate doorway area; the doorway
// is closed to paths while the obstacle is enabled and its object's collider
// is enabled (a closed door), and open once the collider is disabled (an
// opened door). The state is re-read every frame.
class NavigationSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Navigation; }
    explicit NavigationSystem(Engine& engine);
    ~NavigationSystem() override;
    NavigationSystem(const NavigationSystem&) = delete;
    NavigationSystem& operator=(const NavigationSystem&) = delete;

    // Builds from every enabled, non-trigger collider of active objects that
    // is not moved by a rigid body or a character controller, nor carries an
    // agent (box colliders and static geometry boxes count as solid boxes).
    // Returns false (and keeps no mesh) when there is nothing walkable.
    bool BuildFromScene(const NavMeshBuildSettings& settings = {});
    // Builds from world-space triangles and solid boxes.
    bool Build(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
               const std::vector<NavMeshBox>& boxes, const NavMeshBuildSettings& settings = {});
    // Builds from world-space triangles (three indices each; a floor's
    // triangles wind so that cross(v1-v0, v2-v0) points up or down: both work).
    bool BuildFromTriangles(const std::vector<Vector3>& vertices, const std::vector<int>& indices,
                            const NavMeshBuildSettings& settings = {});
    void Clear();
    bool hasNavMesh() const;
    int polygonCount() const;

    // Nearest point on the mesh within `searchExtents` (half sizes) of `p`.
    bool SamplePosition(Vector3 p, Vector3& onMesh,
                        Vector3 searchExtents = {2.0f, 4.0f, 2.0f}) const;
    // Corner points of a path from `from` to `to` (smoothed when `smooth`);
    // false when either end is off the mesh. A partial path ends at the
    // reachable point nearest to `to`; `complete` tells which.
    bool FindPath(Vector3 from, Vector3 to, std::vector<Vector3>& corners, bool smooth = true,
                  bool* complete = nullptr) const;

    // Build at every scene load (after the scene's objects are awake). Off by
    // default: the level builder calls BuildFromScene itself.
    bool buildOnSceneLoad = false;
    NavMeshBuildSettings defaultSettings;

    // --- EngineSystem: agents search and move after the frame's Update.
    void Animate(float dt) override;
    void OnSceneUnloaded(const struct Scene&) override;
    void OnSceneLoaded(const struct Scene&) override;

    // --- Component bookkeeping.
    void Register(NavMeshAgent* a);
    void Unregister(NavMeshAgent* a);
    void Register(NavMeshObstacle* o);
    void Unregister(NavMeshObstacle* o);

    struct Impl;
    Impl& impl() const { return *impl_; }

private:
    Engine& engine_;
    std::unique_ptr<Impl> impl_;
};

// The engine's navigation system, created on first use.
NavigationSystem& Navigation(Engine& engine);

}  // namespace karvoth
