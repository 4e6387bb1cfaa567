#pragma once
#include <functional>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class Button;

// Keyboard and gamepad control of a canvas's buttons: Tab / Shift+Tab and
// the arrows or D-pad (or left stick) move a highlight between the shown
// buttons and fields, Enter / Space / gamepad A press the highlighted one, and
// Escape / gamepad B call `onBack`. Only the first shown object of `Scopes`
// (pages, panels) is navigated; with none of them shown nothing is, unless
// `navigateWithoutScope` is set, when the whole canvas is.
class UiNavigator : public Component {
public:
    std::vector<Handle<GameObject>> Scopes;
    bool navigateWithoutScope = false;
    // Drawn around the highlighted control (kept behind it); optional.
    Handle<GameObject> SelectionFrame;
    // Escape / B with the navigator's scope shown; false lets the caller
    // know nothing handled it.
    std::function<bool()> onBack;
    // While this says so, keys are left to someone else (a key capture).
    std::function<bool()> suspended;

    void Update() override;

    // What is highlighted now (null when nothing).
    GameObject* selected() const { return selected_.get(); }
    // The controls that can be highlighted, in reading order.
    std::vector<GameObject*> Candidates() const;
    void Select(GameObject* obj);
    void Move(Vector2 direction);
    void Step(int by);
    void Activate();

private:
    GameObject* Scope() const;
    void PlaceFrame();
    Handle<GameObject> selected_;
    Handle<GameObject> lastScope_;
    Vector2 lastMouse_;
    bool mouseSeen_ = false;
    bool keyboardMode_ = false;
    bool typing_ = false;  // a field had the keyboard last frame
    float repeat_ = 0.0f;
    Vector2 heldDir_;
};

}  // namespace karvoth
