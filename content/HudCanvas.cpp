// The in-game overlay "Canvas" of every level and of the lobby, and the
// small interface templates the game manager creates from (inventory slots,
// room-list entries, the player-list row).
#include <memory>

#include "content/FirstHints.h"
#include "content/HudContent.h"
#include "content/SurvivalHud.h"
#include "content/UiKit.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/core/Engine.h"
#include "engine/input/OnScreenControls.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Ui.h"
#include "scripts/SmallBehaviours.h"
#include "ui/StageBtScr.h"
#include "ui/ServerBtScr.h"
#include "player/ButtonScr.h"
#include "player/TouchStickScr.h"
#include "world/InvItemScr.h"
#include "ui/CanvasScr.h"
#include "ui/PlayerSettingsScr.h"
#include "ui/SettingsPageScr.h"
#include "ui/SoundCaptionsScr.h"
#include "ui/TouchMoveStickScr.h"
#include "ui/UiNavigator.h"

namespace karvoth {

using namespace uikit;

namespace {

// The oxygen icon swells and shrinks once a second while oxygen runs low;
// each swell raises the overlay's alarm.
std::shared_ptr<const AnimatorController> OxygenGaugeAnimations() {
    // The controller holds two states and no transition between them, so whoever plays it starts
    // and stops the pulse by state name. Renaming a state here means changing those callers too.
    auto c = std::make_shared<AnimatorController>("OxygenGauge");
    // The resting state plays a clip (of no tracks): the pulse is started by
    // a cross-fade, which is only taken while a clip plays.
    c->AddState("DefaultAnim", 0.01f, false);
    // The clip loops, so one request keeps the icon pulsing, one swell a second, until another
    // state is played.
    AnimationClip& pulse = c->AddState("OxygenPulseAnim", 1.0f, true);
    // The empty path is the object that carries the Animator, here the oxygen icon itself. It
    // grows to 1.35 by 0.25 s, is back at 1 by 0.6 s and rests until 1.0 s. The last key equals
    // the first, so the loop restarts without a jump.
    pulse.AddTrack("").scale = {{0.0f, Vector3::one()},
                                {0.25f, Vector3(1.35f, 1.35f, 1.0f)},
                                {0.6f, Vector3::one()},
                                {1.0f, Vector3::one()}};
    // The event sits just after the start of the cycle, so it comes with the beginning of each
    // swell, once per loop.
    pulse.AddEvent(0.05f, "OnOxygenAlarm");
    c->SetDefaultState(0, "DefaultAnim");
    return c;
}

// One indicator group: icon (child 0), counter (1), bar with its fill (2,
// its child 0), then the name and the "×" before the counter.
GameObject* Gauge(Engine& e, GameObject* canvas, const std::string& name, float y,
                  const std::string& icon, Color tint, const std::string& title, bool bar) {
    // The group hangs from the bottom-left corner and y sets its height above it. The callers pass
    // 40, 144 and 248: steps of 104 for groups 96 high, which leaves 8 units between neighbours.
    GameObject* g = Element(e, name, canvas, Place::At({0, 0}, {48, y}, {640, 96}));
    // The creation order is the child order that other code relies on: BuildHudCanvas takes child
    // 0 as the icon to animate. An element added before this one would receive the Animator
    // instead.
    Box(e, "Icon", g, Place::At({0, 0.5f}, {0, 0}, {80, 80}), tint, icon);
    Text* count = Label(e, "Count", g, Place::At({1, 0.5f}, {-8, 0}, {90, 80}), "0", kLarge,
                        TextAnchor::MiddleRight);
    count->fontStyle = Text::FontStyle::Bold;
    if (bar) {
        GameObject* back =
            Box(e, "Bar", g, Place::At({0, 0.5f}, {104, -16}, {400, 22}), Color(1, 1, 1, 0.12f));
        // Pivot at the left edge so the fill shrinks toward it.
        Box(e, "Fill", back, {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0}}, tint);
        Label(e, "Title", g, Place::At({0, 0.5f}, {104, 22}, {400, 40}), title, kSmall,
              TextAnchor::MiddleLeft, kDim);
        Label(e, "Times", g, Place::At({1, 0.5f}, {-96, 0}, {40, 60}), "\xC3\x97", kBody,
              TextAnchor::MiddleRight, kDim);
    } else {
        Element(e, "NoBar", g, Place::At({0, 0.5f}, {104, 0}, {0, 0}));
        Label(e, "Title", g, Place::At({0, 0.5f}, {104, 0}, {400, 40}), title, kSmall,
              TextAnchor::MiddleLeft, kDim);
    }
    return g;
}

// A full-screen tinted layer that starts switched off. Its callers go on filling it while it is
// hidden, so nothing of it shows until something activates it.
GameObject* Overlay(Engine& e, const std::string& name, GameObject* canvas, Color c) {
    GameObject* o = Box(e, name, canvas, Place::Fill(), c);
    o->SetActive(false);
    return o;
}

// Builds the menu hidden and leaves its objects in the CanvasScr. The button handlers keep a
// reference to that script, which sits on the same canvas as the buttons, so it must not be
// removed from the canvas while they exist.
void BuildPauseMenu(Engine& e, GameObject* canvas, CanvasScr& hud) {
    GameObject* menu = Overlay(e, "PauseMenu", canvas, Color(0, 0, 0, 0.62f));
    menu->SetTag("Windows");  // frees the mouse cursor while shown
    GameObject* panel = Panel(e, "Panel", menu, Place::Centre({0, 0}, {760, 860}));
    Text* title = Label(e, "StageTitle", panel, Place::At({0.5f, 1}, {0, -70}, {700, 80}), "",
                        kLarge, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = Text::FontStyle::Bold;
    Label(e, "Paused", panel, Place::At({0.5f, 1}, {0, -140}, {700, 50}), "Paused", kBody,
          TextAnchor::MiddleCenter, kDim);
    // One row per button: object name, caption and the CanvasScr method it runs. The loop below
    // turns the rows into buttons from top to bottom.
    struct Entry {
        const char* name;
        const char* label;
        void (CanvasScr::*op)();
    } entries[] = {{"ResumeBt", "Resume", &CanvasScr::HideMenu},
                   {"SettingsBt", "Settings", &CanvasScr::ShowSettings},
                   {"RestartBt", "Restart stage", &CanvasScr::Restart},
                   {"ExitBt", "Leave to main menu", &CanvasScr::Exit}};
    // Measured from the panel's centre, the four buttons land at 130, -10, -150 and -290. Each is
    // 110 high, so the step of 140 leaves 30 between them. A fifth would sit at -430, right on the
    // lower edge of the 860 high panel, so it would need a taller panel or a smaller step.
    float y = 130;
    for (const Entry& en : entries) {
        // The method pointer is copied into the handler because the table is a local that is gone
        // when this function returns, long before a click.
        MakeButton(e, en.name, panel, Place::Centre({0, y}, {560, 110}), en.label,
                   [&hud, op = en.op] { (hud.*op)(); }, kLarge);
        y -= 140;
    }
    hud.MenuObj = menu;
    hud.StageMenuTitleTx = &title->gameObject();
    // The settings page is a child of the menu, so it can only be seen while the menu is active,
    // and hiding the menu hides it too. It is made after the panel and therefore draws over it.
    GameObject* settings = BuildSettingsPage(e, menu, [&hud] { hud.HideSettings(); });
    hud.SettingsPage = settings;
}

// Its two buttons run the same CanvasScr methods as the pause menu's restart and leave buttons, so
// a change to Restart or Exit affects both screens.
void BuildGameOver(Engine& e, GameObject* canvas, CanvasScr& hud) {
    GameObject* over = Overlay(e, "GameOver", canvas, Color(0.1f, 0.0f, 0.0f, 0.93f));
    // The same tag as on the pause menu: without a free cursor the mouse could not reach the two
    // buttons.
    over->SetTag("Windows");
    Text* t = Label(e, "Title", over, Place::Centre({0, 220}, {1800, 200}), "GAME OVER", 150,
                    TextAnchor::MiddleCenter, kDanger);
    t->fontStyle = Text::FontStyle::Bold;
    Label(e, "Why", over, Place::Centre({0, 70}, {1800, 70}),
          "Every hero is down and no lives are left.", kLarge, TextAnchor::MiddleCenter, kText);
    MakeButton(e, "RetryBt", over, Place::Centre({-300, -140}, {520, 120}), "Try again",
               [&hud] { hud.Restart(); }, kLarge);
    MakeButton(e, "MenuBt", over, Place::Centre({300, -140}, {520, 120}), "Main menu",
               [&hud] { hud.Exit(); }, kLarge);
    hud.GameOverObj = over;
}

// Both death messages come from one layout and differ only in their body line. They are two
// separate hidden objects, so the message is chosen by activating one of them, not by rewriting a
// text.
void BuildDeathTexts(Engine& e, GameObject* canvas, CanvasScr& hud) {
    // The title, a clear gap, then what to do; the survival HUD adds the
    // capsule's distance and the lives below.
    auto text = [&](const char* name, const std::string& body) {
        GameObject* g = Element(e, name, canvas, Place::Centre({0, 300}, {2000, 340}));
        Text* head = Label(e, "Head", g, Place::At({0.5f, 1}, {0, -70}, {2000, 140}), "YOU DIED",
                           120, TextAnchor::MiddleCenter, kDanger);
        head->fontStyle = Text::FontStyle::Bold;
        Label(e, "Body", g, Place::At({0.5f, 0}, {0, 50}, {2000, 90}), body, kLarge,
              TextAnchor::MiddleCenter, kText);
        g->SetActive(false);
        return g;
    };
    hud.DeadTxObj = text("DeadTx", "At the capsule, press <b>E</b> to come back.");
    hud.DeadNoMoreLivesTxObj =
        text("DeadNoLivesTx", "No lives left. Watch the others - they can still make it.");
}

// The low air and battery warnings, the death lines and the markers drawn
// over the scene (capsules for the dead, fallen friends for the living).
void BuildSurvivalHud(Engine& e, GameObject* canvas) {
    // The marker layer is made first, so the warning frame, the caption and the death lines draw
    // on top of it.
    GameObject* markers = Element(e, "Markers", canvas, Place::Fill());
    GameObject* edge = Outline(e, "WarnEdge", canvas, 26, kDanger);
    FillParent(edge);
    // The frame runs around the whole canvas. With pointer hits left on, its images would swallow
    // clicks and touches along the edges of the screen.
    for (Image* img : edge->GetComponentsInChildren<Image>(true)) img->raycastTarget = false;
    edge->SetActive(false);
    GameObject* caption = Element(e, "WarnCaption", canvas, Place::At({0.5f, 1}, {0, -230}, {1900, 90}));
    Box(e, "Shade", caption, Place::Fill(), Color(0, 0, 0, 0.55f))->GetComponent<Image>()->raycastTarget = false;
    Text* warn = Label(e, "Text", caption, Place::Fill(), "", kLarge, TextAnchor::MiddleCenter, kDanger);
    warn->fontStyle = Text::FontStyle::Bold;
    caption->SetActive(false);
    Text* lines = Label(e, "DeathLines", canvas, Place::Centre({0, 110}, {2000, 130}), "", kLarge,
                        TextAnchor::MiddleCenter, Color(0.7f, 1.0f, 0.85f, 1.0f));
    lines->gameObject().SetActive(false);
    // Unlike the other builders, this one gives its objects to a script of its own on the canvas.
    // CanvasScr gets no pointer to them, so showing and hiding them is left to SurvivalHudScr.
    auto* hud = canvas->AddComponent<SurvivalHudScr>();
    hud->WarnEdge = edge;
    hud->WarnCaption = caption;
    hud->DeathLines = &lines->gameObject();
    hud->Markers = markers;
}

// The first-run hints: one caption above the inventory row.
void BuildFirstHints(Engine& e, GameObject* canvas) {
    GameObject* caption = Element(e, "FirstHint", canvas, Place::At({0.5f, 0}, {0, 330}, {1900, 80}));
    Box(e, "Shade", caption, Place::Fill(), Color(0, 0, 0, 0.6f))->GetComponent<Image>()->raycastTarget = false;
    Label(e, "Text", caption, Place::Fill(), "", kBody, TextAnchor::MiddleCenter, kText);
    caption->SetActive(false);
    // The script gets the parent of both the strip and the text, so switching that one object
    // shows or hides them together.
    canvas->AddComponent<FirstHintsScr>()->Caption = caption;
}

void BuildNoteAndScares(Engine& e, GameObject* canvas, CanvasScr& hud) {
    GameObject* scares = Element(e, "Screamers", canvas, Place::Fill());
    // The index makes both the object name and the picture name, Screemer0 to Screemer3, so the
    // spelling has to match the registered pictures. The parent stays active and each child starts
    // hidden, which lets one picture be shown by activating its child alone.
    for (int i = 0; i < 4; ++i) {
        GameObject* s = Box(e, "Screemer" + std::to_string(i), scares, Place::Fill(), Color::white(),
                            "Screemer" + std::to_string(i));
        s->GetComponent<Image>()->raycastTarget = false;
        s->SetActive(false);
    }
    hud.ScreamersObj = scares;

    GameObject* note = Box(e, "NoteImg", canvas, Place::Centre({0, 20}, {840, 1100}),
                           Color::white(), "Note1");
    note->GetComponent<Image>()->preserveAspect = true;
    // The hint sits above the note, clear of the captions at the bottom.
    Label(e, "Hint", note, Place::At({0.5f, 1}, {0, 56}, {1400, 50}),
          "Press <b>E</b> or <b>Esc</b> to put the note away", kBody, TextAnchor::MiddleCenter, kText);
    // The whole picture is the button, so a click or tap on the note closes it as the keys do;
    // that is why its image keeps its pointer hits, unlike the scares. White as the highlight
    // colour leaves the page unchanged under the pointer, and pressing darkens it to 0.9.
    auto* b = note->AddComponent<Button>();
    b->colors.highlightedColor = Color::white();
    b->colors.pressedColor = Color(0.9f, 0.9f, 0.9f, 1);
    b->onClick.Subscribe([&hud] { hud.HideNote(); });
    note->SetActive(false);
    hud.NoteImgObj = note;
}

void BuildChatAndPlayers(Engine& e, GameObject* canvas, CanvasScr& hud) {
    // Aligned to the bottom, so a short log sits next to the input field below it and grows upward
    // as lines are added.
    Text* chat = Label(e, "ChatShow", canvas, Place::At({0, 0}, {48, 420}, {1100, 520}), "",
                       kBody, TextAnchor::LowerLeft, kText);
    chat->gameObject().SetActive(false);
    hud.ChatShow = &chat->gameObject();
    InputField* field = MakeField(e, "ChatInput", canvas, Place::At({0, 0}, {48, 350}, {1100, 76}),
                                  "Say something, Enter to send", 120);
    field->gameObject().SetActive(false);
    hud.ChatInput = &field->gameObject();

    // The chat and sign buttons share one line: their offsets from the right edge differ by 242
    // and each is 220 wide, which leaves a gap of 22.
    Button* chatBt = MakeButton(e, "ChatBt", canvas, Place::At({1, 1}, {-48, -300}, {220, 90}),
                                "Chat", [&hud] { hud.OnChatButton(); });
    hud.ChatBt = &chatBt->gameObject();
    Button* signBt = MakeButton(e, "SignBt", canvas, Place::At({1, 1}, {-290, -300}, {220, 90}),
                                "Sign (G)", [&hud] { hud.OnSign(); });
    hud.SignBt = &signBt->gameObject();

    GameObject* count = Element(e, "PlayersCount", canvas, Place::At({1, 1}, {-48, -40}, {420, 60}));
    Label(e, "Count", count, Place::Fill(), "1", kBody, TextAnchor::MiddleRight, kAccent);
    Label(e, "Caption", count, Place::At({0, 0.5f}, {0, 0}, {300, 60}), "Players", kSmall,
          TextAnchor::MiddleLeft, kDim);
    hud.PlayersCount = count;

    GameObject* listPanel = Panel(e, "PlayersList", canvas, Place::At({1, 1}, {-48, -110}, {520, 180}),
                                  Color(0.03f, 0.035f, 0.045f, 0.6f));
    GameObject* rows = Element(e, "Rows", listPanel, Place::Fill(10));
    // The layout group places the rows, so the position in the row template does not matter here.
    // Rows of 48 with a spacing of 4 make 152 for three players, within the 160 that the 180 high
    // panel leaves inside its margin of 10.
    auto* col = rows->AddComponent<VerticalLayoutGroup>();
    col->spacing = 4;
    col->childControlWidth = true;
    col->childForceExpandWidth = true;
    hud.PlayersListTr = rows;
    // The template is looked up while the canvas is being built, so "PlayerListRow" has to be
    // registered before the first canvas is created.
    hud.PlayerElToCreate = e.templates().Get("PlayerListRow");
}

// BuildHudCanvas calls this for each canvas, in levels too. The hosting line and the stage
// selector therefore start hidden, and the room code and stage name start as empty texts.
void BuildLobby(Engine& e, GameObject* canvas, CanvasScr& hud) {
    Text* server = Label(e, "CompServerName", canvas, Place::At({0.5f, 1}, {0, -150}, {1600, 70}),
                         "", kLarge, TextAnchor::MiddleCenter, kText);
    Text* stage = Label(e, "CompStageName", canvas, Place::At({0.5f, 1}, {0, -230}, {1600, 60}),
                        "", kBody, TextAnchor::MiddleCenter, kAccent);
    // The caption is a child of the room code, so it moves and disappears together with it.
    Label(e, "Caption", &server->gameObject(), Place::At({0.5f, 1}, {0, 22}, {600, 40}), "Room code",
          kSmall, TextAnchor::MiddleCenter, kDim);
    hud.CompServerName = &server->gameObject();
    hud.CompStageName = &stage->gameObject();
    Text* hosting = Label(e, "HostingTx", canvas, Place::At({0.5f, 1}, {0, -300}, {1800, 60}), "",
                          kBody, TextAnchor::MiddleCenter, kText);
    hosting->gameObject().SetActive(false);
    hud.HostingTx = &hosting->gameObject();

    // The host's stage selector: its own label, next (0), previous (1), start (2).
    GameObject* sel = Element(e, "StageSelect", canvas, Place::At({0.5f, 0}, {0, 260}, {900, 110}));
    // The label is a component of the selector itself and not a child object; as a child made
    // first it would push the buttons off their indices 0, 1 and 2.
    Text* label = sel->AddComponent<Text>();
    label->fontSize = kLarge;
    label->alignment = TextAnchor::MiddleCenter;
    label->raycastTarget = false;
    MakeButton(e, "NextStageBt", sel, Place::At({1, 0.5f}, {0, 0}, {140, 110}), ">",
               [&hud] { hud.OnRightStage(); }, kLarge);
    MakeButton(e, "PrevStageBt", sel, Place::At({0, 0.5f}, {0, 0}, {140, 110}), "<",
               [&hud] { hud.OnLeftStage(); }, kLarge);
    MakeButton(e, "StartStageBt", sel, Place::At({0.5f, 0}, {0, -150}, {520, 110}), "Start stage",
               [&hud] { hud.OnStartStage(); }, kLarge);
    sel->SetActive(false);
    hud.StageSelect = sel;
}

// Touch places: look area (right half), on-screen use / flashlight / crouch
// and a movement stick. Hidden on desktop.
void BuildTouchControls(Engine& e, GameObject* canvas, CanvasScr& hud) {
    // The look area catches no pointer itself: its touch look takes the
    // fingers that land on no button.
    GameObject* look = Element(e, "RightStick", canvas, {{0.5f, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}});
    look->AddComponent<TouchStickScr>();
    hud.RightStick = look;
    // A round on-screen button; with a control path it presses that key
    // while held, so the hero's actions answer it as they answer the keyboard.
    auto round = [&](const char* name, Vector2 pos, const std::string& sprite, const char* path) {
        GameObject* b = Box(e, name, canvas, Place::At({1, 0}, pos, {220, 220}),
                            Color(1, 1, 1, 0.7f), sprite);
        b->AddComponent<Button>();
        // Pressed buttons shrink a little (the hero's button feedback).
        auto* feel = b->AddComponent<ButtonScr>();
        // Stays null for a button without a control path, which is why both handlers below test it
        // before use.
        OnScreenButton* ctl = nullptr;
        if (path) {
            ctl = b->AddComponent<OnScreenButton>();
            ctl->controlPath = path;
        }
        auto* trigger = b->AddComponent<EventTrigger>();
        // The pointers are captured by value because these locals end with the call. What they
        // point to lives on the button's own object, as does the trigger that holds the handlers.
        trigger->onPointerDown.Subscribe([feel, ctl](const PointerEventData&) {
            feel->PressButton();
            if (ctl) ctl->OnPointerDown();
        });
        // Press and release are handled separately, since a click alone could not hold a key down.
        // If the release did not reach the control, its key would stay pressed after the finger is
        // gone.
        trigger->onPointerUp.Subscribe([feel, ctl](const PointerEventData&) {
            feel->ReleaseButton();
            if (ctl) ctl->OnPointerUp();
        });
        return b;
    };
    hud.UseBt = round("UseBt", {-80, 340}, "UiUse", "<Keyboard>/e");
    hud.FlashlightBt = round("FlashlightBt", {-330, 120}, "UiFlashOn", "<Keyboard>/f");
    // The names are in the order off, on. The button was built with the second one, so it starts
    // out drawn as on until its picture is changed.
    hud.FlashlightImgs = {"UiFlashOff", "UiFlashOn"};
    // Crouching has no control path: it goes through the click handler to CanvasScr::OnSit, so it
    // acts once per click and holds no key.
    GameObject* sit = round("SitBt", {-80, 80}, "UiStand", nullptr);
    sit->GetComponent<Button>()->onClick.Subscribe([&hud] { hud.OnSit(); });
    hud.SitBt = sit;
    hud.SitImgs = {"UiStand", "UiCrouch"};

    // The walking stick, bottom-left above the counters; shown with the other
    // touch places.
    GameObject* move = Box(e, "MoveStick", canvas,
                           Place::At({0, 0}, {80, 420}, {360, 360}), Color(1, 1, 1, 0.12f), "UiRound");
    // The stick feeds a gamepad control, so a finger reaches the movement actions as an analogue
    // stick would. At the full range of 60 the edge of the 150 wide knob would be 135 from the
    // centre, still inside the pad's 180.
    auto* stick = move->AddComponent<OnScreenStick>();
    stick->controlPath = "<Gamepad>/leftStick";
    stick->movementRange = 60.0f;
    move->AddComponent<EventTrigger>();
    auto* mover = move->AddComponent<TouchMoveStickScr>();
    GameObject* knob = Box(e, "Knob", move, Place::Centre({0, 0}, {150, 150}), Color(1, 1, 1, 0.45f), "UiRound");
    // The knob lies over the middle of the pad; without this it would take the touches that are
    // meant for the pad's stick.
    knob->GetComponent<Image>()->raycastTarget = false;
    mover->Knob = knob;
    hud.MoveStick = move;
}

}  // namespace

// Assembles the whole overlay. The order of the calls is also the drawing order, as later children
// cover earlier ones: touch areas first, then counters and texts, then the full-screen windows,
// and last the frame rate and the selection frame. Moving a call changes what covers what.
GameObject* BuildHudCanvas(Engine& e) {
    // The boxes below refer to pictures by name, so the pictures are registered before any box is
    // made.
    RegisterUiPictures(e);
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->SetLayer(5);
    canvas->AddComponent<Canvas>();
    // Created ahead of the parts because each builder that takes it stores its objects in it and
    // binds its buttons to it.
    auto* hud = canvas->AddComponent<CanvasScr>();
    canvas->AddComponent<PlayerSettingsScr>();

    // Drawn first: touch look area under everything else.
    BuildTouchControls(e, canvas, *hud);

    Text* title = Label(e, "StageTitle", canvas, Place::At({0, 1}, {48, -36}, {900, 80}), "",
                        kLarge, TextAnchor::MiddleLeft, kAccent);
    title->fontStyle = Text::FontStyle::Bold;
    hud->StageTitleTx = &title->gameObject();
    // The script is given this outer element, while the text itself is on its child. The stage
    // title above is different: there the stored object carries the text directly.
    GameObject* serverTitle = Element(e, "ServerName", canvas, Place::At({0, 1}, {48, -112}, {900, 56}));
    Label(e, "Text", serverTitle, Place::Fill(), "", kSmall, TextAnchor::MiddleLeft, kDim);
    hud->ServerNameTitleTx = serverTitle;

    // Counters, bottom-left: lives, oxygen, flashlight, on a faint shade so
    // they read over a lit floor.
    Box(e, "CountersShade", canvas, Place::At({0, 0}, {0, 0}, {760, 380}), Color(0, 0, 0, 0.35f))
        ->GetComponent<Image>()
        ->raycastTarget = false;
    hud->LifeObj = Gauge(e, canvas, "Lives", 248, "UiHeart", Color(0.9f, 0.22f, 0.2f, 1), "LIVES", false);
    hud->OxygenObj = Gauge(e, canvas, "Oxygen", 144, "UiOxygen", Color(0.35f, 0.8f, 1.0f, 1), "OXYGEN", true);
    hud->FlashlightObj =
        Gauge(e, canvas, "Flashlight", 40, "UiBattery", Color(1.0f, 0.82f, 0.3f, 1), "FLASHLIGHT", true);
    // Only the icon gets the Animator, so the pulse scales the picture and leaves the counter and
    // the bar still. The event script goes on the same object as the Animator that raises the
    // alarm.
    GameObject* oxygenIcon = &hud->OxygenObj->transform().GetChild(0)->gameObject();
    oxygenIcon->AddComponent<Animator>(OxygenGaugeAnimations());
    oxygenIcon->AddComponent<OxygenEventAnimScr>();

    // Inventory row, bottom centre (slots come from the game manager's templates).
    GameObject* inv = Element(e, "Inventory", canvas, Place::At({0.5f, 0}, {0, 40}, {1200, 110}));
    // The group lines the slots up around the centre as they come and go. At 150 wide with gaps of
    // 16, seven slots take 1146 of the 1200 units; an eighth would need 1312.
    auto* row = inv->AddComponent<HorizontalLayoutGroup>();
    row->spacing = 16;
    row->childAlignment = TextAnchor::MiddleCenter;
    hud->Inventory = inv;

    // Cross-hair with its prompt below. Sized in canvas units like the rest
    // of the HUD: 28 px at 1280x720, 84 px at 3840x2160.
    GameObject* cross = Box(e, "Cross", canvas, Place::Centre({0, 0}, {56, 56}),
                            Color(1, 1, 1, 54.0f / 255.0f), "UiCrossIdle");
    cross->GetComponent<Image>()->raycastTarget = false;
    // A soft dark strip behind the prompt keeps it readable on a lit wall.
    GameObject* promptObj = Element(e, "Prompt", cross, Place::Centre({0, -76}, {560, 76}));
    // Strip and text are components of one object, so activating the prompt brings up both.
    auto* strip = promptObj->AddComponent<Image>();
    strip->color = Color(0, 0, 0, 0.42f);
    strip->raycastTarget = false;
    Text* prompt = promptObj->AddComponent<Text>();
    prompt->fontSize = kLarge;
    prompt->alignment = TextAnchor::MiddleCenter;
    prompt->color = kText;
    prompt->raycastTarget = false;
    promptObj->SetActive(false);
    // The prompt gets no field of its own: it is reached as the child of the cross-hair, so its
    // place under this object matters.
    hud->CrossImgObj = cross;
    hud->CrossImgs = {"UiCrossIdle", "UiCrossUse"};

    BuildChatAndPlayers(e, canvas, *hud);
    BuildLobby(e, canvas, *hud);
    BuildDeathTexts(e, canvas, *hud);
    BuildNoteAndScares(e, canvas, *hud);

    BuildSurvivalHud(e, canvas);
    BuildFirstHints(e, canvas);

    GameObject* captions = Element(e, "Captions", canvas, Place::At({0.5f, 0}, {0, 170}, {1500, 360}));
    captions->AddComponent<SoundCaptionsScr>();

    // The windows come after the HUD parts so that their tint covers them, and the pause menu
    // comes after the game-over screen so that it lies on top if both are active.
    BuildGameOver(e, canvas, *hud);
    BuildPauseMenu(e, canvas, *hud);

    // The frame rate under the stage title, on its own shade so it reads on
    // bright walls too, clear of the player list on the right.
    GameObject* fpsShade = Box(e, "FpsShade", canvas, Place::At({0, 1}, {48, -175}, {190, 50}),
                               Color(0, 0, 0, 0.55f));
    fpsShade->GetComponent<Image>()->raycastTarget = false;
    Label(e, "Caption", fpsShade, Place::Fill(10), "FPS", kSmall, TextAnchor::MiddleLeft, kDim);
    Text* fps = Label(e, "Fps", fpsShade, Place::Fill(10), "", kSmall, TextAnchor::MiddleRight, kText);
    // The counter script is on the canvas and not on the shade, so hiding the shade does not
    // switch the script off as well.
    canvas->AddComponent<FpsCounterScr>()->FpsTextObj = &fps->gameObject();
    hud->FpsObj = fpsShade;
    fpsShade->SetActive(false);

    auto* nav = canvas->AddComponent<UiNavigator>();
    // These fields are filled by BuildGameOver and BuildPauseMenu, so this has to stay below those
    // calls. The settings page stands before the menu it is nested in: while it is open both are
    // active, and a search from the front meets the inner page first.
    nav->Scopes = {hud->SettingsPage, hud->GameOverObj, hud->MenuObj};
    auto* settings = hud->SettingsPage->GetComponent<SettingsPageScr>();
    // Evaluated whenever the navigator asks, not once here. The null test covers a settings page
    // without the script, in which case navigation is not suspended.
    nav->suspended = [settings] { return settings && settings->keyboardBusy(); };
    // Made last so that the frame draws over whatever it surrounds, the windows included.
    nav->SelectionFrame = Outline(e, "Selection", canvas, 5, kAccent);
    nav->SelectionFrame->SetActive(false);
    // Escape and the gamepad's B / Start are read by the overlay itself.
    return canvas;
}

void AttachInventorySlot(GameObject& slot) {
    slot.AddComponent<InvItemScr>();
}

void AttachRoomListEntry(GameObject& entry) {
    entry.AddComponent<ServerBtScr>();
}

// Only stores the builders; each one runs when its template is created. That is why "Canvas" may
// be registered before the row template it asks for, as long as this whole function has run first.
void RegisterHudTemplates(Engine& engine) {
    engine.templates().Register("Canvas", [](Engine& e) { return BuildHudCanvas(e); });
    engine.templates().Register("MainMenuCanvas", [](Engine& e) { return BuildMainMenuCanvas(e); });
    engine.templates().Register("StageButton", [](Engine& e) {
        // The templates are built without a parent, so whoever creates one has to put it under its
        // list or canvas.
        GameObject* b = Box(e, "StageBt", nullptr, Place::Centre({0, 0}, {360, 200}), Color::white(),
                            "UiStageNormal");
        Label(e, "Label", b, Place::Fill(10), "Stage", kLarge)->fontStyle = Text::FontStyle::Bold;
        auto* btn = b->AddComponent<Button>();
        // The colours multiply the picture, so factors above 1 brighten it: a red of 0.6 becomes
        // 0.81 under the pointer and 0.96 when pressed.
        btn->colors.highlightedColor = Color(1.35f, 1.25f, 1.1f, 1.0f);
        btn->colors.pressedColor = Color(1.6f, 1.4f, 1.1f, 1.0f);
        b->AddComponent<StageBtScr>();
        return b;
    });
    engine.templates().Register("PlayerListRow", [](Engine& e) {
        // The columns are fractions of the row, so they follow the width the list gives it. At 500
        // wide and before the small offsets, the name has 0 to 290, the voice button 300 to 410
        // and the lives 420 to 500.
        GameObject* row = Element(e, "PlayerRow", nullptr, Place::At({0, 1}, {0, 0}, {500, 48}));
        Label(e, "Name", row, {{0, 0}, {0.58f, 1}, {0, 0.5f}, {8, 0}, {0, 0}}, "", kSmall,
              TextAnchor::MiddleLeft);
        Text* lives = Label(e, "Lives", row, {{0.84f, 0}, {1, 1}, {1, 0.5f}, {-8, 0}, {0, 0}}, "",
                            kSmall, TextAnchor::MiddleRight, kAccent);
        // The number is the player's lives: the HUD's heart says so.
        Box(e, "Heart", &lives->gameObject(), Place::At({0, 0.5f}, {14, 0}, {26, 26}),
            Color(0.9f, 0.22f, 0.2f, 1), "UiHeart")
            ->GetComponent<Image>()
            ->raycastTarget = false;
        // Mutes this player's voice (voice/VoicePlayerRow.h fills it in).
        MakeButton(e, "Voice", row, {{0.6f, 0.08f}, {0.82f, 0.92f}, {0.5f, 0.5f}, {0, 0}, {0, 0}},
                   "mute", [] {}, 24);
        return row;
    });
    // Inventory slots: a card with its letter or number as the first child.
    auto slot = [](const char* name, Color face, const char* kind) {
        // Returns the builder instead of a slot. It copies the arguments because it runs long
        // after this call has ended; for the two strings only the pointer is copied, which holds
        // because the callers pass literals.
        return [=](Engine& e) {
            GameObject* s = Box(e, name, nullptr, Place::Centre({0, 0}, {150, 100}), face);
            Label(e, "Label", s, Place::Centre({0, 8}, {150, 70}), "", kLarge,
                  TextAnchor::MiddleCenter, Color::black())
                ->fontStyle = Text::FontStyle::Bold;
            Label(e, "Kind", s, Place::At({0.5f, 0}, {0, 4}, {150, 30}), kind, 22,
                  TextAnchor::MiddleCenter, Color(0, 0, 0, 0.7f));
            // Attached last, when the label and the kind line already exist as children.
            AttachInventorySlot(*s);
            return s;
        };
    };
    engine.templates().Register("InvKeyCard", slot("InvKeyCard", Color(0.95f, 0.75f, 0.3f, 1), "CARD"));
    engine.templates().Register("InvSafeKey", slot("InvSafeKey", Color(0.7f, 0.78f, 0.85f, 1), "SAFE"));
    engine.templates().Register("RoomListEntry", [](Engine& e) {
        GameObject* b = Box(e, "RoomEntry", nullptr, Place::At({0.5f, 1}, {0, 0}, {1500, 100}), kButton);
        // The columns meet at 55 and 80 percent: 825 and 1200 of the 1500 units. The title starts
        // 30 in and is 30 narrower than its column, so it covers 30 to 825 and does not run into
        // the stage name.
        Label(e, "Title", b, {{0, 0}, {0.55f, 1}, {0, 0.5f}, {30, 0}, {-30, 0}}, "", kBody,
              TextAnchor::MiddleLeft);
        Label(e, "Stage", b, {{0.55f, 0}, {0.8f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, "", kBody,
              TextAnchor::MiddleCenter, kAccent);
        Label(e, "Players", b, {{0.8f, 0}, {1, 1}, {1, 0.5f}, {-30, 0}, {0, 0}}, "", kBody,
              TextAnchor::MiddleRight);
        auto* btn = b->AddComponent<Button>();
        // The factors are stronger than on the stage button because they act on the plain button
        // colour and not on a picture: a red of 0.1 becomes 0.24.
        btn->colors.highlightedColor = Color(2.4f, 1.9f, 1.2f, 1.0f);
        AttachRoomListEntry(*b);
        return b;
    });
    // A sign left in the world: a floating word that faces the camera.
    engine.templates().Register("SignMarker", [](Engine& e) {
        // Keeps one size on screen, faces the viewer and goes after 6 s.
        GameObject* s = e.CreateGameObject("Sign");
        // A text in the world and not a canvas element, so it is made as a plain object and
        // whoever creates it has to give it a position.
        auto* tm = s->AddComponent<TextMesh>();
        tm->text = "HERE!";
        tm->color = Color(1.0f, 0.8f, 0.2f, 1);
        tm->bold = true;
        s->AddComponent<ConstantSizeTextScr>()->desiredSize = 0.08f;
        return s;
    });
}

}  // namespace karvoth
