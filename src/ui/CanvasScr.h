#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Templates.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GeneralScr;
class Text;

// The in-game overlay on the object "Canvas" of every level and the lobby:
// cross-hair and use prompt, lives/oxygen/energy, the note picture, jump
// scares, death texts, game over, the pause menu, chat, the player list,
// signs and the lobby's stage selector. Objects are set by the template.
class CanvasScr : public Component {
public:
    Handle<GameObject> Inventory;
    Handle<GameObject> CrossImgObj;
    std::vector<std::string> CrossImgs;  // picture names: idle, over a usable item
    Handle<GameObject> NoteImgObj;
    Handle<GameObject> LifeObj;
    Handle<GameObject> OxygenObj;
    Handle<GameObject> FlashlightObj;
    Handle<GameObject> ScreamersObj;
    Handle<GameObject> DeadTxObj;
    Handle<GameObject> DeadNoMoreLivesTxObj;
    Handle<GameObject> MenuObj;
    Handle<GameObject> GameOverObj;
    Handle<GameObject> RightStick;
    Handle<GameObject> UseBt;
    Handle<GameObject> FlashlightBt;
    std::vector<std::string> FlashlightImgs;
    Handle<GameObject> SitBt;
    std::vector<std::string> SitImgs;
    Handle<GameObject> ChatInput;
    Handle<GameObject> ChatBt;
    Handle<GameObject> ChatShow;
    Handle<GameObject> PlayersCount;
    Handle<GameObject> PlayersListTr;
    Template PlayerElToCreate;
    Handle<GameObject> SignBt;
    Handle<GameObject> StageTitleTx;
    Handle<GameObject> StageMenuTitleTx;
    Handle<GameObject> CompStageName;
    Handle<GameObject> CompServerName;
    Handle<GameObject> ServerNameTitleTx;
    Handle<GameObject> StageSelect;
    Text* LifeTx = nullptr;
    Text* OxygenTx = nullptr;
    Text* FlashlightTx = nullptr;
    GeneralScr* _GeneralScr = nullptr;
    float ChatMaxTimer = 10.0f;
    float ChatCurTimer = 0.0f;
    bool IsScream = false;
    std::string StageName;
    std::vector<GameObject*> Heroes;
    bool IsNotDie = false;
    std::string GetChatText;
    std::string GetChatText2;
    float TimeToSign = 0.0f;
    std::optional<Vector3> GetRayCollideV3;

    // Called by other areas.
    void SelectCross(bool IsTrue, bool IsNeedCard);
    void ShowScreemer(int32_t ScreamIdx);
    void CloseScreemer();
    void HideNote();
    void GameOver();
    void ChatText(const std::string& Text);
    void OnOxygenAlarm();
};

}  // namespace karvoth
