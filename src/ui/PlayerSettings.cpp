/*
 * Keeps two fixed tables, the settings rows and the key bindings, and moves their values between
 * the settings store, the screen and the input actions. Read repairs what the store holds and
 * Write limits and rounds what goes in; Step, SetFraction and ResetToDefaults all store settings
 * through Write. Bindings are stored as key names, which ApplyBindings copies into an input asset.
 * Nothing here saves the store, so a caller that wants a change to last must do that afterwards.
 */
#include "ui/PlayerSettings.h"

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cstdio>

#include "engine/input/InputAction.h"
#include "engine/input/InputEvent.h"
#include "engine/store/SettingsStore.h"

namespace karvoth::PlayerSettings {

using Kind = Setting::Kind;

// Built on first use and not changed after that, so pages can hold pointers to the rows. The
// numbers are minimum, maximum, step and default. A choice's names are indexed by the stored
// value, so reordering High, Middle and Low would change what a saved quality means.
const std::vector<Setting>& All() {
    static const std::vector<Setting> rows = {
        {kMouseSensitivity, "Mouse sensitivity", Kind::Slider, 0.1f, 5.0f, 0.1f, 1.0f, false, {}, "x"},
        {kInvertLook, "Invert look", Kind::Toggle, 0, 1, 1, 0, true, {}, ""},
        {kFieldOfView, "Field of view", Kind::Slider, 50, 100, 5, kDefaultFieldOfView, true, {}, "\xC2\xB0"},
        {kBrightness, "Brightness", Kind::Slider, 0.5f, 2.0f, 0.1f, 1.0f, false, {}, "x"},
        {kMasterVolume, "Master volume", Kind::Slider, 0, 1, 0.05f, 1.0f, false, {}, "%"},
        {kEffectsVolume, "Effects volume", Kind::Slider, 0, 1, 0.05f, 1.0f, false, {}, "%"},
        {kMusicVolume, "Music volume", Kind::Slider, 0, 1, 0.05f, 1.0f, false, {}, "%"},
        {kFullscreen, "Fullscreen", Kind::Toggle, 0, 1, 1, 0, true, {}, ""},
        {kQuality, "Quality", Kind::Choice, 0, 2, 1, 1, true, {"High", "Middle", "Low"}, ""},
        {kCaptions, "Sound captions", Kind::Toggle, 0, 1, 1, 0, true, {}, ""},
        {kShowFps, "Show frame rate", Kind::Toggle, 0, 1, 1, 0, true, {}, ""},
    };
    return rows;
}

const Setting* Find(std::string_view key) {
    for (const Setting& s : All())
        if (s.key == key) return &s;
    return nullptr;
}

float Read(const SettingsStore& store, const Setting& s) {
    float v = s.isInt ? static_cast<float>(store.GetInt(s.key, static_cast<int>(s.defaultValue)))
                      : store.GetFloat(s.key, s.defaultValue);
    // This has to come before the clamp: NaN compares false with both limits and would pass
    // through it.
    if (!std::isfinite(v)) v = s.defaultValue;
    return std::clamp(v, s.min, s.max);
}

void Write(SettingsStore& store, const Setting& s, float value) {
    if (!std::isfinite(value)) value = s.defaultValue;
    value = std::clamp(value, s.min, s.max);
    // Steps are counted from the minimum, not from zero. A field of view of 73 gives (73 - 50) / 5
    // = 4.6, rounds to 5 steps and is stored as 75. The second clamp catches a result that
    // rounding has pushed past a limit.
    if (s.step > 0) value = s.min + std::round((value - s.min) / s.step) * s.step;
    value = std::clamp(value, s.min, s.max);
    if (s.isInt)
        store.SetInt(s.key, static_cast<int>(std::lround(value)));
    else
        store.SetFloat(s.key, value);
}

void Step(SettingsStore& store, const Setting& s, int steps) {
    float v = Read(store, s);
    if (s.kind == Kind::Slider) {
        // Sliders do not wrap; Write stops them at the end of the range.
        v += s.step * static_cast<float>(steps);
    } else {
        const int n = static_cast<int>(std::lround((s.max - s.min) / s.step)) + 1;
        int i = static_cast<int>(std::lround((v - s.min) / s.step)) + steps;
        // The remainder of a negative number is negative in C++, hence the added n. With three
        // choices, one step back from 0 gives -1, then 2, and one step on from 2 gives 0.
        i = ((i % n) + n) % n;
        v = s.min + s.step * static_cast<float>(i);
    }
    Write(store, s, v);
}

// Toggles and choices are left alone. The result still snaps to a step: a third of the way along
// the field of view is about 66.7, stored as 65.
void SetFraction(SettingsStore& store, const Setting& s, float fraction) {
    if (s.kind != Kind::Slider) return;
    Write(store, s, s.min + (s.max - s.min) * std::clamp(fraction, 0.0f, 1.0f));
}

std::string Format(const Setting& s, float value) {
    char buf[32];
    switch (s.kind) {
        case Kind::Toggle:
            return value >= 0.5f ? "On" : "Off";
        case Kind::Choice: {
            auto i = static_cast<size_t>(std::clamp(std::lround(value), 0L,
                                                    static_cast<long>(s.choices.size()) - 1));
            return s.choices.empty() ? std::to_string(i) : std::string(s.choices[i]);
        }
        case Kind::Slider:
            break;
    }
    // The stored value is a fraction, so 0.75 shows as "75%". Rounding keeps a value just under a
    // whole percent from showing one too low.
    if (s.unit == "%") {
        std::snprintf(buf, sizeof buf, "%d%%", static_cast<int>(std::lround(value * 100)));
    } else if (s.isInt) {
        std::snprintf(buf, sizeof buf, "%d%s", static_cast<int>(std::lround(value)),
                      std::string(s.unit).c_str());
    } else {
        // A string_view need not end in a zero byte, so the unit is copied to a string for %s; the
        // temporary lives until the call returns.
        std::snprintf(buf, sizeof buf, "%.1f%s", value, std::string(s.unit).c_str());
    }
    return buf;
}

const std::vector<KeyBinding>& Bindings() {
    static const std::vector<KeyBinding> rows = {
        {"Bind.Forward", "Move forward", "Movement", 0, "w"},
        {"Bind.Back", "Move back", "Movement", 1, "s"},
        {"Bind.Left", "Move left", "Movement", 2, "a"},
        {"Bind.Right", "Move right", "Movement", 3, "d"},
        {"Bind.Use", "Use", "Use", -1, "e"},
        {"Bind.Sit", "Crouch", "Sit", -1, "c"},
        {"Bind.Flashlight", "Flashlight", "Flashlight", -1, "f"},
        {"Bind.Chat", "Chat", "", -1, "t"},
        {"Bind.Sign", "Place a sign", "", -1, "g"},
        {"Bind.Talk", "Push to talk", "", -1, "v"},
    };
    return rows;
}

const KeyBinding* FindBinding(std::string_view key) {
    for (const KeyBinding& b : Bindings())
        if (b.key == key) return &b;
    return nullptr;
}

std::string BoundKey(const SettingsStore& store, const KeyBinding& b) {
    std::string k = store.GetString(b.key, std::string(b.defaultKey));
    // A stored name that is no key falls back to the default.
    return KeyFromName(k) == Key::None ? std::string(b.defaultKey) : k;
}

// A name that is not in the table is used as the label itself. The cast is needed because toupper
// is undefined for negative char values.
std::string KeyLabel(const SettingsStore& store, std::string_view bindingKey) {
    const KeyBinding* b = FindBinding(bindingKey);
    std::string k = b ? BoundKey(store, *b) : std::string(bindingKey);
    if (!k.empty()) k[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(k[0])));
    return k;
}

