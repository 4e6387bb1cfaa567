/*
 * Start fills the nickname field and builds the level buttons, and Update then keeps the shown
 * page current by polling the game manager instead of waiting for change events. Both level lists
 * rely on one rule: the button at child position k stands for level k + 1, so nothing else may be
 * put among those children. ShowConnecting begins a timed attempt that Update ends, either on
 * success or with a failure line. The pointer to the game manager may be null, and the code checks
 * it before use.
 */
#include "ui/CanvasMenuScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "net/ClientScr.h"
#include "ui/StageBtScr.h"

namespace karvoth {

namespace {
Text* FirstChildText(GameObject* obj) {
    if (!obj || obj->transform().childCount() == 0) return nullptr;
    return obj->transform().GetChild(0)->gameObject().GetComponent<Text>();
}
}  // namespace

CanvasMenuScr::CanvasMenuScr() {
    Bind("OnNickChanged", [this] { OnNickChanged(); });
    Bind("Menu2_ShowLoading", [this] { Menu2_ShowLoading(); });
    Bind("Menu2_HideLoading", [this] { Menu2_HideLoading(); });
}

void CanvasMenuScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    auto* field = NameInput ? NameInput->GetComponent<InputField>() : nullptr;
    if (field) {
        if (_GeneralScr) field->SetText(_GeneralScr->Nickname);
        field->onEndEdit.Subscribe(this, [this](const std::string&) { OnNickChanged(); });
    }
    if (_GeneralScr && StageBtToCreateObj) {
        const GeneralScr& g = *_GeneralScr;
        for (size_t i = 0; i < g.Levels.size(); ++i) {
            // Levels are skipped only from the end, which keeps the buttons in step with the
            // numbering ColourList uses. With 5 levels, NumAvailableLevels 3 and
            // IsAvailableAllLevels false, i = 0, 1, 2 get buttons 1 to 3 and i = 3, 4 get none.
            if (!g.IsAvailableAllLevels && static_cast<int32_t>(i) >= g.NumAvailableLevels) continue;
            for (GameObject* content : {StagesListContent.get(), StagesMpListContent.get()}) {
                if (!content) continue;
                CreatedStageBt = engine().Instantiate(StageBtToCreateObj, &content->transform(), false);
                if (auto* bt = CreatedStageBt ? CreatedStageBt->GetComponent<StageBtScr>() : nullptr)
                    bt->StageNum = static_cast<int32_t>(i) + 1;
            }
        }
    }
    if (Text* t = VerTx ? VerTx->GetComponent<Text>() : nullptr)
        t->SetText("v" + engine().platform().version);
}

// Works from child positions, not from StageNum. With OpenedLevel 3 and SelectedLevel 2, the first
// three buttons are white and the fourth is grey, and the second one carries the selected picture.
void CanvasMenuScr::ColourList(GameObject* content) {
    if (!content || !_GeneralScr) return;
    const auto& kids = content->transform().children();
    for (size_t k = 0; k < kids.size(); ++k) {
        GameObject& bt = kids[k]->gameObject();
        const int32_t num = static_cast<int32_t>(k) + 1;
        if (Text* t = FirstChildText(&bt))
            t->color = static_cast<int32_t>(k) < _GeneralScr->OpenedLevel ? Color::white()
                                                                         : Color::gray();
        if (auto* img = bt.GetComponent<Image>())
            img->sprite = _GeneralScr->SelectedLevel == num ? StageBtSelectImg : StageBtUnselectImg;
    }
}

void CanvasMenuScr::ShowConnecting() {
    Text* t = ConnectStatusTx ? ConnectStatusTx->GetComponent<Text>() : nullptr;
    if (!t || !_GeneralScr) return;
    const ClientScr* client = _GeneralScr->GetComponent<ClientScr>();
    where_ = client ? client->ServerIP + ":" + std::to_string(client->ServerPort) : "the server";
    t->SetText("Connecting to " + where_ + "...");
    t->color = Color(0.85f, 0.85f, 0.8f, 1);
    // A value above zero is what makes Update watch the attempt; without a label or game manager
    // the early return leaves it as it was.
    connectWait_ = ConnectWaitSeconds;
    // A new attempt: the last one's "no relay answers" is no longer news.
    _GeneralScr->RelayUnreachable = false;
}

void CanvasMenuScr::Update() {
    if (connectWait_ > 0 && _GeneralScr) {
        Text* t = ConnectStatusTx ? ConnectStatusTx->GetComponent<Text>() : nullptr;
        // Unscaled time keeps the wait at real seconds whatever the time scale is.
        connectWait_ -= engine().time().unscaledDeltaTime();
        // Success is tested first, so a connection made in the frame where the time runs out still
        // clears the line.
        if (_GeneralScr->IsMultiplayer) {
            connectWait_ = 0;
            if (t) t->SetText("");
        } else if ((connectWait_ <= 0 || _GeneralScr->RelayUnreachable) && t) {
            // Out of time, or refused at once: one status line, never
            // "Connecting" beside a refusal.
            connectWait_ = 0;
            t->SetText("No answer from " + where_ + ". Is the relay server running?");
            t->color = Color(1.0f, 0.45f, 0.35f, 1);
        }
    }
    if (NoRoomsTx && ListOfServersContent) {
        const bool none = ListOfServersContent->transform().childCount() == 0;
        if (NoRoomsTx->activeSelf() != none) NoRoomsTx->SetActive(none);
    }
    if (Menus.size() > 3 && Menus[3] && Menus[3]->activeSelf()) ColourList(StagesListContent);
    if (Menus.size() > 2 && Menus[2] && Menus[2]->activeSelf()) ColourList(StagesMpListContent);
}

void CanvasMenuScr::OnNickChanged() {
    auto* field = NameInput ? NameInput->GetComponent<InputField>() : nullptr;
    if (!field || !_GeneralScr) return;
    GetNameString = field->text();
    // An empty name is never stored: the field goes back to the nickname in use.
    if (!GetNameString.empty()) {
        _GeneralScr->Nickname = GetNameString;
        engine().settings().SetString(GeneralScr::kNicknameKey, GetNameString);
        engine().settings().Save();
    } else {
        field->SetText(_GeneralScr->Nickname);
    }
}

void CanvasMenuScr::Menu2_ShowLoading() {
    if (Menu2_Loading) Menu2_Loading->SetActive(true);
}

void CanvasMenuScr::Menu2_HideLoading() {
    if (Menu2_Loading) Menu2_Loading->SetActive(false);
}

}  // namespace karvoth
