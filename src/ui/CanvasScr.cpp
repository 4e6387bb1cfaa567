/*
 * Drives the in-game overlay: it copies the game manager's state into texts, bars and buttons, and
 * turns key presses and bound operations into menu, chat, sign and stage actions. Start hides what
 * the mode, device or scene does not use; Update then polls each frame, beginning with the menu
 * keys, while Sec rebuilds the player list once a second. Keys and bound operations end in the
 * same methods, so limits such as the wait between signs are kept there. Pausing goes through
 * StopClock, which remembers the earlier time scale, and Restart and Exit release it before they
 * change the scene.
 */
#include "ui/CanvasScr.h"
#include "voice/VoicePlayerRow.h"

#include <algorithm>
#include <cmath>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Ui.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "ui/SettingsPageScr.h"

namespace karvoth {

namespace {

Text* TextOf(GameObject* obj) {
    return obj ? obj->GetComponent<Text>() : nullptr;
}

// Returns null for a null parent or a position out of range, so calls can be nested without a
// check between them, as SetBarFill does.
GameObject* ChildOf(GameObject* obj, int i) {
    if (!obj || i < 0 || i >= obj->transform().childCount()) return nullptr;
    return &obj->transform().GetChild(i)->gameObject();
}

void SetTextOf(GameObject* obj, const std::string& s) {
    if (Text* t = TextOf(obj); t && t->text() != s) t->SetText(s);
}

// The fill is the first child of the group's third child, and its x scale is the bar's length: 30
// of 120 gives 0.25. A change in that child order leaves the bar untouched or scales another
// object.
void SetBarFill(GameObject* group, float fraction) {
    GameObject* fill = ChildOf(ChildOf(group, 2), 0);
    if (!fill) return;
    // clamp does not turn a NaN into a number, so non-finite values are replaced first.
    if (!std::isfinite(fraction)) fraction = 0.0f;
    fill->transform().SetLocalScale(Vector3(std::clamp(fraction, 0.0f, 1.0f), 1.0f, 0.0f));
}

std::string Pick(const std::vector<std::string>& names, size_t i) {
    return i < names.size() ? names[i] : std::string();
}

// `what` must not be empty: an empty string is found at position 0 again and again, and the loop
// would not end.
void RemoveAll(std::string& s, const std::string& what) {
    for (size_t p; (p = s.find(what)) != std::string::npos;) s.erase(p, what.size());
}

}  // namespace

CanvasScr::CanvasScr() {
    Bind("Sec", [this] { Sec(); });
    Bind("CloseScreemer", [this] { CloseScreemer(); });
    Bind("OnOxygenAlarm", [this] { OnOxygenAlarm(); });
    Bind("HideMenu", [this] { HideMenu(); });
    Bind("ShowMenu", [this] { ShowMenu(); });
    Bind("Restart", [this] { Restart(); });
    Bind("Exit", [this] { Exit(); });
    Bind("GameOver", [this] { GameOver(); });
    Bind("OnChatText", [this] { OnChatText(); });
    Bind("OnChatButton", [this] { OnChatButton(); });
    Bind("HideNote", [this] { HideNote(); });
    Bind("OnSit", [this] { OnSit(); });
    Bind("OnSign", [this] { OnSign(); });
    Bind("OnStartStage", [this] { OnStartStage(); });
    Bind("OnRightStage", [this] { OnRightStage(); });
    Bind("OnLeftStage", [this] { OnLeftStage(); });
    Bind("ShowSettings", [this] { ShowSettings(); });
    Bind("HideSettings", [this] { HideSettings(); });
}

HeroScr* CanvasScr::LocalHero() const {
    if (!_GeneralScr || !_GeneralScr->CurrentHero) return nullptr;
    return _GeneralScr->CurrentHero->GetComponent<HeroScr>();
}

void CanvasScr::SetShown(GameObject* obj, bool on) {
    if (obj && obj->activeSelf() != on) obj->SetActive(on);
}

void CanvasScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    const bool multi = _GeneralScr && _GeneralScr->IsMultiplayer;
    const bool mobile = _GeneralScr && _GeneralScr->IsMobile;
    if (!multi) SetShown(ChatBt, false);

