/*
 * Keeps named input actions with their bindings and switches them on and off by registering them
 * with the input system. Each path is parsed when it is added or changed, and the result is stored
 * with a validity flag beside the text. An asset owns its actions and passes enabling and
 * disabling on to them. The system is not owned and must still be alive when an enabled action is
 * disabled or destroyed.
 */
#include "engine/input/InputAction.h"

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"

namespace karvoth {

InputAction::InputAction(std::string name, InputActionType type, InputSystem* system)
    : name_(std::move(name)), type_(type), system_(system) {}

InputAction::~InputAction() {
    // The system was given this pointer on enabling, so it has to be withdrawn before the object
    // goes.
    if (system_ && enabled_) system_->UnregisterAction(this);
}

// An unknown path only causes a warning: the binding is still added, marked invalid, so later
// bindings keep their expected indexes.
InputAction& InputAction::AddBinding(std::string path) {
    if (system_ && !InputSystem::IsValidPath(path))
        system_->engine().log().Warning("input action '" + name_ + "': unknown control path '" +
                                        path + "'");
    InputBinding b;
    // Parsing comes before the move, which takes the text out of the parameter.
    b.valid[0] = ParseControlPath(path, b.refs[0]);
    b.path = std::move(path);
    bindings_.push_back(std::move(b));
    return *this;
}

// Returns false and changes nothing when the index, part or path does not fit.
bool InputAction::SetBindingPath(size_t index, int part, std::string path) {
    if (index >= bindings_.size() || !InputSystem::IsValidPath(path)) return false;
    InputBinding& b = bindings_[index];
    // A simple binding needs a negative part, a composite one from 0 to 3. Part 2 of a composite
    // replaces left; part 0 of a simple binding is refused.
    if (b.composite != (part >= 0) || part > 3) return false;
    std::string* parts[4] = {&b.up, &b.down, &b.left, &b.right};
    std::string& slot = b.composite ? *parts[part] : b.path;
    const int i = b.composite ? part : 0;
    b.valid[i] = ParseControlPath(path, b.refs[i]);
    slot = std::move(path);
    return true;
}

InputAction& InputAction::AddCompositeBinding2D(std::string up, std::string down, std::string left,
                                                std::string right) {
    if (system_)
        for (const std::string* p : {&up, &down, &left, &right})
            if (!InputSystem::IsValidPath(*p))
                system_->engine().log().Warning("input action '" + name_ +
                                                "': unknown control path '" + *p + "'");
    InputBinding b;
    b.composite = true;
    b.up = std::move(up);
    b.down = std::move(down);
    b.left = std::move(left);
    b.right = std::move(right);
    // This order gives the part numbers used by SetBindingPath, so both must stay the same. The
    // fields are parsed, not the parameters, which the moves above have emptied.
    const std::string* parts[4] = {&b.up, &b.down, &b.left, &b.right};
    for (int i = 0; i < 4; ++i) b.valid[i] = ParseControlPath(*parts[i], b.refs[i]);
    bindings_.push_back(std::move(b));
    return *this;
}

// Does nothing without a system or when already enabled, so repeated calls register the action
// once.
void InputAction::Enable() {
    if (enabled_ || !system_) return;
    enabled_ = true;
    phase_ = InputActionPhase::Waiting;
    system_->RegisterAction(this);
}

void InputAction::Disable() {
    if (!enabled_) return;
    enabled_ = false;
    if (system_) system_->UnregisterAction(this);
    // No callbacks on the way out: a listener may already be gone.
    phase_ = InputActionPhase::Disabled;
    // Enable resets only the phase, so an old value or press left here would show up after the
    // next one.
    value_ = Vector2::zero();
    pressed_ = false;
    activeControl_.clear();
}

InputAction& InputActionAsset::AddAction(std::string name, InputActionType type) {
    // Each action has its own allocation, so the returned reference stays valid when the vector
    // grows.
    actions_.push_back(std::make_unique<InputAction>(std::move(name), type, system_));
    return *actions_.back();
}

// Text up to the last slash is ignored: "HeroControls/Use" finds "Use". The first action of that
// name wins, and null means none was found.
InputAction* InputActionAsset::FindAction(std::string_view name) const {
    if (size_t slash = name.rfind('/'); slash != std::string_view::npos)
        name = name.substr(slash + 1);
    for (const auto& a : actions_)
        if (a->name() == name) return a.get();
    return nullptr;
}

void InputActionAsset::Enable() {
    for (auto& a : actions_) a->Enable();
}

void InputActionAsset::Disable() {
    for (auto& a : actions_) a->Disable();
}

// Enable is not called here; that is left to the caller. The two composites and the stick all feed
// the one "Movement" action.
std::shared_ptr<InputActionAsset> InputActionAsset::CreateDefault(InputSystem& system) {
    auto asset = std::make_shared<InputActionAsset>("HeroControls", system);
    asset->AddAction("Movement", InputActionType::Value)
        .AddCompositeBinding2D("<Keyboard>/w", "<Keyboard>/s", "<Keyboard>/a", "<Keyboard>/d")
        .AddCompositeBinding2D("<Keyboard>/upArrow", "<Keyboard>/downArrow", "<Keyboard>/leftArrow",
                               "<Keyboard>/rightArrow")
        .AddBinding("<Gamepad>/leftStick");
    asset->AddAction("Use", InputActionType::Button)
        .AddBinding("<Keyboard>/e")
        .AddBinding("<Gamepad>/x");
    asset->AddAction("Sit", InputActionType::Button)
        .AddBinding("<Keyboard>/c")
        .AddBinding("<Keyboard>/leftCtrl")
        .AddBinding("<Gamepad>/b");
    asset->AddAction("Flashlight", InputActionType::Button)
        .AddBinding("<Keyboard>/f")
        .AddBinding("<Gamepad>/y");
    asset->AddAction("MouseView", InputActionType::Value)
        .AddBinding("<Mouse>/delta")
        .AddBinding("<Gamepad>/rightStick");
    return asset;
}

}  // namespace karvoth
