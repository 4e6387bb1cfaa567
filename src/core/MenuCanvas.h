#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

// What the game manager touches of the main menu: its pages, one object
// each, and the room panel's texts and start control. The main menu
// component (CanvasMenuScr) derives from this, so the manager switches pages
// and fills the panel without knowing the menu.
class MenuCanvas : public Component {
public:
    std::vector<Handle<GameObject>> Menus;
    Handle<GameObject> ServerNameTx;
    Handle<GameObject> PlayersCountTx;
    Handle<GameObject> StartServerBt;
};

}  // namespace karvoth