    LifeTx = TextOf(ChildOf(LifeObj, 1));
    OxygenTx = TextOf(ChildOf(OxygenObj, 1));
    FlashlightTx = TextOf(ChildOf(FlashlightObj, 1));

    if (auto* field = ChatInput ? ChatInput->GetComponent<InputField>() : nullptr)
        field->onSubmit.Subscribe(this, [this](const std::string& t) { HandleChatSubmit(t); });

    ShowBoundKeys();
    if (mobile) SetTextOf(ChildOf(NoteImgObj, 0), "Tap to close");

    if (!multi) {
        SetShown(PlayersCount, false);
        if (PlayersListTr && PlayersListTr->transform().parent())
            SetShown(&PlayersListTr->transform().parent()->gameObject(), false);
        SetShown(SignBt, false);
    }
    // The touch places exist only where touch controls are used.
    SetShown(RightStick, mobile);
    SetShown(UseBt, false);
    SetShown(FlashlightBt, mobile);
    SetShown(SitBt, mobile);
    SetShown(MoveStick, mobile);

    Invoke("Sec", 1.0f);

    // Only the host or a single player may restart a stage.
    if (MenuObj)
        if (Transform* t = MenuObj->transform().Find("Panel/RestartBt")) restartBts_.push_back(&t->gameObject());
    // Both buttons are kept in restartBts_ because Update sets their visibility each frame from
    // IsClientPlayer, so a role that changes later still takes effect.
    if (GameOverObj)
        if (Transform* t = GameOverObj->transform().Find("RetryBt")) restartBts_.push_back(&t->gameObject());

    const std::string& scene = engine().scenes().activeSceneName();
    isLobby_ = scene.find("Lobby") != std::string::npos;
    if (isLobby_) {
        SetShown(Inventory, false);
        StageName = "Lobby";
        SetShown(StageSelect, _GeneralScr && _GeneralScr->IsServer);
        SetShown(LifeObj, false);
        SetShown(OxygenObj, false);
        SetShown(FlashlightObj, false);
        if (Transform* shade = transform().Find("CountersShade")) SetShown(&shade->gameObject(), false);
    } else {
        SetShown(StageSelect, false);
        SetShown(CompStageName, false);
        SetShown(CompServerName, false);
        std::string n = scene;
        // "Level3" becomes "3" and the title "Stage 3"; a name without "Level" is kept whole.
        RemoveAll(n, "Level");
        StageName = "Stage " + n;
    }
    SetTextOf(StageTitleTx, StageName);
    SetTextOf(StageMenuTitleTx, StageName);

    if (multi) {
        const NakamaNetwork* net = _GeneralScr->GetComponent<NakamaNetwork>();
        SetTextOf(ChildOf(ServerNameTitleTx, 0), net ? net->RoomName : std::string());
        // The lobby shows the room code large in its middle.
        if (isLobby_) SetShown(ServerNameTitleTx, false);
    } else {
        SetShown(ServerNameTitleTx, false);
    }
}

// The texts that name the Use key follow the player's binding.
void CanvasScr::ShowBoundKeys() {
    // Records the settings' change count that these texts are built from; Update calls this method
    // again once the count differs.
    seenSettings_ = engine().settings().changes();
    useKey_ = PlayerSettings::KeyLabel(engine().settings(), "Bind.Use");
    const bool mobile = _GeneralScr && _GeneralScr->IsMobile;
    if (!mobile)
        SetTextOf(ChildOf(NoteImgObj, 0), "Press <b>" + useKey_ + "</b> or <b>Esc</b> to put the note away");
    // A phone has no keys: its on-screen use button shows by the capsule.
    if (GameObject* body = ChildOf(DeadTxObj.get(), 1))
        SetTextOf(body, mobile ? std::string("At the capsule, tap the <b>use</b> button to come back.")
                               : "At the capsule, press <b>" + useKey_ + "</b> to come back.");
}

