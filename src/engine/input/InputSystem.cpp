/*
 * Each frame, device events are turned into keyboard, mouse, gamepad and touch state, and that
 * state into action values and callbacks. PreUpdate drives it all: it clears the per-frame flags,
 * polls the script and the back ends, and passes the events one by one to Apply. After each event
 * the registered actions are re-evaluated through ReadRef, and their changes are queued in
 * pending_ instead of being raised on the spot. Deliver then empties the queue in order, so
 * listeners run only once the whole batch has been applied. Actions take part from RegisterAction
 * until UnregisterAction.
 */
#include "engine/input/InputSystem.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/ControlPath.h"

namespace karvoth {

namespace {
// Both points are compared with the length of the action's value, so a stick presses in any
// direction. Between them the previous state holds: 0.4 stays pressed after 0.6, but does not
// press when coming from 0.
constexpr float kPressPoint = 0.5f;
constexpr float kReleasePoint = 0.375f;  // hysteresis so a wobbling trigger does not chatter

// Rescales the length and keeps the direction, so the output grows from 0 at the lower bound
// without a jump. A length of 0.525 gives (0.525 - 0.125) / 0.8 = 0.5, and a length of 1 is capped
// at 1. The early return also keeps a centred stick from dividing by zero.
Vector2 DeadZone(Vector2 v) {
    float m = v.magnitude();
    if (m < Gamepad::kDeadzoneMin) return Vector2::zero();
    float scaled = std::min(
        1.0f, (m - Gamepad::kDeadzoneMin) / (Gamepad::kDeadzoneMax - Gamepad::kDeadzoneMin));
    return v / m * scaled;
}

// Narrows a 2D value to one part. A scalar result goes into x, where the callers look for it, even
// when it came from y. The four directions give only their own side, as a positive number: (-0.6,
// 0.2) is 0.6 for Left, 0 for Right and 0.2 for Up.
Vector2 Pick(Vector2 v, ControlRef::Part part) {
    using P = ControlRef::Part;
    switch (part) {
        case P::Whole:
            return v;
        case P::X:
            return {v.x, 0.0f};
        case P::Y:
            return {v.y, 0.0f};
        case P::Up:
            return {std::max(0.0f, v.y), 0.0f};
        case P::Down:
            return {std::max(0.0f, -v.y), 0.0f};
        case P::Left:
            return {std::max(0.0f, -v.x), 0.0f};
        case P::Right:
            return {std::max(0.0f, v.x), 0.0f};
    }
    return v;
}
}  // namespace

// Starting from the current lock state means the first PreUpdate reports only a real change.
InputSystem::InputSystem(Engine& engine) : engine_(engine) {
    lastCursorLock_ = engine_.platform().cursorLocked;
}

// Actions may be held elsewhere and outlive the system, so each one has its pointer to it cleared
// and is marked as not enabled.
InputSystem::~InputSystem() {
    for (InputAction* a : actions_) a->Detach();
    actions_.clear();
}

// Takes ownership. Null is dropped here because PreUpdate calls through every entry without
// checking.
void InputSystem::AddBackend(std::unique_ptr<InputBackend> backend) {
    if (!backend) return;
    // A back end added after the cursor was locked still needs to hear it.
    if (engine_.platform().cursorLocked) backend->OnCursorLockChanged(true);
    backends_.push_back(std::move(backend));
}

// Empty unless touch tracking and the touch screen are both on. The reference is to the live list,
// which changes as later events are applied.
const std::vector<Touch>& InputSystem::activeTouches() const {
    return touchTracking_ && touchOn_ ? touch_.touches_ : noTouches_;
}

// Only sets the flag; the back ends hear of it in the next PreUpdate, which compares it with
// lastCursorLock_.
void InputSystem::SetCursorLocked(bool locked) {
    engine_.platform().cursorLocked = locked;
}
bool InputSystem::cursorLocked() const {
    return engine_.platform().cursorLocked;
}

std::shared_ptr<InputActionAsset> InputSystem::CreateAsset(std::string name) {
    return std::make_shared<InputActionAsset>(std::move(name), *this);
}

std::shared_ptr<InputAction> InputSystem::CreateAction(std::string name, InputActionType type) {
    return std::make_shared<InputAction>(std::move(name), type, this);
}

// Registering twice keeps a single entry, so the action is not evaluated twice per event. The
// frame number is copied at once because the action's this-frame queries compare their stamps with
// its own copy.
void InputSystem::RegisterAction(InputAction* a) {
    if (std::find(actions_.begin(), actions_.end(), a) == actions_.end()) actions_.push_back(a);
    a->frame_ = frame_;
}

void InputSystem::UnregisterAction(InputAction* a) {
    std::erase(actions_, a);
    // Callbacks already queued stay in place but lose their target, and Deliver passes over them.
    for (auto& p : pending_)
        if (p.action == a) p.action = nullptr;
}

bool InputSystem::IsValidPath(std::string_view path) {
    ControlRef r;
    return ParseControlPath(path, r);
}

// ------------------------------------------------------------------ reading

bool InputSystem::ReadControl(std::string_view path, Vector2& value) const {
    ControlRef r;
    // Zeroed first so that a path that does not parse leaves zero behind. A valid path on a device
    // that is off still returns true, with no device input in the value.
    value = Vector2::zero();
    if (!ParseControlPath(path, r)) return false;
    value = ReadRef(r, path);
    return true;
}

// Buttons, keys and triggers are returned in x, sticks and pointer values in both components. A
// device that is off leaves raw at its default, though an on-screen control can still supply a
// value below.
Vector2 InputSystem::ReadRef(const ControlRef& r, std::string_view path) const {
    using K = ControlRef::Kind;
    Vector2 raw;
    switch (r.kind) {
        case K::Key:
            if (keyboardOn_)
                raw = {keyboard_.keys_[static_cast<size_t>(r.index)].ReadValue(), 0.0f};
            break;
        case K::AnyKey:
            if (keyboardOn_) raw = {keyboard_.anyKeyPressed() ? 1.0f : 0.0f, 0.0f};
            break;
        case K::MouseButton:
            if (mouseOn_) {
                auto b = static_cast<MouseButton>(r.index);
                const ButtonControl& c =
                    b == MouseButton::Left
                        ? mouse_.leftButton
                        : (b == MouseButton::Right ? mouse_.rightButton : mouse_.middleButton);
                raw = {c.ReadValue(), 0.0f};
            }
            break;
        case K::MouseDelta:
            if (mouseOn_) raw = mouse_.delta;
            break;
        case K::MousePosition:
            if (mouseOn_) raw = mouse_.position;
            break;
        case K::MouseScroll:
            if (mouseOn_) raw = mouse_.scroll;
            break;
        case K::GamepadButton:
            if (gamepadOn_)
                raw = {gamepad_.buttons_[static_cast<size_t>(r.index)].ReadValue(), 0.0f};
            break;
        case K::GamepadStick:
            if (gamepadOn_)
                raw = static_cast<GamepadAxis>(r.index) == GamepadAxis::LeftStick
                          ? gamepad_.leftStick
                          : gamepad_.rightStick;
            break;
        case K::GamepadTrigger:
            if (gamepadOn_)
                raw = {static_cast<GamepadAxis>(r.index) == GamepadAxis::LeftTrigger
                           ? gamepad_.leftTrigger
                           : gamepad_.rightTrigger,
                       0.0f};
            break;
        case K::GamepadDpad:
            // Opposite buttons cancel out: left and right together give 0. A diagonal is (1, 1)
            // here and is not normalised.
            if (gamepadOn_)
                raw = {gamepad_[GamepadButton::DpadRight].ReadValue() -
                           gamepad_[GamepadButton::DpadLeft].ReadValue(),
                       gamepad_[GamepadButton::DpadUp].ReadValue() -
                           gamepad_[GamepadButton::DpadDown].ReadValue()};
            break;
        case K::TouchPosition:
            // The front contact is the oldest one still down, the same one primaryTouch returns.
            if (touchOn_ && !touch_.touches_.empty()) raw = touch_.touches_.front().screenPosition;
            break;
        case K::TouchDelta:
            if (touchOn_ && !touch_.touches_.empty()) raw = touch_.touches_.front().delta;
            break;
        case K::TouchPress:
            raw = {touchOn_ && !touch_.touches_.empty() ? 1.0f : 0.0f, 0.0f};
            break;
    }
    // Done once after the switch, so sticks, the dpad and pointer values share the same splitting
    // into parts.
    raw = Pick(raw, r.part);
    // An on-screen control feeding this path, or the whole control it is part of.
    if (!overrides_.empty()) {
        Vector2 o;
        bool fed = false;
        // The exact path is tried first. Failing that, a part drops its last segment and takes its
        // share of the whole control: with (-0.8, 0) stored for a stick, the path ending in
        // "/left" reads 0.8.
        if (auto it = overrides_.find(path); it != overrides_.end()) {
            o = it->second;
            fed = true;
        } else if (r.part != ControlRef::Part::Whole) {
            if (auto whole = overrides_.find(path.substr(0, path.rfind('/')));
                whole != overrides_.end()) {
                o = Pick(whole->second, r.part);
                fed = true;
            }
        }
        // The longer value wins, so a barely moved on-screen stick does not mask a fully pushed
        // real one. On a tie the device's value stays.
        if (fed && o.sqrMagnitude() > raw.sqrMagnitude()) raw = o;
    }
    return raw;
}

// ------------------------------------------------------------------ events

void InputSystem::ResetDevice(InputEvent::Device d) {
    switch (d) {
        case InputEvent::Device::Keyboard:
            keyboard_ = Keyboard();
            break;
        case InputEvent::Device::Mouse:
            mouse_ = Mouse();
            break;
        case InputEvent::Device::Gamepad:
            gamepad_ = Gamepad();
            break;
        case InputEvent::Device::Touchscreen:
            touch_.touches_.clear();
            touch_.ended_.clear();
            break;
    }
}

void InputSystem::ApplyTouch(const InputEvent& e) {
    touchOn_ = true;  // a touch implies a touch screen
    auto& list = touch_.touches_;
    // Matched among live contacts only, so a back end may reuse an id once its earlier contact has
    // ended.
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const Touch& t) { return t.sourceId == e.touchId; });
    switch (e.type) {
        case InputEvent::Type::TouchBegan: {
            if (it != list.end()) {  // a repeated begin for a live contact is a move
                // Movement adds up over the frame: moves of 3 and 4 pixels the same way give a
                // delta of 7.
                it->delta += e.position - it->screenPosition;
                it->screenPosition = e.position;
                return;
            }
            // Without multi-touch only the first finger counts.
            if (!engine_.platform().multiTouchEnabled && !list.empty()) return;
            Touch t;
            t.touchId = nextTouchId_++;
            t.sourceId = e.touchId;
            int index = 0;
            // Finds the lowest free slot. With slots 0 and 2 in use, the new finger gets 1.
            while (std::any_of(list.begin(), list.end(),
                               [&](const Touch& o) { return o.fingerIndex == index; }))
                ++index;
            t.fingerIndex = index;
            t.screenPosition = t.startScreenPosition = e.position;
            t.phase = TouchPhase::Began;
            t.startTime = engine_.time().timeAsDouble();
            // Appending keeps the list in the order the contacts began, which ReadRef and
            // primaryTouch rely on when they take the front.
            list.push_back(t);
            if (touchTracking_) {
                // The contact is copied, so the listener sees it as it began even if later events
                // in the same batch move or end it.
                Pending p{Pending::Kind::FingerDown, nullptr, {}, Finger{t.fingerIndex, t}, {}};
                pending_.push_back(std::move(p));
            }
            return;
        }
        case InputEvent::Type::TouchMoved:
            // An unknown id is ignored, which also covers the moves of a finger turned away while
            // multi-touch is off.
            if (it == list.end()) return;
            it->delta += e.position - it->screenPosition;
            it->screenPosition = e.position;
            // A contact that begins and moves in the same frame stays Began, so code looking once
            // per frame does not miss the start.
            if (it->phase != TouchPhase::Began) it->phase = TouchPhase::Moved;
            return;
        default: {  // ended or canceled
            if (it == list.end()) return;
            // Copied before the erase, which invalidates the iterator; the last stretch of
            // movement is added to the copy.
            Touch t = *it;
            t.delta += e.position - t.screenPosition;
            t.screenPosition = e.position;
            t.phase =
                e.type == InputEvent::Type::TouchEnded ? TouchPhase::Ended : TouchPhase::Canceled;
            list.erase(it);
            touch_.ended_.push_back(t);
            if (touchTracking_)
                pending_.push_back(
                    Pending{Pending::Kind::FingerUp, nullptr, {}, Finger{t.fingerIndex, t}, {}});
            return;
        }
    }
}

