/*
 * Turns SDL events into the engine's InputEvents and feeds them to the interface and the game.
 * Handle translates an event and puts the result in queue_; Poll later drains the queue in order,
 * offers each event to the interface, and appends what the game may see to its output. Pads are
 * opened and closed directly in Handle, outside the queue. The cursor lock state is shared:
 * ApplyLock sets it, and Poll uses it to keep a captured mouse away from the interface. Screen
 * positions are in drawable pixels with y pointing up, while SDL's point down.
 */
#include "engine/desktop/SdlInput.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

namespace {

float Axis(Sint16 v) {
    // The negative side reaches -32768, which divides to slightly below -1, hence the lower bound.
    return std::max(-1.0f, static_cast<float>(v) / 32767.0f);
}

// SDL names face buttons by the Xbox layout and the engine by position, so A is South. For a
// button with no match it returns false and leaves out untouched, and Handle drops the event.
bool PadButton(Uint8 b, GamepadButton& out) {
    switch (b) {
        case SDL_CONTROLLER_BUTTON_A:
            out = GamepadButton::South;
            return true;
        case SDL_CONTROLLER_BUTTON_B:
            out = GamepadButton::East;
            return true;
        case SDL_CONTROLLER_BUTTON_X:
            out = GamepadButton::West;
            return true;
        case SDL_CONTROLLER_BUTTON_Y:
            out = GamepadButton::North;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
            out = GamepadButton::LeftShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
            out = GamepadButton::RightShoulder;
            return true;
        case SDL_CONTROLLER_BUTTON_START:
            out = GamepadButton::Start;
            return true;
        case SDL_CONTROLLER_BUTTON_BACK:
            out = GamepadButton::Select;
            return true;
        case SDL_CONTROLLER_BUTTON_LEFTSTICK:
            out = GamepadButton::LeftStickPress;
            return true;
        case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
            out = GamepadButton::RightStickPress;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            out = GamepadButton::DpadUp;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            out = GamepadButton::DpadDown;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            out = GamepadButton::DpadLeft;
            return true;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            out = GamepadButton::DpadRight;
            return true;
        default:
            return false;
    }
}

// Editing keys that a text field acts on, apart from the characters that arrive as text events. On
// false, out is not written, so callers must test the result before reading it.
bool UiKeyFor(SDL_Scancode sc, UiKey& out) {
    switch (sc) {
        case SDL_SCANCODE_BACKSPACE:
            out = UiKey::Backspace;
            return true;
        case SDL_SCANCODE_DELETE:
            out = UiKey::Delete;
            return true;
        case SDL_SCANCODE_LEFT:
            out = UiKey::Left;
            return true;
        case SDL_SCANCODE_RIGHT:
            out = UiKey::Right;
            return true;
        case SDL_SCANCODE_HOME:
            out = UiKey::Home;
            return true;
        case SDL_SCANCODE_END:
            out = UiKey::End;
            return true;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            out = UiKey::Enter;
            return true;
        case SDL_SCANCODE_ESCAPE:
            out = UiKey::Escape;
            return true;
        default:
            return false;
    }
}

}  // namespace

