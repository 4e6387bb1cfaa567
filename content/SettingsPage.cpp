// The player settings page, shared by the main menu and the pause menu.
#include "content/HudContent.h"
#include "content/UiKit.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "ui/SettingsPageScr.h"

namespace karvoth {

using namespace uikit;

// Builds the page under parent and returns it hidden, so the caller must activate it to show it.
// The buttons hold no state: they call the page's SettingsPageScr with a row index, and that
// script reaches the labels and bars through the Rows and KeyRows filled here.
GameObject* BuildSettingsPage(Engine& e, GameObject* parent, std::function<void()> onClose) {
    GameObject* page = Box(e, "SettingsPage", parent, Place::Fill(), Color(0, 0, 0, 0.55f));
    page->SetTag("Windows");
    auto* scr = page->AddComponent<SettingsPageScr>();
    scr->onClose = std::move(onClose);
    GameObject* panel = Panel(e, "Panel", page, Place::Centre({0, 0}, {2300, 1320}));
    Text* title = Label(e, "Title", panel, Place::At({0.5f, 1}, {0, -60}, {1200, 90}), "Settings",
                        kTitle - 24, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = Text::FontStyle::Bold;

    // Both columns use these, so setting i and key i line up: y = -170 - 88 * i, which puts row 2
    // at -346. Rows are 80 high, leaving a gap of 8.
    const float rowH = 88, top = -170;
    // Left column: one row per setting: name, "<", value (with a bar for
    // sliders), ">".
    Label(e, "General", panel, Place::At({0, 1}, {80, -130}, {600, 50}), "GENERAL", kSmall,
          TextAnchor::MiddleLeft, kDim);
    const auto& all = PlayerSettings::All();
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        const float y = top - rowH * static_cast<float>(i);
        GameObject* row = Element(e, std::string(s.key), panel, Place::At({0, 1}, {80, y}, {1240, 80}));
        Label(e, "Name", row, Place::At({0, 0.5f}, {0, 0}, {520, 80}), std::string(s.label), kBody,
              TextAnchor::MiddleLeft);
        // Across the row, "<" spans 540 to 636, the value box 652 to 1112 and ">" 1128 to 1224, so
        // a wider box must push ">" along to keep the gaps of 16.
        MakeButton(e, "Less", row, Place::At({0, 0.5f}, {540, 0}, {96, 74}), "<",
                   [scr, i] { scr->Change(i, -1); }, kLarge);
        GameObject* box = Box(e, "Value", row, Place::At({0, 0.5f}, {652, 0}, {460, 74}),
                              Color(0.07f, 0.075f, 0.09f, 1));
        SettingsPageScr::Row r;
        // The row keeps a pointer into the list from All(), so that list must outlive the page and
        // its elements must stay put.
        r.setting = &s;
        if (s.kind == PlayerSettings::Setting::Kind::Slider)
            // A press on the bar sets the value there.
            r.fill = SliderFill(e, box, [scr, i](float f) { scr->SetFraction(i, f); });
        r.value = Label(e, "Text", box, Place::Fill(), "", kBody);
        MakeButton(e, "More", row, Place::At({0, 0.5f}, {1128, 0}, {96, 74}), ">",
                   [scr, i] { scr->Change(i, +1); }, kLarge);
        // Exactly one push per setting, in list order: the callbacks above captured i and rely on
        // it matching this row's place in Rows.
        scr->Rows.push_back(r);
    }

    // Right column: the keys.
    Label(e, "Keys", panel, Place::At({1, 1}, {-80, -130}, {840, 50}), "KEYS", kSmall,
          TextAnchor::MiddleLeft, kDim);
    const auto& binds = PlayerSettings::Bindings();
    for (size_t i = 0; i < binds.size(); ++i) {
        const auto& b = binds[i];
        const float y = top - rowH * static_cast<float>(i);
        GameObject* row = Element(e, std::string(b.key), panel, Place::At({1, 1}, {-80, y}, {840, 80}));
        Label(e, "Name", row, Place::At({0, 0.5f}, {0, 0}, {420, 80}), std::string(b.label), kBody,
              TextAnchor::MiddleLeft);
        Button* bt = MakeButton(e, "Key", row, Place::At({1, 0.5f}, {0, 0}, {400, 74}), "",
                                [scr, i] { scr->StartCapture(i); });
        // The same index rule holds for StartCapture(i). The button starts blank, and its label is
        // stored for the script to fill.
        scr->KeyRows.push_back({&b, ButtonLabel(&bt->gameObject())});
    }
    // Sits 0.2 of a row below where the next key would go: with 5 bindings, y = -170 - 88 * 5.2 =
    // -627.6.
    Label(e, "KeysHint", panel, Place::At({1, 1}, {-80, top - rowH * (static_cast<float>(binds.size()) + 0.2f)}, {840, 60}),
          "Press a key button, then the new key (Esc keeps the old one).", kSmall,
          TextAnchor::MiddleRight, kDim);

    // A child of page, so it can only be visible while the settings page is.
    GameObject* voice = BuildVoiceSettingsPage(e, page);
    MakeButton(e, "VoiceBt", panel, Place::At({0, 0}, {80, 60}, {400, 110}), "Voice chat...",
               [voice] { voice->SetActive(true); }, kBody);
    MakeButton(e, "ResetBt", panel, Place::At({0.5f, 0}, {-330, 60}, {560, 110}),
               "Reset to defaults", [scr] { scr->ResetToDefaults(); }, kBody);
    MakeButton(e, "BackBt", panel, Place::At({0.5f, 0}, {330, 60}, {560, 110}), "Back",
               [scr] { scr->Close(); }, kLarge);
    page->SetActive(false);
    return page;
}

}  // namespace karvoth
