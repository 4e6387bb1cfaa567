#pragma once
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/math/Vector3.h"

namespace karvoth {

// Where each player of a room starts: the first (lowest id) on the level's
// spawn, the others beside and behind it, so that nobody starts inside
// another hero or with one filling the camera. Every player computes its own
// spot from the same room list.

// Place of `ownId` among the room's ids, lowest first; 0 when the id is not
// listed (a single player, or a list not yet known).
int SpawnRank(int32_t ownId, const std::vector<int32_t>& roomIds);

// The spot for `rank`: the spawn itself for rank 0, else the rank-th free spot
// of a fixed order (right, left, behind right, behind left, ...) around
// `spawn` relative to the direction `forward` (only x and z count). `isFree`
// says whether a hero can stand at a spot; with fewer free spots than ranks
// the order wraps, and with none the spawn itself is used.
Vector3 SpawnSpot(Vector3 spawn, Vector3 forward, int rank,
                  const std::function<bool(Vector3)>& isFree);

// Distance from the spawn to the spots beside it.
inline constexpr float kSpawnSpacing = 1.4f;

}  // namespace karvoth