// Scancodes name physical key positions, so movement keys stay in place on other keyboard layouts.
// The ranges are mapped by offset, which requires Key to list A to Z, Digit1 to Digit9 and F1 to
// F12 without gaps: scancode C is A + 2 and becomes Key::A + 2.
Key KeyFromScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z)
        return static_cast<Key>(static_cast<int>(Key::A) + (sc - SDL_SCANCODE_A));
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9)
        return static_cast<Key>(static_cast<int>(Key::Digit1) + (sc - SDL_SCANCODE_1));
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12)
        return static_cast<Key>(static_cast<int>(Key::F1) + (sc - SDL_SCANCODE_F1));
    switch (sc) {
        // SDL places 0 after 9, so it falls outside the 1 to 9 range above.
        case SDL_SCANCODE_0:
            return Key::Digit0;
        case SDL_SCANCODE_SPACE:
            return Key::Space;
        case SDL_SCANCODE_RETURN:
        case SDL_SCANCODE_KP_ENTER:
            return Key::Enter;
        case SDL_SCANCODE_ESCAPE:
            return Key::Escape;
        case SDL_SCANCODE_TAB:
            return Key::Tab;
        case SDL_SCANCODE_BACKSPACE:
            return Key::Backspace;
        case SDL_SCANCODE_DELETE:
            return Key::Delete;
        case SDL_SCANCODE_HOME:
            return Key::Home;
        case SDL_SCANCODE_END:
            return Key::End;
        case SDL_SCANCODE_LEFT:
            return Key::LeftArrow;
        case SDL_SCANCODE_RIGHT:
            return Key::RightArrow;
        case SDL_SCANCODE_UP:
            return Key::UpArrow;
        case SDL_SCANCODE_DOWN:
            return Key::DownArrow;
        case SDL_SCANCODE_LSHIFT:
            return Key::LeftShift;
        case SDL_SCANCODE_RSHIFT:
            return Key::RightShift;
        case SDL_SCANCODE_LCTRL:
            return Key::LeftCtrl;
        case SDL_SCANCODE_RCTRL:
            return Key::RightCtrl;
        case SDL_SCANCODE_LALT:
            return Key::LeftAlt;
        case SDL_SCANCODE_RALT:
            return Key::RightAlt;
        default:
            return Key::None;
    }
}

SdlInput::SdlInput(Engine& engine, std::shared_ptr<DesktopWindow> window)
    : engine_(engine), window_(std::move(window)) {
    // Controllers are optional; a failure here only means no gamepads.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
        engine_.log().Warning(std::string("Gamepads unavailable: ") + SDL_GetError());
    else
        for (int i = 0; i < SDL_NumJoysticks(); ++i) OpenPad(i);
    // SDL 2 can start with text input already on. It stays off until Poll sees a field that wants
    // it, which relies on textInputOn_ starting false.
    SDL_StopTextInput();
}

SdlInput::~SdlInput() {
    // Pads must be closed while the controller subsystem is still running.
    for (auto& [id, pad] : pads_) SDL_GameControllerClose(pad);
    if (relativeOk_ && locked_) SDL_SetRelativeMouseMode(SDL_FALSE);
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// The device index is good only for opening, since it shifts as devices come and go. The instance
// id stays with the pad while it is connected, so pads_ is keyed by that.
void SdlInput::OpenPad(int deviceIndex) {
    if (!SDL_IsGameController(deviceIndex)) return;
    SDL_GameController* pad = SDL_GameControllerOpen(deviceIndex);
    if (!pad) return;
    SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad));
    // SDL also sends an added event for pads present at start, which the constructor may have
    // opened already. Opening again only raises SDL's reference count, and this close lowers it
    // back.
    if (pads_.count(id)) {
        SDL_GameControllerClose(pad);
        return;
    }
    pads_[id] = pad;
    InputEvent e;
    e.type = InputEvent::Type::DeviceConnected;
    e.device = InputEvent::Device::Gamepad;
    queue_.push_back(e);
    const char* name = SDL_GameControllerName(pad);
    engine_.log().Info(std::string("Gamepad connected: ") + (name ? name : "unknown"));
}

// Converts window units with y down to drawable pixels with y up. On a high-density display with
// an 800x600 window and a 1600x1200 drawable, (100, 50) becomes (200, 1100). The window size must
// not be zero.
Vector2 SdlInput::ToScreen(float wx, float wy) const {
    float sx =
        static_cast<float>(window_->drawableWidth()) / static_cast<float>(window_->windowWidth());
    float sy =
        static_cast<float>(window_->drawableHeight()) / static_cast<float>(window_->windowHeight());
    return {wx * sx, static_cast<float>(window_->drawableHeight()) - wy * sy};
}

void SdlInput::ApplyLock(bool locked) {
    // Poll calls this on each run, so an unchanged state must cost nothing and not reach SDL.
    if (locked == locked_) return;
    locked_ = locked;
    if (!window_->SetRelativeMouse(locked)) {
        if (relativeOk_)
            engine_.log().Warning(std::string("Relative mouse mode unavailable (") +
                                  SDL_GetError() + "); the cursor stays visible");
        // Once false it stays false, so the warning is logged at the first failure and not at each
        // later lock change.
        relativeOk_ = false;
        SDL_ShowCursor(locked ? SDL_DISABLE : SDL_ENABLE);
    }
}