void CanvasScr::OnDestroy() {
    // Leaving the scene while paused must not leave the next one frozen.
    StopClock(false);
}

void CanvasScr::Sec() {
    // Scheduling the next call before the early returns keeps the ticking alive when a run has
    // nothing to do.
    Invoke("Sec", 1.0f);
    if (!_GeneralScr || !_GeneralScr->IsMultiplayer || !PlayersListTr) return;
    // Walks a copy of the child list, so destroying rows cannot upset the loop.
    for (Transform* row : std::vector<Transform*>(PlayersListTr->transform().children()))
        engine().Destroy(&row->gameObject());
    if (!PlayerElToCreate) return;
    for (GameObject* obj : engine().FindGameObjectsWithTag("Heroes")) {
        auto* hero = obj->GetComponent<HeroScr>();
        if (!hero) continue;
        GameObject* row = engine().Instantiate(PlayerElToCreate, &PlayersListTr->transform(), false);
        if (!row) continue;
        const bool own = _GeneralScr->CurrentHero.get() == obj;
        SetTextOf(ChildOf(row, 0),
                  own ? "<color=#aaaaaa>" + _GeneralScr->Nickname + "</color>" : hero->Nickname);
        SetTextOf(ChildOf(row, 1), std::to_string(hero->Lives));
        AttachVoiceControl(*row, hero->PlayerID, own);
    }
}

// The next stage must pass three limits: opened, available and present in Levels. With
// SelectedLevel 2, OpenedLevel 3, NumAvailableLevels 5 and three entries in Levels, 3 <= 3, 3 <= 5
// and 2 < 3 allow the step; at SelectedLevel 3, 4 <= 3 fails and stops it. It dereferences
// _GeneralScr, so callers test that pointer first.
bool CanvasScr::CanNextStage() const {
    const GeneralScr& g = *_GeneralScr;
    return g.SelectedLevel + 1 <= g.OpenedLevel && g.SelectedLevel + 1 <= g.NumAvailableLevels &&
           g.SelectedLevel < static_cast<int32_t>(g.Levels.size());
}