void InputSystem::Apply(const InputEvent& e) {
    using T = InputEvent::Type;
    switch (e.type) {
        case T::KeyDown:
        case T::KeyUp:
            // Count would index past the end of the array, and None would make anyKeyPressed
            // report a key that does not exist.
            if (e.key != Key::None && e.key != Key::Count)
                keyboard_[e.key].Set(e.type == T::KeyDown);
            break;
        case T::Text:
            // Queued with the action callbacks, so text reaches its listeners in the order it came
            // among the other events.
            pending_.push_back(Pending{Pending::Kind::Text, nullptr, {}, {}, e.text});
            break;
        case T::MouseMove: {
            // Kept to derive a missing delta. From (100, 50), an event with only a delta of (5, 0)
            // moves the position to (105, 50); one with only the position (105, 50) yields the
            // delta (5, 0).
            Vector2 old = mouse_.position;
            if (e.hasPosition)
                mouse_.position = e.position;
            else
                mouse_.position += e.delta;
            mouse_.delta += e.hasDelta ? e.delta : mouse_.position - old;
            break;
        }
        case T::MouseButtonDown:
        case T::MouseButtonUp:
            if (e.mouseButton < MouseButton::Count)
                mouse_.button(e.mouseButton).Set(e.type == T::MouseButtonDown);
            break;
        case T::MouseScroll:
            mouse_.scroll += e.delta;
            break;
        case T::GamepadButtonDown:
        case T::GamepadButtonUp:
            // Input from a gamepad counts as proof that it is there, so no DeviceConnected event
            // is needed first.
            gamepadOn_ = true;
            if (e.gamepadButton < GamepadButton::Count)
                gamepad_[e.gamepadButton].Set(e.type == T::GamepadButtonDown);
            break;
        case T::GamepadAxisMove:
            gamepadOn_ = true;
            switch (e.axis) {
                case GamepadAxis::LeftStick:
                    // The dead zone is applied on storing, so every reader of the stick gets the
                    // rescaled value. Triggers are only clamped to 0..1.
                    gamepad_.leftStick = DeadZone(e.position);
                    break;
                case GamepadAxis::RightStick:
                    gamepad_.rightStick = DeadZone(e.position);
                    break;
                case GamepadAxis::LeftTrigger:
                    gamepad_.leftTrigger = Mathf::Clamp01(e.position.x);
                    break;
                case GamepadAxis::RightTrigger:
                    gamepad_.rightTrigger = Mathf::Clamp01(e.position.x);
                    break;
            }
            break;
        case T::TouchBegan:
        case T::TouchMoved:
        case T::TouchEnded:
        case T::TouchCanceled:
            ApplyTouch(e);
            break;
        case T::DeviceConnected:
        case T::DeviceDisconnected: {
            bool on = e.type == T::DeviceConnected;
            if (!on) ResetDevice(e.device);
            switch (e.device) {
                case InputEvent::Device::Keyboard:
                    keyboardOn_ = on;
                    break;
                case InputEvent::Device::Mouse:
                    mouseOn_ = on;
                    break;
                case InputEvent::Device::Gamepad:
                    gamepadOn_ = on;
                    break;
                case InputEvent::Device::Touchscreen:
                    touchOn_ = on;
                    break;
            }
            break;
        }
        case T::ControlValue:
            if (!IsValidPath(e.text)) {
                engine_.log().Warning("on-screen control: unknown control path '" + e.text + "'");
                break;
            }
            // Zero removes the entry instead of storing it. A stored zero for a part would be
            // found first in ReadRef and hide the value fed to the whole control.
            if (e.position.sqrMagnitude() == 0.0f)
                overrides_.erase(e.text);
            else
                overrides_[e.text] = e.position;
            break;
    }
    // Evaluated after every event, not once per batch, so a key that goes down and up within one
    // frame still queues started, performed and canceled.
    UpdateActions();
}

