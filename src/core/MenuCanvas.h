#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

// The pages of the main menu, one object each; the main menu component
// derives from this so the game manager can switch pages without knowing it.
class MenuCanvas : public Component {
public:
    std::vector<Handle<GameObject>> Menus;
};

}  // namespace karvoth
