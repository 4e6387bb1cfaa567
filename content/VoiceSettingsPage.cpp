// The voice page of the settings, opened from the settings page.
#include "content/HudContent.h"
#include "content/UiKit.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "voice/VoiceSettings.h"
#include "voice/VoiceSettingsScr.h"

namespace karvoth {

using namespace uikit;

// Builds the voice page under `parent` and returns it hidden. Rows on the left step the voice
// settings and the two sound devices, while the right column holds the level meter, status and
// hint. The function only lays things out: the value, level and status texts start blank, and
// their pointers go to the VoiceSettingsScr on the page, whose methods the buttons call. That
// component is added first because the callbacks capture its pointer.
GameObject* BuildVoiceSettingsPage(Engine& e, GameObject* parent) {
    GameObject* page = Box(e, "VoicePage", parent, Place::Fill(), Color(0, 0, 0, 0.4f));
    auto* scr = page->AddComponent<VoiceSettingsScr>();
    GameObject* panel = Panel(e, "Panel", page, Place::Centre({0, 0}, {2300, 1320}));
    Text* title = Label(e, "Title", panel, Place::At({0.5f, 1}, {0, -60}, {1200, 90}),
                        "Voice chat", kTitle - 24, TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = Text::FontStyle::Bold;

    const float rowH = 88, top = -170;
    Label(e, "Talking", panel, Place::At({0, 1}, {80, -130}, {600, 50}), "TALKING AND HEARING",
          kSmall, TextAnchor::MiddleLeft, kDim);
    // One row: name, "<", value, ">"; returns the value's box.
    auto row = [&](const std::string& name, const std::string& label, float y,
                   std::function<void(int)> step) {
        // Across a row the parts run 540 to 636 for "<", 652 to 1112 for the value and 1128 to
        // 1224 for ">", with gaps of 16, inside a width of 1240.
        GameObject* r = Element(e, name, panel, Place::At({0, 1}, {80, y}, {1240, 80}));
        Label(e, "Name", r, Place::At({0, 0.5f}, {0, 0}, {520, 80}), label, kBody,
              TextAnchor::MiddleLeft);
        // Both buttons copy `step`, since the parameter is gone once the row is built but the
        // clicks come later.
        MakeButton(e, "Less", r, Place::At({0, 0.5f}, {540, 0}, {96, 74}), "<",
                   [step] { step(-1); }, kLarge);
        MakeButton(e, "More", r, Place::At({0, 0.5f}, {1128, 0}, {96, 74}), ">",
                   [step] { step(+1); }, kLarge);
        return Box(e, "Value", r, Place::At({0, 0.5f}, {652, 0}, {460, 74}),
                   Color(0.07f, 0.075f, 0.09f, 1));
    };
    const auto& all = VoiceSettings::All();
    for (size_t i = 0; i < all.size(); ++i) {
        const auto& s = all[i];
        // Rows are 88 apart and 80 high, so 8 stays free between them; the third (i = 2) sits at
        // -170 - 176 = -346.
        GameObject* box = row(std::string(s.key), std::string(s.label), top - rowH * float(i),
                              [scr, i](int d) { scr->Change(i, d); });
        VoiceSettingsScr::Row r;
        // A pointer, not a copy: the settings list must outlive this page.
        r.setting = &s;
        if (s.kind == PlayerSettings::Setting::Kind::Slider)
            r.fill = SliderFill(e, box, [scr, i](float f) { scr->SetFraction(i, f); });
        r.value = Label(e, "Text", box, Place::Fill(), "", kBody);
        // One push per pass keeps the index in Rows equal to the `i` the callbacks captured;
        // skipping a setting would break that match.
        scr->Rows.push_back(r);
    }
    const std::pair<VoiceSettingsScr::Device, const char*> devices[] = {
        {VoiceSettingsScr::Device::Input, "Microphone"},
        {VoiceSettingsScr::Device::Output, "Sound output"}};
    for (size_t d = 0; d < 2; ++d) {
        // Device rows carry on below the last setting, so a new setting moves them down.
        const float y = top - rowH * float(all.size() + d);
        GameObject* box = row(d == 0 ? "VoiceInput" : "VoiceOutput", devices[d].second, y,
                              [scr, d](int k) { scr->ChangeDevice(d, k); });
        scr->DeviceRows.push_back({devices[d].first, Label(e, "Text", box, Place::Fill(), "", kSmall)});
    }

    // Right column: the microphone's level, with the activation mark.
    Label(e, "LevelTitle", panel, Place::At({1, 1}, {-80, -130}, {840, 50}), "MICROPHONE LEVEL",
          kSmall, TextAnchor::MiddleLeft, kDim);
    GameObject* meter = Box(e, "Meter", panel, Place::At({1, 1}, {-80, -210}, {840, 64}),
                            Color(0.07f, 0.075f, 0.09f, 1));
    // The pivot is on the left edge, so scaling x grows the bar rightwards from there.
    GameObject* fill = Box(e, "Fill", meter, {{0, 0}, {1, 1}, {0, 0.5f}, {0, 0}, {0, 0}},
                           Color(0.35f, 0.75f, 0.4f, 0.85f));
    fill->transform().SetLocalScale(Vector3(0, 1, 1));
    // Anchored to the meter's left edge and stretched over its height: 8 wide and 64 + 16 = 80
    // high, so it sticks out 8 above and below.
    GameObject* mark = Box(e, "Threshold", meter, {{0, 0}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {8, 16}},
                           kAccent);
    for (GameObject* o : {meter, fill, mark}) o->GetComponent<Image>()->raycastTarget = false;
    // The right edge at -500 less the width of 420 gives -920, the meter's own left end.
    Label(e, "ScaleLow", panel, Place::At({1, 1}, {-500, -262}, {420, 40}), "-60 dB", 24,
          TextAnchor::MiddleLeft, kDim);
    Label(e, "ScaleHigh", panel, Place::At({1, 1}, {-80, -262}, {420, 40}), "0 dB", 24,
          TextAnchor::MiddleRight, kDim);
    scr->MeterFill = fill;
    scr->ThresholdMark = mark;
    scr->MeterText = Label(e, "Level", panel, Place::At({1, 1}, {-80, -320}, {840, 60}), "", kBody,
                           TextAnchor::MiddleLeft);
    scr->StatusText = Label(e, "Status", panel, Place::At({1, 1}, {-80, -460}, {840, 200}), "",
                            kSmall, TextAnchor::UpperLeft, kDim);
    Label(e, "Hint", panel, Place::At({1, 1}, {-80, -700}, {840, 200}),
          "Others hear you at your hero: softer with distance, muffled through walls, "
          "over the radio once you are dead. The watchers hear you too.",
          kSmall, TextAnchor::UpperLeft, kDim);

    MakeButton(e, "ResetBt", panel, Place::At({0.5f, 0}, {-330, 60}, {560, 110}),
               "Reset to defaults", [scr] { scr->ResetToDefaults(); }, kBody);
    // Back only hides the page, so its objects and row pointers stay for the next opening.
    MakeButton(e, "BackBt", panel, Place::At({0.5f, 0}, {330, 60}, {560, 110}), "Back",
               [page] { page->SetActive(false); }, kLarge);
    page->SetActive(false);
    return page;
}

}  // namespace karvoth
