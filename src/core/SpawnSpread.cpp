/*
 * Spreads the players of a room around one spawn point without any exchange between them. A
 * player's rank among the room's ids picks one of the free spots around the spawn, so equal id
 * lists and equal free spots lead to different places until the spots run out.
 */
#include "core/SpawnSpread.h"

#include <algorithm>
#include <cmath>

namespace karvoth {

int SpawnRank(int32_t ownId, const std::vector<int32_t>& roomIds) {
    if (std::find(roomIds.begin(), roomIds.end(), ownId) == roomIds.end()) return 0;
    return static_cast<int>(std::count_if(roomIds.begin(), roomIds.end(),
                                          [&](int32_t id) { return id < ownId; }));
}

Vector3 SpawnSpot(Vector3 spawn, Vector3 forward, int rank,
                  const std::function<bool(Vector3)>& isFree) {
    if (rank <= 0) return spawn;
    Vector3 f(forward.x, 0.0f, forward.z);
    const float len = std::sqrt(f.x * f.x + f.z * f.z);
    f = len > 1e-4f ? Vector3(f.x / len, 0.0f, f.z / len) : Vector3(0.0f, 0.0f, 1.0f);
    // Facing (0, 0, 1) gives (1, 0, 0).
    const Vector3 r(f.z, 0.0f, -f.x);  // to the right of the facing
    // Side by side first, then a row behind: never in front of the first hero.
    const float side[][2] = {{1, 0}, {-1, 0}, {1, -1}, {-1, -1}, {0, -1},
                             {2, 0}, {-2, 0}, {2, -1}, {-2, -1}};
    std::vector<Vector3> free;
    for (const auto& s : side) {
        const Vector3 p = spawn + r * (s[0] * kSpawnSpacing) + f * (s[1] * kSpawnSpacing);
        if (isFree && isFree(p)) free.push_back(p);
    }
    if (free.empty()) return spawn;
    // Rank 1 takes the first free spot; with three free, rank 4 wraps to (4 - 1) % 3 = 0 and
    // shares it.
    return free[static_cast<size_t>(rank - 1) % free.size()];
}

}  // namespace karvoth