// ------------------------------------------------------------------ actions

void InputSystem::Queue(InputAction& a, Pending::Kind kind) {
    // Value, control and time are copied now because later events in the batch may change the
    // action before the listener runs.
    Pending p;
    p.kind = kind;
    p.action = &a;
    p.context.action = &a;
    p.context.phase = kind == Pending::Kind::Started     ? InputActionPhase::Started
                      : kind == Pending::Kind::Performed ? InputActionPhase::Performed
                                                         : InputActionPhase::Canceled;
    p.context.value = a.value_;
    p.context.control = a.activeControl_;
    p.context.time = engine_.time().timeAsDouble();
    pending_.push_back(std::move(p));
}

// Takes the strongest value among the bindings, compares it with the stored value and press state,
// and queues what changed. No listener runs from here.
void InputSystem::UpdateAction(InputAction& a) {
    Vector2 best;
    const std::string* control = nullptr;
    auto read = [&](const InputBinding& b, int i, const std::string& path) {
        // An invalid part reads as 0, so the other parts of the composite keep working.
        return b.valid[i] ? ReadRef(b.refs[i], path).x : 0.0f;
    };
    for (const InputBinding& b : a.bindings_) {
        Vector2 v;
        const std::string* from;
        if (b.composite) {
            v = {read(b, 3, b.right) - read(b, 2, b.left), read(b, 0, b.up) - read(b, 1, b.down)};
            // Only lengths above 1 are scaled: (1, 1) becomes about (0.71, 0.71), while partly
            // pulled analogue parts keep their strength.
            if (v.sqrMagnitude() > 1.0f) v = v.normalized();
            // One part has to stand for the composite, and horizontal goes first: up and right
            // together report right. With nothing held the choice does not matter, since a zero
            // value cannot win below.
            from = v.x > 0 ? &b.right : v.x < 0 ? &b.left : v.y > 0 ? &b.up : &b.down;
        } else {
            if (!b.valid[0]) continue;
            v = ReadRef(b.refs[0], b.path);
            from = &b.path;
        }
        // Strictly greater, so on a tie the binding added first wins, and control stays null while
        // everything is at rest.
        if (v.sqrMagnitude() > best.sqrMagnitude()) {
            best = v;
            control = from;
        }
    }
    Vector2 old = a.value_;
    a.value_ = best;
    // Left alone at rest, so that the canceled callback can still name the control that was let
    // go.
    if (control && a.activeControl_ != *control) a.activeControl_ = *control;
    float actuation = best.magnitude();

    bool wasPressed = a.pressed_;
    if (!wasPressed && actuation >= kPressPoint) {
        a.pressed_ = true;
        a.pressedFrame_ = frame_;
    } else if (wasPressed && actuation < kReleasePoint) {
        a.pressed_ = false;
        a.releasedFrame_ = frame_;
    }

    // Buttons follow the press state alone; changes of value while held queue nothing. The phase
    // stays Performed until release.
    if (a.type_ == InputActionType::Button) {
        if (!wasPressed && a.pressed_) {
            a.phase_ = InputActionPhase::Started;
            Queue(a, Pending::Kind::Started);
            a.phase_ = InputActionPhase::Performed;
            a.performedFrame_ = frame_;
            Queue(a, Pending::Kind::Performed);
        } else if (wasPressed && !a.pressed_) {
            a.phase_ = InputActionPhase::Canceled;
            Queue(a, Pending::Kind::Canceled);
            a.phase_ = InputActionPhase::Waiting;
        }
        return;
    }
    // An unchanged value is silent. Going 0, 0.3, 0.5, 0 queues started and performed, then
    // performed, then canceled.
    if (best == old) return;
    bool wasZero = old.sqrMagnitude() == 0.0f;
    bool isZero = best.sqrMagnitude() == 0.0f;
    if (!isZero) {
        if (wasZero) {
            a.phase_ = InputActionPhase::Started;
            Queue(a, Pending::Kind::Started);
        }
        a.phase_ = InputActionPhase::Performed;
        a.performedFrame_ = frame_;
        Queue(a, Pending::Kind::Performed);
    } else {
        a.phase_ = InputActionPhase::Canceled;
        Queue(a, Pending::Kind::Canceled);
        a.phase_ = InputActionPhase::Waiting;
        // Cleared only after Queue has copied the name into the canceled context.
        a.activeControl_.clear();
    }
}

