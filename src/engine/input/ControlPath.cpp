/*
 * Parses textual control paths into a ControlRef and converts key names to Key values and back. A
 * path is cut into a device in angle brackets, a control and an optional sub-part; the device then
 * decides which control names count and whether a sub-part is allowed. Names are found by
 * comparison with small constant tables, and the key table serves both directions. No state is
 * kept between calls.
 */
#include "engine/input/ControlPath.h"

#include <array>
#include <cctype>
#include <utility>

#include "engine/core/Text.h"

namespace karvoth {

namespace {
// Letters and digits are missing here because they are computed from their enum offsets. The
// spelling given here is what KeyName returns, and the first entry for a key wins there.
constexpr std::pair<const char*, Key> kKeyNames[] = {
    {"space", Key::Space},
    {"enter", Key::Enter},
    {"escape", Key::Escape},
    {"tab", Key::Tab},
    {"backspace", Key::Backspace},
    {"delete", Key::Delete},
    {"home", Key::Home},
    {"end", Key::End},
    {"leftArrow", Key::LeftArrow},
    {"rightArrow", Key::RightArrow},
    {"upArrow", Key::UpArrow},
    {"downArrow", Key::DownArrow},
    {"leftShift", Key::LeftShift},
    {"rightShift", Key::RightShift},
    {"leftCtrl", Key::LeftCtrl},
    {"rightCtrl", Key::RightCtrl},
    {"leftAlt", Key::LeftAlt},
    {"rightAlt", Key::RightAlt},
    {"f1", Key::F1},
    {"f2", Key::F2},
    {"f3", Key::F3},
    {"f4", Key::F4},
    {"f5", Key::F5},
    {"f6", Key::F6},
    {"f7", Key::F7},
    {"f8", Key::F8},
    {"f9", Key::F9},
    {"f10", Key::F10},
    {"f11", Key::F11},
    {"f12", Key::F12},
};

// No sub-part means the whole control. On an unknown name the part is left untouched.
bool ParsePart(std::string_view s, ControlRef::Part& part) {
    using P = ControlRef::Part;
    constexpr std::pair<const char*, P> parts[] = {{"x", P::X},       {"y", P::Y},
                                                   {"up", P::Up},     {"down", P::Down},
                                                   {"left", P::Left}, {"right", P::Right}};
    if (s.empty()) {
        part = P::Whole;
        return true;
    }
    for (auto [n, p] : parts)
        if (s == n) {
            part = p;
            return true;
        }
    return false;
}

// Several names lead to one button, such as "a", "cross" and "buttonSouth". Unlike key names,
// these must match in case; the index is written only on a match.
bool ParseGamepadButton(std::string_view s, int& index) {
    using B = GamepadButton;
    constexpr std::pair<const char*, B> names[] = {
        {"buttonSouth", B::South},
        {"a", B::South},
        {"cross", B::South},
        {"buttonEast", B::East},
        {"b", B::East},
        {"circle", B::East},
        {"buttonWest", B::West},
        {"x", B::West},
        {"square", B::West},
        {"buttonNorth", B::North},
        {"y", B::North},
        {"triangle", B::North},
        {"leftShoulder", B::LeftShoulder},
        {"rightShoulder", B::RightShoulder},
        {"start", B::Start},
        {"select", B::Select},
        {"leftStickPress", B::LeftStickPress},
        {"rightStickPress", B::RightStickPress},
    };
    for (auto [n, b] : names)
        if (s == n) {
            index = static_cast<int>(b);
            return true;
        }
    return false;
}
}  // namespace

// Ignores case and returns Key::None for an unknown or empty name. The arithmetic needs A to Z and
// Digit0 to Digit9 to be consecutive in the enum: "W" becomes 'w', 22 places after A.
Key KeyFromName(std::string_view name) {
    if (name.size() == 1) {
        char c = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
        if (c >= 'a' && c <= 'z') return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
        if (c >= '0' && c <= '9')
            return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
    }
    // The long form gives the same key as the single character, so "digit7" and "7" are both
    // Digit0 + 7. KeyName returns the long form, which therefore can be read back.
    if (name.size() == 6 && EqualsIgnoreCase(name.substr(0, 5), "digit") && name[5] >= '0' &&
        name[5] <= '9')
        return static_cast<Key>(static_cast<int>(Key::Digit0) + (name[5] - '0'));
    for (auto [n, k] : kKeyNames)
        if (EqualsIgnoreCase(name, n)) return k;
    return Key::None;
}

// The result points to a string literal, so it stays valid and must not be freed. Keys without a
// name give "none", which KeyFromName turns into Key::None.
const char* KeyName(Key key) {
    static constexpr const char* kLetters[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i",
                                               "j", "k", "l", "m", "n", "o", "p", "q", "r",
                                               "s", "t", "u", "v", "w", "x", "y", "z"};
    static constexpr const char* kDigits[] = {"digit0", "digit1", "digit2", "digit3", "digit4",
                                              "digit5", "digit6", "digit7", "digit8", "digit9"};
    int k = static_cast<int>(key);
    if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z))
        return kLetters[k - static_cast<int>(Key::A)];
    if (k >= static_cast<int>(Key::Digit0) && k <= static_cast<int>(Key::Digit9))
        return kDigits[k - static_cast<int>(Key::Digit0)];
    for (auto [n, kk] : kKeyNames)
        if (kk == key) return n;
    return "none";
}