// May come before Poll notices the same change; whichever is second finds the state already set
// and returns.
void SdlInput::OnCursorLockChanged(bool locked) {
    ApplyLock(locked);
}

// Translates one SDL event and queues the result, in arrival order. Nothing reaches the interface
// or the game until Poll runs. Events of other types, and buttons or keys without a mapping, are
// dropped.
void SdlInput::Handle(const SDL_Event& ev) {
    InputEvent e;
    switch (ev.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            if (ev.key.repeat) {
                // Held editing keys repeat inside a text field.
                UiKey k;
                if (ev.type == SDL_KEYDOWN && textInputOn_ && UiKeyFor(ev.key.keysym.scancode, k)) {
                    // Interface keys travel through the same queue as a ControlValue tagged
                    // "ui-key", with the key's number in position.x. Poll checks the tag and casts
                    // the number back, so both ends must change together.
                    e.type = InputEvent::Type::ControlValue;
                    e.text = "ui-key";
                    e.position.x = static_cast<float>(k);
                    queue_.push_back(e);
                }
                return;
            }
            Key k = KeyFromScancode(ev.key.keysym.scancode);
            UiKey uk;
            // A first press of an editing key is queued twice, as an interface key and then as a
            // game key below. Poll decides which of them takes effect.
            if (ev.type == SDL_KEYDOWN && UiKeyFor(ev.key.keysym.scancode, uk)) {
                InputEvent u;
                u.type = InputEvent::Type::ControlValue;
                u.text = "ui-key";
                u.position.x = static_cast<float>(uk);
                queue_.push_back(u);
            }
            // Reached after the interface key is queued, so a key the game does not know could
            // still edit text.
            if (k == Key::None) return;
            queue_.push_back(InputEvent::KeyEvent(k, ev.type == SDL_KEYDOWN));
            return;
        }
        case SDL_TEXTINPUT:
            // Holds what the keyboard layout or input method produced, in UTF-8, so it can be more
            // than one character and need not match a single key press.
            e.type = InputEvent::Type::Text;
            e.text = ev.text.text;
            queue_.push_back(e);
            return;
        case SDL_MOUSEMOTION: {
            // SDL also makes mouse events out of touches. The finger events below already cover
            // those, so taking both would count a touch twice.
            if (ev.motion.which == SDL_TOUCH_MOUSEID) return;
            e.type = InputEvent::Type::MouseMove;
            e.device = InputEvent::Device::Mouse;
            e.position = ToScreen(static_cast<float>(ev.motion.x), static_cast<float>(ev.motion.y));
            float k = mouseSensitivity;
            // The movement stays in SDL's own units and is not scaled like the position. SDL's y
            // grows downward, so it is negated: yrel = -5 at sensitivity 0.1 gives +0.5, or -0.5
            // with invertLook.
            e.delta = {static_cast<float>(ev.motion.xrel) * k,
                       static_cast<float>(-ev.motion.yrel) * k * (invertLook ? -1.0f : 1.0f)};
            queue_.push_back(e);
            return;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // Touches again, as for motion above.
            if (ev.button.which == SDL_TOUCH_MOUSEID) return;
            bool down = ev.type == SDL_MOUSEBUTTONDOWN;
            e.type = down ? InputEvent::Type::MouseButtonDown : InputEvent::Type::MouseButtonUp;
            e.device = InputEvent::Device::Mouse;
            if (ev.button.button == SDL_BUTTON_LEFT)
                e.mouseButton = MouseButton::Left;
            else if (ev.button.button == SDL_BUTTON_RIGHT)
                e.mouseButton = MouseButton::Right;
            else if (ev.button.button == SDL_BUTTON_MIDDLE)
                e.mouseButton = MouseButton::Middle;
            else
                return;
            e.position = ToScreen(static_cast<float>(ev.button.x), static_cast<float>(ev.button.y));
            {
                // The press happens where the button is: place the pointer first.
                InputEvent move;
                move.type = InputEvent::Type::MouseMove;
                move.device = InputEvent::Device::Mouse;
                move.position = e.position;
                // Marks a move that carries a position but no travel, since the delta was never
                // filled in.
                move.hasDelta = false;
                queue_.push_back(move);
            }
            queue_.push_back(e);
            return;
        }
        case SDL_MOUSEWHEEL:
            e.type = InputEvent::Type::MouseScroll;
            e.device = InputEvent::Device::Mouse;
            // No sign change here, unlike motion: SDL's wheel y is normally positive when scrolled
            // away from the user.
            e.delta = {static_cast<float>(ev.wheel.x), static_cast<float>(ev.wheel.y)};
            queue_.push_back(e);
            return;
        case SDL_CONTROLLERDEVICEADDED:
            // For an added device, which is a device index; for a removed one below, it is the
            // instance id that pads_ uses as key.
            OpenPad(ev.cdevice.which);
            return;
        case SDL_CONTROLLERDEVICEREMOVED: {
            auto it = pads_.find(ev.cdevice.which);
            if (it == pads_.end()) return;
            SDL_GameControllerClose(it->second);
            pads_.erase(it);
            engine_.log().Info("Gamepad disconnected");
            // The queued events do not say which pad they come from, so the disconnect is reported
            // when the last pad goes, although a connect is queued for each pad opened.
            if (!pads_.empty()) return;
            e.type = InputEvent::Type::DeviceDisconnected;
            e.device = InputEvent::Device::Gamepad;
            queue_.push_back(e);
            // A pad that is pulled out may not report its sticks as centred, and the old values
            // would return with the next single-axis event.
            leftStick_ = rightStick_ = {};
            return;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            if (!PadButton(ev.cbutton.button, e.gamepadButton)) return;
            e.type = ev.type == SDL_CONTROLLERBUTTONDOWN ? InputEvent::Type::GamepadButtonDown
                                                         : InputEvent::Type::GamepadButtonUp;
            e.device = InputEvent::Device::Gamepad;
            queue_.push_back(e);
            return;
        }
        // SDL reports one axis at a time, while the engine gets a whole stick. The members keep
        // the other axis: with x at 0.6, a raw y of -32767 sends (0.6, 1). Pads share these
        // members, so two pads moving the same stick overwrite each other's axes.
        case SDL_CONTROLLERAXISMOTION: {
            e.type = InputEvent::Type::GamepadAxisMove;
            e.device = InputEvent::Device::Gamepad;
            float v = Axis(ev.caxis.value);
            switch (ev.caxis.axis) {
                case SDL_CONTROLLER_AXIS_LEFTX:
                    leftStick_.x = v;
                    break;
                case SDL_CONTROLLER_AXIS_LEFTY:
                    leftStick_.y = -v;
                    break;  // y up
                case SDL_CONTROLLER_AXIS_RIGHTX:
                    rightStick_.x = v;
                    break;
                case SDL_CONTROLLER_AXIS_RIGHTY:
                    rightStick_.y = -v;
                    break;
                // A trigger has one axis and nothing to combine, so it is sent at once, with
                // values below rest cut to 0.
                case SDL_CONTROLLER_AXIS_TRIGGERLEFT:
                    e.axis = GamepadAxis::LeftTrigger;
                    e.position = {std::max(0.0f, v), 0};
                    queue_.push_back(e);
                    return;
                case SDL_CONTROLLER_AXIS_TRIGGERRIGHT:
                    e.axis = GamepadAxis::RightTrigger;
                    e.position = {std::max(0.0f, v), 0};
                    queue_.push_back(e);
                    return;
                default:
                    return;
            }
            bool left = ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTX ||
                        ev.caxis.axis == SDL_CONTROLLER_AXIS_LEFTY;
            e.axis = left ? GamepadAxis::LeftStick : GamepadAxis::RightStick;
            e.position = left ? leftStick_ : rightStick_;  // the input model applies the dead zone
            // Flips the event's copy and not rightStick_. Flipping the stored value would reverse
            // y again on each event that changed only x.
            if (!left && invertLook) e.position.y = -e.position.y;
            queue_.push_back(e);
            return;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            e.type = ev.type == SDL_FINGERDOWN ? InputEvent::Type::TouchBegan
                     : ev.type == SDL_FINGERUP ? InputEvent::Type::TouchEnded
                                               : InputEvent::Type::TouchMoved;
            e.device = InputEvent::Device::Touchscreen;
            // Finger ids are large numbers on some drivers; keep them positive ints.
            e.touchId = static_cast<int>(ev.tfinger.fingerId & 0x3fffffff);
            // SDL gives touches as fractions of the window with y down, so the window size is not
            // needed: (0.25, 0.25) on a 1600x1200 drawable becomes (400, 900).
            e.position = {ev.tfinger.x * static_cast<float>(window_->drawableWidth()),
                          (1.0f - ev.tfinger.y) * static_cast<float>(window_->drawableHeight())};
            queue_.push_back(e);
            return;
        }
        default:
            return;
    }
}

