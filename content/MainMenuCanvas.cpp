// The main menu's "Canvas": pages switched by the game manager's LoadMenu.
// 0 title page, 1 room list, 2 room panel, 3 single-player stages, 4 settings.
#include <algorithm>
#include <memory>
#include <vector>

#include "content/HudContent.h"
#include "content/MultiplayerMenu.h"
#include "content/UiKit.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Ui.h"
#include "scripts/ExecuteScriptScr.h"
#include "scripts/SmallBehaviours.h"
#include "ui/CanvasMenuScr.h"
#include "ui/PlayerSettingsScr.h"
#include "ui/QualityScr.h"
#include "ui/SettingsPageScr.h"
#include "ui/StageBtScr.h"
#include "ui/UiNavigator.h"

namespace karvoth {

using namespace uikit;

namespace {

// Callbacks call this at the moment of use and test the result for null, so no pointer to the
// manager is stored in the menu.
GeneralScr* Manager(Engine& e) {
    return FindGeneralScr(e);
}

// A menu button bound to an operation of the game manager.
std::function<void()> OnManager(Engine& e, void (GeneralScr::*op)()) {
    // The engine is held by reference and must outlive the button. The member pointer is applied
    // to whatever manager exists at click time, and without one the click does nothing.
    return [&e, op] {
        if (GeneralScr* g = Manager(e)) (g->*op)();
    };
}
// A button whose click runs the game manager's LoadMenu through a scripted
// event entry, as the scenes wire their page switches.
void ScriptedPageSwitch(GameObject& button, const char* page) {
    // The entry names the object, its component, the method and the argument as text. Buttons
    // wired this way are made with a null callback, so the click has one action and not two.
    auto* script = button.AddComponent<ExecuteScriptScr>();
    script->exestruct = {{"GeneralObj", "GeneralScr", "LoadMenu", page}};
}

std::function<void()> ShowPage(Engine& e, const char* page) {
    // Only the pointer to the page text is captured, so pass a string literal or other text that
    // outlives the callback.
    return [&e, page] {
        if (GeneralScr* g = Manager(e)) g->LoadMenu(page);
    };
}

// Makes a page that fills the canvas. A null title skips the heading, which the title page uses
// because it draws its own larger one.
GameObject* Page(Engine& e, GameObject* canvas, const char* name, const char* title) {
    GameObject* page = Element(e, name, canvas, Place::Fill());
    if (title) {
        Text* t = Label(e, "Title", page, Place::At({0, 1}, {140, -110}, {1800, 120}), title, kTitle,
                        TextAnchor::MiddleLeft, kAccent);
        t->fontStyle = Text::FontStyle::Bold;
    }
    // Pages begin hidden, and BuildMainMenuCanvas turns on the first one once they are all built.
    page->SetActive(false);
    return page;
}

// The title page's button column runs down from under the tagline toward the
// name field at the bottom. A phone held sideways (about 2.2:1) leaves the
// canvas too short for both, and Quit landed on YOUR NAME: on such a screen
// the column squeezes, buttons and gaps alike, into the height left between.
class ButtonColumnFitScr : public Component {
public:
    // In order from top to bottom, because a button's index decides its row.
    std::vector<Handle<GameObject>> buttons;
    float top = 440.0f;          // units below the canvas top where the first button starts
    float pitch = 124.0f;        // from one button's top to the next one's
    float height = 104.0f;       // a button's own height
    float clearBottom = 370.0f;  // units above the canvas bottom the column must keep clear