void CanvasScr::Update() {
    if (!_GeneralScr) return;
    GeneralScr& g = *_GeneralScr;
    const float dt = engine().time().deltaTime();
    const GameObject* hub = &g.gameObject();
    const NakamaNetwork* net = hub->GetComponent<NakamaNetwork>();
    HeroScr* hero = LocalHero();

    ReadMenuKeys();

    if (isLobby_) {
        SetTextOf(CompServerName, net ? net->RoomName : std::string());
        SetTextOf(CompStageName,
                  "Stage " + std::to_string(g.IsServer ? g.SelectedLevel : g.GotSelectedLevel));
        // The host reads the stage on its selector; one label of it is enough.
        SetShown(CompStageName, !(StageSelect && StageSelect->activeSelf()));
        const bool hosting = g.IsServer && !g.LocalHostAddress.empty();
        SetShown(HostingTx, hosting);
        if (hosting)
            SetTextOf(HostingTx, "Hosting: friends type " + g.LocalHostAddress);
        if (g.IsMultiplayer && g.IsServer) {
            if (auto* b = ChildOf(StageSelect, 0) ? ChildOf(StageSelect, 0)->GetComponent<Button>()
                                                  : nullptr)
                b->SetInteractable(CanNextStage());
            if (auto* b = ChildOf(StageSelect, 1) ? ChildOf(StageSelect, 1)->GetComponent<Button>()
                                                  : nullptr)
                b->SetInteractable(g.SelectedLevel >= 2);
        }
    }

    if (LifeTx) LifeTx->SetText(std::to_string(g.Lives));
    if (OxygenTx) OxygenTx->SetText(std::to_string(g.OxygenBalloons));
    if (FlashlightTx) FlashlightTx->SetText(std::to_string(g.EnergyBatteries));
    SetBarFill(OxygenObj, g.OxygenMax > 0 ? g.Oxygen / g.OxygenMax : 0.0f);
    SetBarFill(FlashlightObj, g.EnergyMax > 0 ? g.Energy / g.EnergyMax : 0.0f);

    if (g.IsMobile && hero) {
        if (auto* img = FlashlightBt ? FlashlightBt->GetComponent<Image>() : nullptr)
            img->sprite = Pick(FlashlightImgs, hero->IsLight ? 1 : 0);
        if (auto* img = SitBt ? SitBt->GetComponent<Image>() : nullptr)
            img->sprite = Pick(SitImgs, hero->IsSit ? 1 : 0);
    }

    // ChatText sets the timer to ChatMaxTimer, so each new line keeps the chat in view for the
    // full time again.
    if (ChatCurTimer > 0) {
        ChatCurTimer -= dt;
        SetShown(ChatShow, true);
    } else {
        SetShown(ChatShow, false);
    }

    // The death texts wait until the screamer is over; which one appears then depends on the lives
    // left in the game manager.
    const bool dead = hero && hero->IsDie && !IsScream;
    SetShown(DeadTxObj, dead && g.Lives > 0);
    SetShown(DeadNoMoreLivesTxObj, dead && g.Lives <= 0);

    if (g.IsMultiplayer && net)
        SetTextOf(ChildOf(PlayersCount, 0), std::to_string(net->PlayersNumber));

    // Refilled each frame while the hero is dead, so the button stays disabled and comes back
    // about 2 seconds after the revival.
    if (hero && hero->IsDie) TimeToSign = 2.0f;
    auto* signBt = SignBt ? SignBt->GetComponent<Button>() : nullptr;
    Text* signTx = TextOf(ChildOf(SignBt, 0));
    if (TimeToSign >= 0) {
        TimeToSign -= dt;
        if (signBt) signBt->SetInteractable(false);
        if (signTx) signTx->color = Color::gray();
    } else {
        if (signTx) signTx->color = Color::white();
        if (signBt) signBt->SetInteractable(true);
    }

    if (isLobby_) SetTextOf(StageSelect, "Stage" + std::to_string(g.SelectedLevel));
    if (engine().settings().changes() != seenSettings_) ShowBoundKeys();
    SetShown(FpsObj, engine().settings().GetInt(PlayerSettings::kShowFps, 0) != 0);
    for (const Handle<GameObject>& bt : restartBts_) SetShown(bt.get(), !g.IsClientPlayer());
}

