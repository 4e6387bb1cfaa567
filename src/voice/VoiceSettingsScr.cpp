/*
 * Runs the voice page: it shows the live input level and a status line and lets the player step
 * through the sound devices. Changes go through the settings store: ChangeDevice and
 * ResetToDefaults write and save, Update notices a changed store and calls Refresh, and
 * VoiceChatScr reads the same keys for itself. The meter and the status are redrawn on each
 * Update, the device names and the threshold mark only in Refresh.
 */
#include "voice/VoiceSettingsScr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/audio/AudioOutputs.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/Microphone.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "voice/VoiceChatScr.h"
#include "voice/VoiceSettings.h"

namespace karvoth {

// Looked up on each call instead of being kept. Null is a normal result in a scene without voice
// chat, and the page then shows a level of -120.
VoiceChatScr* VoiceSettingsScr::Voice() const {
    GameObject* hub = engine().Find("GeneralObj");
    return hub ? hub->GetComponent<VoiceChatScr>() : nullptr;
}

// The flag only asks for the microphone; VoiceChatScr opens it in its own Update, and OnDisable
// must take the request back.
void VoiceSettingsScr::OnEnable() {
    if (VoiceChatScr* v = Voice()) v->MeterWanted = true;
    Refresh();
}

void VoiceSettingsScr::OnDisable() {
    if (VoiceChatScr* v = Voice()) v->MeterWanted = false;
}

std::vector<std::string> VoiceSettingsScr::DevicesOf(Device which) const {
    AudioSystem& audio = Audio(engine());
    std::vector<std::string> list;
    if (which == Device::Input) {
        if (Microphone* m = audio.microphone()) list = m->Devices();
    } else if (AudioOutputs* o = audio.outputs()) {
        list = o->Devices();
    }
    // The empty name stands for the system default and is put first when the device list lacks it.
    // The result therefore has at least one entry, which ChangeDevice needs for its remainder by
    // the list size.
    if (std::find(list.begin(), list.end(), std::string()) == list.end())
        list.insert(list.begin(), std::string());
    return list;
}

void VoiceSettingsScr::ChangeDevice(size_t row, int steps) {
    if (row >= DeviceRows.size()) return;
    const Device which = DeviceRows[row].which;
    const auto key = which == Device::Input ? VoiceSettings::kInputDevice : VoiceSettings::kOutputDevice;
    const std::vector<std::string> list = DevicesOf(which);
    SettingsStore& store = engine().settings();
    const std::string now = store.GetString(key, "");
    auto it = std::find(list.begin(), list.end(), now);
    const int n = static_cast<int>(list.size());
    // A stored device that is no longer listed counts as the first entry, so stepping starts from
    // there.
    int i = it == list.end() ? 0 : static_cast<int>(it - list.begin());
    // The second remainder wraps negative steps: with 3 entries, one step back from 0 gives -1,
    // then 2, the last entry.
    i = (((i + steps) % n) + n) % n;
    store.SetString(key, list[static_cast<size_t>(i)]);
    Save();
}

void VoiceSettingsScr::ResetToDefaults() {
    VoiceSettings::ResetToDefaults(engine().settings());
    Save();
}

std::string VoiceSettingsScr::DeviceLabel(const std::string& name) {
    if (name.empty()) return "System default";
    // Long device names keep their start, which tells them apart.
    return name.size() > 30 ? name.substr(0, 29) + "\xE2\x80\xA6" : name;
}

// The fill and the threshold mark both use this scale, so they line up. Levels outside the range
// stick to its ends.
float VoiceSettingsScr::MeterFraction(float dbfs) {
    return std::clamp((dbfs - kMeterFloor) / (kMeterTop - kMeterFloor), 0.0f, 1.0f);
}

void VoiceSettingsScr::Refresh() {
    RefreshRows();
    const SettingsStore& store = engine().settings();
    for (DeviceRow& d : DeviceRows) {
        const auto key = d.which == Device::Input ? VoiceSettings::kInputDevice
                                                  : VoiceSettings::kOutputDevice;
        if (Text* t = d.value.get()) t->SetText(DeviceLabel(store.GetString(key, "")));
    }
    if (GameObject* mark = ThresholdMark.get()) {
        const float x = MeterFraction(VoiceSettings::ReadThreshold(store)) * MeterWidth;
        if (auto* rt = mark->GetComponent<RectTransform>()) rt->anchoredPosition = Vector2(x, 0.0f);
        // The threshold matters for voice activation alone, so the mark is hidden in the other
        // modes.
        mark->SetActive(VoiceSettings::ReadMode(store) == VoiceSettings::Mode::Activation);
    }
}

void VoiceSettingsScr::Update() {
    if (StoreChanged()) Refresh();
    const VoiceChatScr* v = Voice();
    const float level = v ? v->InputLevelDb : -120.0f;
    if (GameObject* f = MeterFill.get())
        f->transform().SetLocalScale(Vector3(MeterFraction(level), 1.0f, 1.0f));
    const SettingsStore& store = engine().settings();
    const VoiceSettings::Mode mode = VoiceSettings::ReadMode(store);
    if (Text* t = MeterText.get()) {
        char buf[48];
        if (level <= kMeterFloor)
            std::snprintf(buf, sizeof buf, "below %d dB", static_cast<int>(kMeterFloor));
        else
            std::snprintf(buf, sizeof buf, "%d dB", static_cast<int>(std::lround(level)));
        // Compares the level shown on the meter instead of asking IsTalking, which is true only in
        // a room, so the threshold can be tried out without one.
        const bool over = mode == VoiceSettings::Mode::Activation &&
                          level >= VoiceSettings::ReadThreshold(store);
        t->SetText(std::string(buf) + (over ? "  <color=#ffbd4d>talking</color>" : ""));
    }
    if (Text* t = StatusText.get()) {
        // One message is shown, in order of urgency: a microphone error, then an output error,
        // then the hint for the mode. With voice chat off, a microphone error is passed over
        // because the microphone is not wanted.
        std::string s;
        if (v && !v->MicError.empty() && mode != VoiceSettings::Mode::Off)
            s = "Microphone: " + v->MicError;
        else if (v && !v->OutputError.empty())
            s = "Output: " + v->OutputError;
        else if (mode == VoiceSettings::Mode::PushToTalk)
            s = "Hold <b>" + PlayerSettings::KeyLabel(store, VoiceSettings::kTalkBinding) +
                "</b> to talk (change the key under Keys).";
        else if (mode == VoiceSettings::Mode::Activation)
            s = "You talk whenever the meter passes the mark.";
        else
            s = "Voice chat is off: the microphone stays closed.";
        t->SetText(s);
    }
}

}  // namespace karvoth
