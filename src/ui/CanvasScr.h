#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Seams.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/core/Templates.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GeneralScr;
class HeroScr;
class InputField;
class Text;

// The in-game overlay on the object named "Canvas" in every level and in the
// lobby: cross-hair and use prompt, lives / oxygen / energy, notes, jump
// scares, death texts, game over, pause menu, chat, player list, signs, the
// stage title and (lobby) the host's stage selector. It reads the game
// manager and the local hero and writes almost nothing back.
//
// Child numbers of the objects below are fixed by the template ("Canvas"):
// CrossImgObj child 0 is the prompt; NoteImgObj child 0 the hint; the
// counter groups have their icon at 0, counter text at 1 and (oxygen,
// flashlight) the bar at 2 with its fill as child 0; StageSelect children 0
// and 1 are the next and previous stage buttons.
class CanvasScr : public Component, public HudPort {
public:
    // The HUD calls the core makes (core/Seams.h).
    GameObject* OxygenGauge() const override { return OxygenObj.get(); }
    GameObject* DeadCaption() const override { return DeadTxObj.get(); }

    CanvasScr();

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
    std::vector<std::string> FlashlightImgs;  // off, on
    Handle<GameObject> SitBt;
    std::vector<std::string> SitImgs;  // standing, crouched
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
    // Lobby: what friends type to join a game hosted on this computer.
    Handle<GameObject> HostingTx;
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

    // The touch walking stick (shown with the other touch places).
    Handle<GameObject> MoveStick;
    // Frame-rate label, shown while the "ShowFps" setting is on.
    Handle<GameObject> FpsObj;
    // Settings page inside the pause menu (shown by its "Settings" button).
    Handle<GameObject> SettingsPage;

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    void Sec();
    void SelectCross(bool IsTrue, bool IsNeedCard);
    void ShowScreemer(int32_t ScreamIdx);
    void CloseScreemer();
    void OnOxygenAlarm();
    void HideMenu();
    void ShowMenu();
    void Restart();
    void Exit();
    void GameOver() override;
    void OnChatText();
    void ChatText(const std::string& Text);
    void OnChatButton();
    void HandleChatSubmit(const std::string& text);
    void HideNote();
    void OnSit();
    void OnSign();
    std::optional<Vector3> GetCollisionPoint();
    void OnStartStage();
    void OnRightStage();
    void OnLeftStage();

    void ShowSettings();
    void HideSettings();

    // True in a scene whose name contains "Lobby".
    bool isLobby() const { return isLobby_; }
    // The pause menu stops the game clock in single-player play.
    bool isPaused() const { return pausedClock_; }

private:
    HeroScr* LocalHero() const;
    bool CanNextStage() const;
    void ReadMenuKeys();
    void SetShown(GameObject* obj, bool on);
    void StopClock(bool stop);
    void ShowBoundKeys();

    bool isLobby_ = false;
    bool pausedClock_ = false;
    bool typing_ = false;  // a field had the keyboard last frame
    float savedTimeScale_ = 1.0f;
    std::string useKey_ = "E";
    std::vector<Handle<GameObject>> restartBts_;
    uint64_t seenSettings_ = ~0ull;
};

}  // namespace karvoth
