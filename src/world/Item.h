#pragma once
#include <cstdint>

namespace karvoth {

// One entry of the shared inventory: a key card (1) or a safe key (2) and its number.
struct Item {
    int32_t ItemIdx = 0;
    int32_t ItemKey = 0;

    Item() = default;
    Item(int32_t itemIdx, int32_t itemKey) : ItemIdx(itemIdx), ItemKey(itemKey) {}
    bool operator==(const Item&) const = default;
};

}  // namespace karvoth