// Escape / Start opens and closes the pause menu (a note or an open chat
// closes first); Enter opens the chat in multiplayer. Presses on the
// interface itself are the toolkit's business.
void CanvasScr::ReadMenuKeys() {
    InputSystem& in = Input(engine());
    UiSystem& ui = Ui(engine());
    Keyboard* kb = in.keyboard();
    Gamepad* pad = in.gamepad();
    const bool back = (kb && (*kb)[Key::Escape].wasPressedThisFrame) ||
                      (pad && (*pad)[GamepadButton::Start].wasPressedThisFrame);
    // The Enter or Escape that ends an edit belongs to the field.
    const bool typedLastFrame = typing_;
    typing_ = ui.wantsTextInput();
    if (typing_ || typedLastFrame) return;
    if (auto* page = SettingsPage ? SettingsPage->GetComponent<SettingsPageScr>() : nullptr;
        page && page->keyboardBusy())
        return;
    const bool windowOpen = (NoteImgObj && NoteImgObj->activeSelf()) ||
                            (MenuObj && MenuObj->activeSelf());
    const bool padClose = pad && (*pad)[GamepadButton::East].wasPressedThisFrame && windowOpen;
    if (back || padClose) {
        // The order goes from the innermost window outwards, one per press. Settings come before
        // the menu because ShowSettings leaves both shown, and HideMenu would close the two at
        // once. With the game over panel open, the menu does not open.
        if (NoteImgObj && NoteImgObj->activeSelf()) {
            HideNote();
        } else if (SettingsPage && SettingsPage->activeInHierarchy()) {
            HideSettings();
        } else if (MenuObj && MenuObj->activeSelf()) {
            HideMenu();
        } else if (!(GameOverObj && GameOverObj->activeSelf())) {
            ShowMenu();
        }
        return;
    }
    const bool paused = MenuObj && MenuObj->activeSelf();
    if (kb && !paused && _GeneralScr && _GeneralScr->IsMultiplayer) {
        auto bound = [&](std::string_view name) {
            const PlayerSettings::KeyBinding* b = PlayerSettings::FindBinding(name);
            // An unknown binding name gives Key::None, which the tests below rule out before they
            // index the keyboard.
            return b ? KeyFromName(PlayerSettings::BoundKey(engine().settings(), *b)) : Key::None;
        };
        const Key chat = bound("Bind.Chat"), sign = bound("Bind.Sign");
        if ((*kb)[Key::Enter].wasPressedThisFrame ||
            (chat != Key::None && (*kb)[chat].wasPressedThisFrame))
            OnChatButton();
        else if (sign != Key::None && (*kb)[sign].wasPressedThisFrame)
            OnSign();
    }
}

// IsNeedCard counts only while IsTrue is set. On a touch device the prompt is left empty and the
// use button appears instead, though a needed key is still named.
void CanvasScr::SelectCross(bool IsTrue, bool IsNeedCard) {
    const bool mobile = _GeneralScr && _GeneralScr->IsMobile;
    if (GameObject* prompt = ChildOf(CrossImgObj, 0)) {
        SetShown(prompt, IsTrue);
        if (IsTrue)
            SetTextOf(prompt, IsNeedCard ? "Need key" : (mobile ? "" : "<b>" + useKey_ + "</b> to use"));
    }
    if (auto* img = CrossImgObj ? CrossImgObj->GetComponent<Image>() : nullptr) {
        img->sprite = Pick(CrossImgs, IsTrue ? 1 : 0);
        img->color = Color(1, 1, 1, (IsTrue ? 155.0f : 54.0f) / 255.0f);
    }
    if (mobile) SetShown(UseBt, IsTrue);
}

void CanvasScr::ShowScreemer(int32_t ScreamIdx) {
    IsScream = true;
    if (ScreamersObj) {
        for (Transform* c : ScreamersObj->transform().children())
            c->gameObject().SetActive(false);
        SetShown(ChildOf(ScreamersObj, ScreamIdx), true);
    }
    if (_GeneralScr) {
        auto vols = _GeneralScr->gameObject().GetComponents<PostProcessVolume>();
        // The second volume on the game manager is off until CloseScreemer turns it on again, 2
        // seconds later; with fewer than two volumes nothing is switched.
        if (vols.size() > 1) vols[1]->SetEnabled(false);
    }
    Invoke("CloseScreemer", 2.0f);
}

void CanvasScr::CloseScreemer() {
    IsScream = false;
    if (_GeneralScr) {
        auto vols = _GeneralScr->gameObject().GetComponents<PostProcessVolume>();
        if (vols.size() > 1) vols[1]->SetEnabled(true);
    }
    if (ScreamersObj)
        for (Transform* c : ScreamersObj->transform().children())
            c->gameObject().SetActive(false);
}

void CanvasScr::OnOxygenAlarm() {
    if (_GeneralScr) _GeneralScr->PlaySound(17, 1.0f);
}

