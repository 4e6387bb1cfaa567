#pragma once
// The game's synthesised sounds and animation data, made once per test
// process and shared (read-only) by every world it builds: a test with four
// players synthesises them once, not four times.
#include <memory>

#include "content/GameContent.h"

namespace karvoth::testing {

inline std::shared_ptr<const GameAssets> SharedGameAssets() {
    static const std::shared_ptr<const GameAssets> assets =
        std::make_shared<const GameAssets>(MakeGameAssets());
    return assets;
}

// Content options for a test engine: the shared assets, the tree's levels.
inline ContentOptions TestContent() {
    ContentOptions options;
    options.assets = SharedGameAssets();
    return options;
}

}  // namespace karvoth::testing