void InputSystem::UpdateActions() {
    // A copy keeps the loop independent of changes to actions_.
    std::vector<InputAction*> list = actions_;
    for (InputAction* a : list) UpdateAction(*a);
}

void InputSystem::Deliver() {
    std::vector<Pending> list;
    // Swapped out first, so whatever a listener causes to be queued goes into pending_ for the
    // next Deliver and does not disturb this loop. UnregisterAction cannot reach entries in this
    // local list, hence the lookup in actions_ below.
    list.swap(pending_);
    for (auto& p : list) {
        switch (p.kind) {
            case Pending::Kind::FingerDown:
                engine_.Guarded("onFingerDown", [&] { onFingerDown(p.finger); });
                continue;
            case Pending::Kind::FingerUp:
                engine_.Guarded("onFingerUp", [&] { onFingerUp(p.finger); });
                continue;
            case Pending::Kind::Text:
                engine_.Guarded("onTextInput", [&] { keyboard_.onTextInput(p.text); });
                continue;
            default:
                break;
        }
        // Skipped when the action was disabled or destroyed since.
        if (!p.action || std::find(actions_.begin(), actions_.end(), p.action) == actions_.end())
            continue;
        InputAction* a = p.action;
        auto& ev = p.kind == Pending::Kind::Started     ? a->started
                   : p.kind == Pending::Kind::Performed ? a->performed
                                                        : a->canceled;
        engine_.Guarded("input action " + a->name(), [&] { ev(p.context); });
    }
}