void CanvasScr::StopClock(bool stop) {
    // Repeated calls with the same value must do nothing: a second stop would save the 0 set by
    // the first, and the earlier scale would be lost.
    if (stop == pausedClock_) return;
    Time& t = engine().time();
    if (stop) {
        savedTimeScale_ = t.timeScale();
        t.SetTimeScale(0.0f);
    } else {
        // A scale of 0.5 before the pause comes back as 0.5; a saved 0 falls back to 1 so that the
        // world moves again.
        t.SetTimeScale(savedTimeScale_ > 0.0f ? savedTimeScale_ : 1.0f);
    }
    pausedClock_ = stop;
}

void CanvasScr::HideMenu() {
    HideSettings();
    SetShown(MenuObj, false);
    StopClock(false);
}

void CanvasScr::ShowMenu() {
    SetShown(MenuObj, true);
    // A shared stage keeps running for the others; alone, the world waits.
    StopClock(!(_GeneralScr && _GeneralScr->IsMultiplayer));
}

void CanvasScr::ShowSettings() {
    if (!SettingsPage) return;
    SetShown(MenuObj, true);
    SetShown(SettingsPage, true);
}

void CanvasScr::HideSettings() {
    SetShown(SettingsPage, false);
}

void CanvasScr::Restart() {
    if (!_GeneralScr) return;
    if (_GeneralScr->IsMultiplayer && !_GeneralScr->IsServer) return;
    // Released before the scene is loaded, since the pause menu may have set the time scale to 0.
    StopClock(false);
    _GeneralScr->IsRestart = true;
    _GeneralScr->GoToScene(engine().scenes().activeSceneName(), 1);
}

void CanvasScr::Exit() {
    if (!_GeneralScr) return;
    StopClock(false);
    if (_GeneralScr->IsMultiplayer) _GeneralScr->FullDisconnect();
    _GeneralScr->GoToScene("MainMenu", 0);
    _GeneralScr->ShowAd();
}

// The game is over when no hero is alive or has a life left: a living hero with 0 lives keeps it
// going, and so does a dead one with 1. If no hero is found, the flag stays false and the panel
// opens.
void CanvasScr::GameOver() {
    Heroes = engine().FindGameObjectsWithTag("Heroes");
    IsNotDie = false;
    for (GameObject* obj : Heroes)
        if (auto* h = obj->GetComponent<HeroScr>(); h && (!h->IsDie || h->Lives > 0)) {
            IsNotDie = true;
            break;
        }
    if (!IsNotDie && GameOverObj && !GameOverObj->activeSelf()) {
        // Also releases the clock, so the panel does not come up in a frozen world.
        HideMenu();
        GameOverObj->SetActive(true);
    }
}

// Reads the field itself, and clears it before sending the line. A second call for the same text
// therefore stops at the empty test, so the paths through OnChatButton and HandleChatSubmit cannot
// both send one line.
void CanvasScr::OnChatText() {
    auto* field = ChatInput ? ChatInput->GetComponent<InputField>() : nullptr;
    if (!field || !_GeneralScr) return;
    GetChatText = field->text();
    if (GetChatText.empty()) return;
    if (!_GeneralScr->IsMultiplayer) return;
    GetChatText2 = _GeneralScr->Nickname + ":" + GetChatText;
    ChatText(GetChatText2);
    field->SetText("");
    _GeneralScr->SendChatText(GetChatText2);
}

// Puts the newest line on top, so cutting the end drops the oldest. The parameter hides the type
// of the same name, hence the qualified karvoth::Text.
void CanvasScr::ChatText(const std::string& Text) {
    ChatCurTimer = ChatMaxTimer;
    SetShown(ChatShow, true);
    karvoth::Text* view = TextOf(ChatShow);
    if (!view) return;
    std::string content = Text + "\n" + view->text();
    // Length is counted in bytes. Over 500, about 200 are kept: if content[200] is the second byte
    // of a two-byte character, cut moves back to 199, its first byte, and resize(199) drops the
    // whole character. Text of 500 bytes or less stays as it is.
    if (content.size() > 500) {
        // Cut on a character boundary so a UTF-8 line is never split.
        size_t cut = 200;
        while (cut > 0 && (static_cast<unsigned char>(content[cut]) & 0xC0) == 0x80) --cut;
        content.resize(cut);
    }
    view->SetText(std::move(content));
}