// Drains the whole queue and appends to out without clearing it. Events go out in arrival order,
// minus those the interface keeps for itself.
void SdlInput::Poll(std::vector<InputEvent>& out) {
    // Comes first because locked_ decides below whether mouse events reach the interface.
    ApplyLock(engine_.platform().cursorLocked);
    // Pointer positions and the interface layout must agree on the screen
    // size before this frame's events are hit-tested (a resize, no renderer).
    engine_.platform().screenWidth = window_->drawableWidth();
    engine_.platform().screenHeight = window_->drawableHeight();
    UiSystem& ui = Ui(engine_);
    // Events are pushed to the toolkit here, in order; it must not also
    // follow the input model, or every press would count twice.
    ui.followInput = false;
    while (!queue_.empty()) {
        InputEvent e = std::move(queue_.front());
        queue_.pop_front();
        // Interface events first, then the game's devices.
        switch (e.type) {
            case InputEvent::Type::MouseMove:
                // A locked mouse steers the game and has no pointer to place. The event still goes
                // on to the game, locked or not.
                if (!locked_) ui.PointerMove(e.position);
                break;
            case InputEvent::Type::MouseButtonDown:
                if (!locked_ && e.mouseButton == MouseButton::Left) ui.PointerDown(e.position);
                break;
            case InputEvent::Type::MouseButtonUp:
                if (!locked_ && e.mouseButton == MouseButton::Left) ui.PointerUp(e.position);
                break;
            case InputEvent::Type::TouchBegan:
                // Touches ignore the cursor lock, and the touch id tells the fingers apart.
                ui.PointerDown(e.position, e.touchId);
                break;
            case InputEvent::Type::TouchMoved:
                ui.PointerMove(e.position, e.touchId);
                break;
            case InputEvent::Type::TouchEnded:
                ui.PointerUp(e.position, e.touchId);
                break;
            case InputEvent::Type::Text:
                if (ui.wantsTextInput()) ui.TextInput(e.text);
                break;
            // Tagged interface keys end here whether or not a field takes them. A ControlValue
            // with other text passes on to the game.
            case InputEvent::Type::ControlValue:
                if (e.text == "ui-key") {
                    if (ui.wantsTextInput())
                        ui.KeyDown(static_cast<UiKey>(static_cast<int>(e.position.x)));
                    continue;  // not a game control
                }
                break;
            // Only presses are held back. KeyUp takes the default branch, so a key held down when
            // a field gained focus is still released in the game.
            case InputEvent::Type::KeyDown:
                // Typing a name or a chat line must not also walk or use items.
                if (ui.wantsTextInput()) continue;
                break;
            default:
                break;
        }
        out.push_back(std::move(e));
    }
    // Asked after the loop, since the events just delivered may have opened or left a text field.
    // SDL is called only on a change, and text events follow from then on.
    bool want = ui.wantsTextInput();
    if (want != textInputOn_) {
        textInputOn_ = want;
        if (want)
            SDL_StartTextInput();
        else
            SDL_StopTextInput();
    }
}

}  // namespace karvoth
