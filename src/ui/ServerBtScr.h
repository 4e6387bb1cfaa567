#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class GeneralScr;

// One entry of the main menu's room list: shows a room's name, stage and
// players in its first three text children and joins the room on a click.
class ServerBtScr : public Component {
public:
    std::string Name;
    std::string Title = "Karvoth's server";
    std::string Stage;
    std::string Players;
    GeneralScr* _GeneralScr = nullptr;
    Handle<GameObject> CanvasObj;

    void Start() override;
    void OnClick();
};

}  // namespace karvoth
