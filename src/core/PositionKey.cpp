#include "core/PositionKey.h"

#include <cmath>

namespace karvoth {

int32_t RoundTenths(float v) {
    // std::nearbyint honours the current rounding mode, which is
    // round-to-nearest-even unless someone changed it; do not rely on that.
    double d = static_cast<double>(v) * 10.0;
    double fl = std::floor(d);
    double diff = d - fl;
    double r;
    if (diff > 0.5)
        r = fl + 1.0;
    else if (diff < 0.5)
        r = fl;
    else
        r = std::fmod(fl, 2.0) == 0.0 ? fl : fl + 1.0;
    // Out-of-range coordinates cannot occur in a level; clamp instead of UB.
    if (r > 2147483647.0) return INT32_MAX;
    if (r < -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);
}

PositionKey ComputePositionKey(Vector3 position) {
    PositionKey k;
    k.XX = RoundTenths(position.x);
    k.YY = RoundTenths(position.y);
    k.ZZ = RoundTenths(position.z);
    // Two's complement wrap-around, done in unsigned arithmetic to stay defined.
    uint32_t sum = static_cast<uint32_t>(k.XX) + static_cast<uint32_t>(k.YY) * 10000u +
                   static_cast<uint32_t>(k.ZZ) * 100000000u;
    k.Key = static_cast<int64_t>(static_cast<int32_t>(sum));
    return k;
}

void ExchangeSortByKey(std::vector<int32_t>& idxs, const std::vector<int64_t>& keys,
                       int32_t& varInt) {
    const size_t n = idxs.size();
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            if (keys[static_cast<size_t>(idxs[j])] < keys[static_cast<size_t>(idxs[i])]) {
                varInt = idxs[i];
                idxs[i] = idxs[j];
                idxs[j] = varInt;
            }
}

}  // namespace karvoth