namespace {
bool IsKeyboard(std::string_view path) {
    // Searching backwards from position 0 can match just at the start, which makes this a prefix
    // test.
    return path.rfind("<Keyboard>/", 0) == 0;
}
}  // namespace

int ApplyBindings(InputActionAsset& asset, const SettingsStore& store) {
    int changed = 0;
    for (const KeyBinding& kb : Bindings()) {
        if (kb.action.empty()) continue;
        InputAction* a = asset.FindAction(kb.action);
        if (!a) continue;
        const std::string path = "<Keyboard>/" + BoundKey(store, kb);
        const auto& list = a->bindings();
        for (size_t i = 0; i < list.size(); ++i) {
            const InputBinding& b = list[i];
            // Bindings for other devices are passed over and the search ends at the first keyboard
            // one, even if it already has the right path, so a second keyboard binding stays as it
            // is.
            if (kb.part < 0 && !b.composite && IsKeyboard(b.path)) {
                if (b.path != path && a->SetBindingPath(i, -1, path)) ++changed;
                break;
            }
            if (kb.part >= 0 && b.composite && IsKeyboard(b.up)) {
                // This order must match the part numbers in the table: 0 up, 1 down, 2 left, 3
                // right. The four movement rows each change one part of the same composite.
                const std::string* parts[4] = {&b.up, &b.down, &b.left, &b.right};
                if (*parts[kb.part] != path && a->SetBindingPath(i, kb.part, path)) ++changed;
                break;
            }
        }
    }
    return changed;
}

void ResetToDefaults(SettingsStore& store) {
    for (const Setting& s : All()) Write(store, s, s.defaultValue);
    for (const KeyBinding& b : Bindings()) store.SetString(b.key, std::string(b.defaultKey));
}

}  // namespace karvoth::PlayerSettings
