#pragma once
#include <cstdint>
#include <vector>

#include "engine/math/Vector3.h"

namespace karvoth {

// The position key every player computes alone for an item or a monster:
// each coordinate in tenths (double, ties to even), combined in 32-bit
// arithmetic that wraps. The wrap is deliberate: all players must agree on
// the order, so the key is computed exactly this way everywhere.
struct PositionKey {
    int32_t XX = 0;
    int32_t YY = 0;
    int32_t ZZ = 0;
    int64_t Key = 0;
};

// Tenths of a unit, rounded half to even on the double value of `v`.
int32_t RoundTenths(float v);
PositionKey ComputePositionKey(Vector3 position);

// The exchange sort of identities: for i < j, swap when key[idx[j]] < key[idx[i]].
// Kept exactly so that equal keys end in the same order on every player.
// `varInt` receives the swap temporary (the manager keeps it as a field).
void ExchangeSortByKey(std::vector<int32_t>& idxs, const std::vector<int64_t>& keys,
                       int32_t& varInt);

}  // namespace karvoth