void InputSystem::PreUpdate(float) {
    // Advanced before any event is applied, so presses, releases and performs are stamped with the
    // new frame.
    ++frame_;
    // Only the edge flags are cleared; isPressed carries over, so a held key stays held without
    // further events.
    for (auto& k : keyboard_.keys_) k.NewFrame();
    mouse_.delta = mouse_.scroll = Vector2::zero();
    mouse_.leftButton.NewFrame();
    mouse_.rightButton.NewFrame();
    mouse_.middleButton.NewFrame();
    for (auto& b : gamepad_.buttons_) b.NewFrame();
    touch_.ended_.clear();
    for (auto& t : touch_.touches_) {
        if (t.phase == TouchPhase::Began || t.phase == TouchPhase::Moved)
            t.phase = TouchPhase::Stationary;
        t.delta = Vector2::zero();
    }
    // Moving the number on is enough to make last frame's pressed, released and triggered queries
    // false; the stamps need no reset.
    for (InputAction* a : actions_) a->frame_ = frame_;

    // Compared once per frame, so locking and freeing the cursor between two checks is not
    // reported.
    bool lock = engine_.platform().cursorLocked;
    if (lock != lastCursorLock_) {
        lastCursorLock_ = lock;
        for (auto& b : backends_) b->OnCursorLockChanged(lock);
    }

    events_.clear();
    // The script is polled first, so its events are applied ahead of those from the back ends.
    script_.Poll(events_);
    for (auto& b : backends_) b->Poll(events_);
    // Swapped, so both buffers keep their room from frame to frame.
    applying_.clear();
    applying_.swap(events_);
    for (const InputEvent& e : applying_) Apply(e);
    UpdateActions();  // per-frame values (the mouse delta) fall back to zero
    // Last, so a listener that reads a device or an action sees the state after the whole batch,
    // while its context holds the value from the moment of the change.
    Deliver();
}

// True for as long as a key is held, not just in the frame it goes down.
bool Keyboard::anyKeyPressed() const {
    return std::any_of(keys_.begin(), keys_.end(),
                       [](const ButtonControl& b) { return b.isPressed; });
}

// Creates the system on first request and hands back the one the engine holds after that.
InputSystem& Input(Engine& engine) {
    if (auto* s = engine.GetSystem<InputSystem>()) return *s;
    return engine.AddSystem(std::make_unique<InputSystem>(engine));
}

}  // namespace karvoth
