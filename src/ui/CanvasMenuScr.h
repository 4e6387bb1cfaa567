#pragma once
#include <string>

#include "core/MenuCanvas.h"
#include "engine/core/Object.h"
#include "engine/core/Templates.h"

namespace karvoth {

class GeneralScr;
class GameObject;

// The main menu on the "MainMenu" scene's "Canvas": its pages (switched by
// the game manager's LoadMenu), the nickname field, the level buttons of the
// single-player list (page 3) and of the room panel (page 2), the loading
// panel and the version label. Page 1 is the room list, page 2 the room
// panel of a multiplayer game, page 3 the single-player level list.
class CanvasMenuScr : public MenuCanvas {
public:
    CanvasMenuScr();

    // Menus, ServerNameTx, PlayersCountTx and StartServerBt are inherited.
    Handle<GameObject> ListOfServersContent;
    Handle<GameObject> StagesListContent;
    Handle<GameObject> StagesMpListContent;
    Handle<GameObject> NameInput;
    Handle<GameObject> ConnectInput;
    Handle<GameObject> Menu2_Loading;
    Template StageBtToCreateObj;
    std::string StageBtSelectImg;
    std::string StageBtUnselectImg;
    Handle<GameObject> VerTx;
    GeneralScr* _GeneralScr = nullptr;
    Handle<GameObject> CreatedStageBt;
    std::string GetNameString;

    void Start() override;
    void Update() override;

    // Says what the multiplayer button is doing: connecting, then (when the
    // relay server does not answer in ConnectWaitSeconds) that it could not.
    Handle<GameObject> ConnectStatusTx;
    float ConnectWaitSeconds = 8.0f;
    // Shown on the room list while it holds no room.
    Handle<GameObject> NoRoomsTx;
    void ShowConnecting();

    void OnNickChanged();
    void Menu2_ShowLoading();
    void Menu2_HideLoading();

private:
    void ColourList(GameObject* content);
    float connectWait_ = 0.0f;
    std::string where_;
};

}  // namespace karvoth