// The result counts only when this returns true: a malformed device prefix leaves it untouched,
// but a later failure may leave it reset or half filled.
bool ParseControlPath(std::string_view path, ControlRef& out) {
    using K = ControlRef::Kind;
    if (path.size() < 3 || path[0] != '<') return false;
    size_t close = path.find('>');
    // The length is tested before the character after the bracket is read, so a path ending in '>'
    // is refused without reading past its end.
    if (close == std::string_view::npos || close + 1 >= path.size() || path[close + 1] != '/')
        return false;
    // In "<Gamepad>/leftStick/x" the bracket closes at 8, so the device is the 7 characters from 1
    // and the rest starts at 10. The slash at 9 in that rest separates "leftStick" from "x".
    std::string_view device = path.substr(1, close - 1);
    std::string_view rest = path.substr(close + 2);
    std::string_view control = rest, sub;
    // Only the first slash splits. "leftStick/x/y" leaves "x/y", which ParsePart refuses, while a
    // trailing slash leaves an empty sub-part and counts as none.
    if (size_t slash = rest.find('/'); slash != std::string_view::npos) {
        control = rest.substr(0, slash);
        sub = rest.substr(slash + 1);
    }
    // Clears what a reused ControlRef held, since the branches below set only the fields they
    // need.
    out = ControlRef{};

    if (device == "Keyboard") {
        if (!sub.empty()) return false;
        if (control == "anyKey") {
            out.kind = K::AnyKey;
            return true;
        }
        Key k = KeyFromName(control);
        if (k == Key::None) return false;
        out.kind = K::Key;
        out.index = static_cast<int>(k);
        return true;
    }
    if (device == "Mouse" || device == "Pointer") {
        if (control == "leftButton" || control == "press")
            out = {K::MouseButton, static_cast<int>(MouseButton::Left)};
        else if (control == "rightButton")
            out = {K::MouseButton, static_cast<int>(MouseButton::Right)};
        else if (control == "middleButton")
            out = {K::MouseButton, static_cast<int>(MouseButton::Middle)};
        else if (control == "delta")
            out.kind = K::MouseDelta;
        else if (control == "position")
            out.kind = K::MousePosition;
        else if (control == "scroll")
            out.kind = K::MouseScroll;
        else
            return false;
        // A button has no axes, so any sub-part is an error; movement, position and scroll accept
        // one.
        if (out.kind == K::MouseButton) return sub.empty();
        return ParsePart(sub, out.part);
    }
    if (device == "Gamepad") {
        if (control == "leftStick" || control == "rightStick") {
            out.kind = K::GamepadStick;
            // For sticks and triggers the index holds a GamepadAxis, for buttons a GamepadButton,
            // so it can only be read together with the kind.
            out.index = static_cast<int>(control == "leftStick" ? GamepadAxis::LeftStick
                                                                : GamepadAxis::RightStick);
            return ParsePart(sub, out.part);
        }
        if (control == "leftTrigger" || control == "rightTrigger") {
            out.kind = K::GamepadTrigger;
            out.index = static_cast<int>(control == "leftTrigger" ? GamepadAxis::LeftTrigger
                                                                  : GamepadAxis::RightTrigger);
            return sub.empty();
        }
        if (control == "dpad") {
            out.kind = K::GamepadDpad;
            return ParsePart(sub, out.part);
        }
        out.kind = K::GamepadButton;
        // The sub-part is tested first, so with one present the name is not looked up and the
        // index stays 0.
        return sub.empty() && ParseGamepadButton(control, out.index);
    }
    if (device == "Touchscreen") {
        std::string_view what = control;
        std::string_view part;
        // This control adds one level: "primaryTouch/position/x" is split once more and ends up
        // the same as "position/x". Alone it leaves an empty name, which is refused below.
        if (control == "primaryTouch") {
            what = sub;
            if (size_t slash = sub.find('/'); slash != std::string_view::npos) {
                what = sub.substr(0, slash);
                part = sub.substr(slash + 1);
            }
        } else {
            part = sub;
        }
        if (what == "position")
            out.kind = K::TouchPosition;
        else if (what == "delta")
            out.kind = K::TouchDelta;
        else if (what == "press")
            out.kind = K::TouchPress;
        else
            return false;
        if (out.kind == K::TouchPress) return part.empty();
        return ParsePart(part, out.part);
    }
    return false;
}

}  // namespace karvoth