    // Works from the current canvas size on each update, so the column follows a resized or turned
    // screen. With five buttons the full column is 124 * 4 + 104 = 600 units. A canvas 1200 units
    // tall leaves 1200 - 440 - 370 = 390, so the squeeze is 0.65.
    void Update() override {
        const Canvas* canvas = gameObject().GetComponentInParent<Canvas>();
        // The empty check also protects size() - 1 below, which would wrap around on an unsigned
        // zero, and the scale check keeps the division valid.
        if (!canvas || buttons.empty() || canvas->scaleFactor() <= 0.0f) return;
        // Screen pixels divided by the scale factor give the height in canvas units, the same
        // units as the fields above.
        const float tall = canvas->screenSize().y / canvas->scaleFactor();
        const float full = pitch * static_cast<float>(buttons.size() - 1) + height;
        // The upper limit of 1 keeps a tall screen from stretching the column. The lower limit of
        // 0.6 stops the buttons shrinking further, and with five buttons it is reached at 1170
        // units.
        const float squeeze = std::clamp((tall - top - clearBottom) / full, 0.6f, 1.0f);
        for (size_t i = 0; i < buttons.size(); ++i)
            if (auto* rt = buttons[i] ? buttons[i]->GetComponent<RectTransform>() : nullptr) {
                // Positions are measured from the top edge with y pointing up, hence the minus
                // sign. At a squeeze of 0.65 the last button ends at 440 + 600 * 0.65 = 830,
                // exactly 370 above the bottom of a 1200-unit canvas.
                rt->anchoredPosition.y = -(top + pitch * squeeze * static_cast<float>(i));
                rt->sizeDelta.y = height * squeeze;
            }
    }
};

GameObject* TitlePage(Engine& e, GameObject* canvas, CanvasMenuScr& menu) {
    GameObject* page = Page(e, canvas, "MainPage", nullptr);
    Text* name = Label(e, "GameName", page, Place::At({0, 1}, {140, -150}, {1400, 200}), "KARVOTH",
                       180, TextAnchor::MiddleLeft, kAccent);
    name->fontStyle = Text::FontStyle::Bold;
    Label(e, "Tagline", page, Place::At({0, 1}, {150, -330}, {1400, 60}),
          "Find the keys. Keep your light. Do not let them see you.", kBody,
          TextAnchor::MiddleLeft, kDim);

    // A null run marks a button that gets its click from a scripted page switch in the loop below.
    struct Entry {
        const char* name;
        const char* label;
        std::function<void()> run;
    } entries[] = {
        {"PlayBt", "Play", OnManager(e, &GeneralScr::StartGame)},
        {"StagesBt", "Choose stage", nullptr},
        {"MultiplayerBt", "Multiplayer",
         [&e, &menu] {
             // The connecting notice goes up before the connection is asked for. The menu
             // component is captured by reference and sits on the canvas that holds this button.
             menu.ShowConnecting();
             if (GeneralScr* g = Manager(e)) g->ConnectToMaster();
         }},
        {"SettingsBt", "Settings", nullptr},
        {"QuitBt", "Quit", OnManager(e, &GeneralScr::Exit)},
    };
    // Added before the buttons so that its own top, pitch and height place them, which keeps the
    // first layout and later updates on the same numbers.
    auto* column = page->AddComponent<ButtonColumnFitScr>();
    float y = -column->top;
    for (Entry& en : entries) {
        // The callback is moved out of the entry, so entries must not be used for clicks after
        // this loop.
        Button* b = MakeButton(e, en.name, page, Place::At({0, 1}, {140, y}, {640, column->height}),
                               en.label, std::move(en.run), kLarge);
        const std::string n = en.name;
        // The page numbers are positions in the Menus list, 3 for stages and 4 for settings.
        if (n == "StagesBt") ScriptedPageSwitch(b->gameObject(), "3");
        if (n == "SettingsBt") ScriptedPageSwitch(b->gameObject(), "4");
        column->buttons.push_back(&b->gameObject());
        y -= column->pitch;
    }

    // Level with the Multiplayer button of an unsqueezed column: the third row starts at 440 + 2 *
    // 124 = 688. The menu component keeps the object to show its status text.
    menu.ConnectStatusTx = &Label(e, "ConnectStatus", page, Place::At({0, 1}, {820, -688}, {1500, 60}),
                                  "", kBody, TextAnchor::MiddleLeft)
                                ->gameObject();

    // Nickname, bottom-left, stored when an edit ends.
    Label(e, "NameTitle", page, Place::At({0, 0}, {140, 300}, {640, 50}), "YOUR NAME", kSmall,
          TextAnchor::MiddleLeft, kDim);
    InputField* nick = MakeField(e, "NameInput", page, Place::At({0, 0}, {140, 200}, {640, 96}),
                                 "Nickname", 20);
    menu.NameInput = &nick->gameObject();

    // Quality, next to the name.
    GameObject* q = Element(e, "Quality", page, Place::At({0, 0}, {860, 200}, {700, 150}));
    Label(e, "Title", q, Place::At({0, 1}, {0, 0}, {700, 50}), "QUALITY", kSmall,
          TextAnchor::MiddleLeft, kDim);
    auto* qs = q->AddComponent<QualityScr>();
    // The order matters twice: the position becomes the text passed to SetQuality ("0" for High,
    // "2" for Low), and the same position picks the button object given to QualityScr below.
    const char* names[] = {"High", "Middle", "Low"};
    GameObject* bts[3];
    for (int i = 0; i < 3; ++i) {
        // Made inside the loop and captured by value, so each button keeps its own index after the
        // loop has moved on.
        std::string idx = std::to_string(i);
        // A step of 230 with a width of 210 leaves gaps of 20, and the row ends at 670 inside the
        // 700-unit parent.
        bts[i] = &MakeButton(e, std::string(names[i]) + "Bt", q,
                             Place::At({0, 0}, {230.0f * static_cast<float>(i), 0}, {210, 96}),
                             names[i], [qs, idx] { qs->SetQuality(idx); })
                      ->gameObject();
    }
    qs->HighBtTr = bts[0];
    qs->MiddleBtTr = bts[1];
    qs->LowBtTr = bts[2];

    AddRelayPanel(e, page);

    Label(e, "Hint", page, Place::At({0, 0}, {140, 70}, {2000, 50}),
          "Mouse, keyboard (Tab / arrows / Enter), gamepad (D-pad / A / B) or touch", kSmall,
          TextAnchor::MiddleLeft, kDim);
    return page;
}

// Builds the fixed parts of the page and leaves the list empty. The menu component receives the
// list's content object, the empty-list label, the code field and the loading panel.
GameObject* RoomListPage(Engine& e, GameObject* canvas, CanvasMenuScr& menu) {
    GameObject* page = Page(e, canvas, "RoomsPage", "Rooms");
    GameObject* list = Panel(e, "RoomList", page, Place::At({0, 1}, {140, -240}, {1560, 900}));
    GameObject* content = Element(e, "Content", list, Place::Fill(20));
    // Rows added to the content object are stacked by this group and widened to the list, so they
    // need no position of their own.
    auto* col = content->AddComponent<VerticalLayoutGroup>();
    col->spacing = 12;
    col->childControlWidth = true;
    col->childForceExpandWidth = true;
    menu.ListOfServersContent = content;
    menu.NoRoomsTx = &Label(e, "NoRooms", list, Place::Fill(40),
                            "No rooms yet. Create one, or refresh the list.", kBody,
                            TextAnchor::MiddleCenter, kDim)
                          ->gameObject();

    // The list ends at 140 + 1560 = 1700, so this button column starts 80 units to its right.
    const float x = 1780;
    MakeButton(e, "CreateBt", page, Place::At({0, 1}, {x, -240}, {640, 110}), "Create room",
               OnManager(e, &GeneralScr::CreateRoom), kLarge);
    MakeButton(e, "CreatePrivateBt", page, Place::At({0, 1}, {x, -370}, {640, 110}),
               "Create private room", OnManager(e, &GeneralScr::CreatePrivateRoom), kBody);
    MakeButton(e, "RefreshBt", page, Place::At({0, 1}, {x, -500}, {640, 110}), "Refresh list",
               OnManager(e, &GeneralScr::FindRooms), kBody);
    Label(e, "CodeTitle", page, Place::At({0, 1}, {x, -660}, {640, 50}), "PRIVATE ROOM CODE",
          kSmall, TextAnchor::MiddleLeft, kDim);
    InputField* code = MakeField(e, "ConnectInput", page, Place::At({0, 1}, {x, -720}, {640, 96}),
                                 "5 digits", 12);
    menu.ConnectInput = &code->gameObject();
    MakeButton(e, "JoinCodeBt", page, Place::At({0, 1}, {x, -830}, {640, 110}), "Join by code",
               OnManager(e, &GeneralScr::ConnectPrivateRoom), kBody);
    // Leaving this page also drops the connection. The navigator's back action in
    // BuildMainMenuCanvas does the same, so change the two together.
    MakeButton(e, "BackBt", page, Place::At({0, 1}, {x, -1030}, {640, 110}), "Back",
               [&e] {
                   if (GeneralScr* g = Manager(e)) {
                       g->Disconnect();
                       g->LoadMenu("0");
                   }
               },
               kLarge);

    // Covers the whole page and stays hidden until joining starts. The navigator also lists it as
    // a scope of its own.
    GameObject* loading = Box(e, "Loading", page, Place::Fill(), Color(0, 0, 0, 0.7f));
    Label(e, "Text", loading, Place::Centre({0, -120}, {1200, 80}), "Joining the room...", kLarge);
    GameObject* spinner = Box(e, "Spinner", loading, Place::Centre({0, 60}, {140, 140}), kAccent, "UiCrossUse");
    // The turning picture is decoration and should not catch the pointer.
    spinner->GetComponent<Image>()->raycastTarget = false;
    spinner->AddComponent<RotateScr>();
    loading->SetActive(false);
    menu.Menu2_Loading = loading;
    return page;
}

// Used by both the room panel and the single-player page, which differ only in where the grid goes
// and which menu field receives it.
GameObject* StageGrid(Engine& e, GameObject* parent, const Place& p) {
    GameObject* grid = Element(e, "Stages", parent, p);
    auto* g = grid->AddComponent<GridLayoutGroup>();
    // Five columns take 5 * 360 + 4 * 28 = 1912 units and two rows take 428, so ten stage buttons
    // fit the 2000 by 460 area both callers give.
    g->cellSize = {360, 200};
    g->spacing = {28, 28};
    g->constraint = GridLayoutGroup::Constraint::FixedColumnCount;
    g->constraintCount = 5;
    return grid;
}

GameObject* RoomPanelPage(Engine& e, GameObject* canvas, CanvasMenuScr& menu) {
    GameObject* page = Page(e, canvas, "RoomPanelPage", "Room");
    menu.ServerNameTx = &Label(e, "ServerName", page, Place::At({0, 1}, {140, -250}, {1600, 70}),
                               "Server: ", kLarge, TextAnchor::MiddleLeft)->gameObject();
    menu.PlayersCountTx = &Label(e, "PlayersCount", page, Place::At({0, 1}, {140, -330}, {1600, 60}),
                                 "Players: 1/4", kBody, TextAnchor::MiddleLeft, kDim)->gameObject();
    // The grid is left empty here and given to the menu component, apart from the single-player
    // grid.
    menu.StagesMpListContent = StageGrid(e, page, Place::At({0, 1}, {140, -430}, {2000, 460}));
    Button* start = MakeButton(e, "StartServerBt", page, Place::At({0, 0}, {140, 140}, {640, 120}),
                               "Start", OnManager(e, &GeneralScr::StartGame), kLarge);
    menu.StartServerBt = &start->gameObject();
    // Uses FullDisconnect, where the room list's Back uses Disconnect. The navigator's back action
    // makes the same distinction.
    MakeButton(e, "LeaveBt", page, Place::At({0, 0}, {820, 140}, {640, 120}), "Leave",
               [&e] {
                   if (GeneralScr* g = Manager(e)) {
                       g->FullDisconnect();
                       g->LoadMenu("0");
                   }
               },
               kLarge);
    return page;
}

GameObject* StagesPage(Engine& e, GameObject* canvas, CanvasMenuScr& menu) {
    GameObject* page = Page(e, canvas, "StagesPage", "Choose a stage");
    Label(e, "Hint", page, Place::At({0, 1}, {146, -210}, {1800, 60}),
          "Finished stages stay open. Locked ones are grey.", kBody, TextAnchor::MiddleLeft, kDim);
    menu.StagesListContent = StageGrid(e, page, Place::At({0, 1}, {140, -320}, {2000, 460}));
    MakeButton(e, "PlayBt", page, Place::At({0, 0}, {140, 140}, {640, 120}), "Play",
               OnManager(e, &GeneralScr::StartGame), kLarge);
    // Made without a callback because the scripted switch on the next line supplies its click.
    Button* back = MakeButton(e, "BackBt", page, Place::At({0, 0}, {820, 140}, {640, 120}), "Back",
                              nullptr, kLarge);
    ScriptedPageSwitch(back->gameObject(), "0");
    return page;
}

}  // namespace

// Assembles the menu in dependency order: pictures first, then the canvas and its components, then
// the pages that fill in the menu's fields, and last the navigator, which needs the finished
// pages.
GameObject* BuildMainMenuCanvas(Engine& e) {
    RegisterUiPictures(e);
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->SetLayer(5);
    canvas->AddComponent<Canvas>();
    // Must exist before the page builders run, since they store their labels, lists and buttons in
    // it.
    auto* menu = canvas->AddComponent<CanvasMenuScr>();
    canvas->AddComponent<PlayerSettingsScr>();

    // A dark wash on the left keeps the text readable over the 3D backdrop.
    Box(e, "Shade", canvas, {{0, 0}, {0.9f, 1}, {0, 0.5f}, {0, 0}, {0, 0}}, Color::white(), "UiShadeLeft")
        ->GetComponent<Image>()
        ->raycastTarget = false;

    // The position in this array is the number LoadMenu receives as text, so reordering it would
    // send every page switch to the wrong page. The last slot is filled separately because the
    // settings page takes a back callback and not the menu component.
    GameObject* pages[5] = {TitlePage(e, canvas, *menu), RoomListPage(e, canvas, *menu),
                            RoomPanelPage(e, canvas, *menu), StagesPage(e, canvas, *menu), nullptr};
    pages[4] = BuildSettingsPage(e, canvas, ShowPage(e, "0"));
    for (GameObject* p : pages) menu->Menus.push_back(p);
    pages[0]->SetActive(true);

    menu->StageBtToCreateObj = e.templates().Get("StageButton");
    menu->StageBtSelectImg = "UiStageSelected";
    menu->StageBtUnselectImg = "UiStageNormal";
    menu->VerTx = &Label(e, "Version", canvas, Place::At({1, 0}, {-40, 30}, {600, 50}), "", kSmall,
                         TextAnchor::MiddleRight, kDim)
                       ->gameObject();

    auto* nav = canvas->AddComponent<UiNavigator>();
    // The loading panel blocks the room list while it shows.
    nav->Scopes = {pages[4], menu->Menu2_Loading, pages[3], pages[2], pages[1], pages[0]};
    auto* settings = pages[4]->GetComponent<SettingsPageScr>();
    // Navigation pauses while the settings page reports its keyboard as busy. The component
    // pointer is tested first, as the lookup may find none.
    nav->suspended = [settings] { return settings && settings->keyboardBusy(); };
    // Returns false when there is nothing to go back from, either on the title page or without a
    // manager, and true once it has returned to the title page.
    nav->onBack = [&e, menu] {
        GeneralScr* g = Manager(e);
        if (!g || menu->Menus[0]->activeSelf()) return false;
        // The active page is checked before LoadMenu switches pages, because it decides how to
        // disconnect. Stages and settings need no disconnect and simply return.
        if (menu->Menus[1]->activeSelf()) g->Disconnect();
        if (menu->Menus[2]->activeSelf()) g->FullDisconnect();
        g->LoadMenu("0");
        return true;
    };
    // One frame on the canvas itself serves all pages, so hiding a page does not hide it. It
    // starts out hidden.
    nav->SelectionFrame = Outline(e, "Selection", canvas, 5, kAccent);
    nav->SelectionFrame->SetActive(false);
    return canvas;
}

}  // namespace karvoth