void CanvasScr::OnChatButton() {
    auto* field = ChatInput ? ChatInput->GetComponent<InputField>() : nullptr;
    if (!field) return;
    // Closing sends what was typed and works for a dead hero too; opening needs a living one. The
    // SetText here clears text that OnChatText left unsent in single player.
    if (ChatInput->activeSelf()) {
        OnChatText();
        field->SetText("");
        field->DeactivateInputField();
        ChatInput->SetActive(false);
    } else if (HeroScr* hero = LocalHero(); hero && !hero->IsDie) {
        ChatInput->SetActive(true);
        field->ActivateInputField();
    }
}

void CanvasScr::HandleChatSubmit(const std::string&) {
    SetShown(ChatInput, false);
    OnChatText();
}

void CanvasScr::HideNote() {
    if (NoteImgObj && NoteImgObj->activeSelf()) {
        NoteImgObj->SetActive(false);
        if (_GeneralScr) _GeneralScr->PlaySound(29, 1.0f);
    }
}

void CanvasScr::OnSit() {
    if (HeroScr* hero = LocalHero(); hero && !hero->IsDie) hero->IsSit = !hero->IsSit;
}

// Empty when there is no main camera or the ray hits nothing. The ray runs through the middle
// pixel, with whole-number halves: a width of 1281 gives 640.
std::optional<Vector3> CanvasScr::GetCollisionPoint() {
    RenderSystem* rs = engine().GetSystem<RenderSystem>();
    Camera* cam = rs ? rs->mainCamera() : nullptr;
    if (!cam) return std::nullopt;
    Vector2 centre(static_cast<float>(cam->pixelWidth() / 2),
                   static_cast<float>(cam->pixelHeight() / 2));
    Ray ray = cam->ScreenPointToRay(centre);
    RaycastHit hit;
    if (!Physics(engine()).Raycast(ray.origin, ray.direction, hit)) return std::nullopt;
    return hit.point;
}

void CanvasScr::OnSign() {
    // The keyboard reaches this method without the button, so the wait that Update shows by
    // disabling the button is tested here as well.
    if (!_GeneralScr || !LocalHero() || TimeToSign > 0) return;
    GetRayCollideV3 = GetCollisionPoint();
    if (!GetRayCollideV3) return;
    // Set only after a hit, so aiming at nothing costs no wait.
    TimeToSign = 2.0f;
    if (_GeneralScr->GuiItemsToCreate.size() > 3 && _GeneralScr->GuiItemsToCreate[3])
        engine().Instantiate(_GeneralScr->GuiItemsToCreate[3], *GetRayCollideV3,
                             Quaternion::identity());
    if (_GeneralScr->IsMultiplayer) _GeneralScr->SendSign(*GetRayCollideV3);
    _GeneralScr->PlaySound(37, 1.0f);
}

void CanvasScr::OnStartStage() {
    // The name follows the "Level" plus number pattern that Start turns back into "Stage" plus
    // number.
    if (_GeneralScr) _GeneralScr->GoToScene("Level" + std::to_string(_GeneralScr->SelectedLevel), 0);
}

void CanvasScr::OnRightStage() {
    // CanNextStage needs a valid _GeneralScr, so the order of the two tests matters.
    if (_GeneralScr && CanNextStage()) ++_GeneralScr->SelectedLevel;
}

void CanvasScr::OnLeftStage() {
    if (_GeneralScr && _GeneralScr->SelectedLevel - 1 >= 1) --_GeneralScr->SelectedLevel;
}

}  // namespace karvoth
