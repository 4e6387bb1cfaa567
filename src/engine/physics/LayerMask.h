#pragma once
#include <initializer_list>

namespace karvoth {

// Layers are the GameObject's layer number (0..31); masks are int bit sets,
// bit n standing for layer n.
struct LayerMask {
    static constexpr int Default = 0;
    // Objects on this layer are skipped by queries that use DefaultRaycastLayers.
    static constexpr int IgnoreRaycast = 2;
    static constexpr int AllLayers = ~0;
    static constexpr int DefaultRaycastLayers = ~(1 << IgnoreRaycast);

    static constexpr int Of(int layer) { return (layer >= 0 && layer < 32) ? int(1u << layer) : 0; }
    static constexpr int Of(std::initializer_list<int> layers) {
        int m = 0;
        for (int l : layers) m |= Of(l);
        return m;
    }
    static constexpr bool Contains(int mask, int layer) { return (mask & Of(layer)) != 0; }
};

// Whether a query reports trigger colliders.
enum class QueryTriggers { Collide, Ignore };

}  // namespace karvoth
