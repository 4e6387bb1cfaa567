/*
 * Turns pointer events into flags, derives one selection state from them and gives the matching
 * colour to a graphic. Handlers set their flags before calling ApplyTint, because the tint is
 * computed from the flags at that moment.
 */
#include "engine/ui/Button.h"

#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"

namespace karvoth {

void Button::SetInteractable(bool on) {
    interactable_ = on;
    // hovered_ is kept, so a button enabled again under the pointer shows as highlighted, not
    // pressed.
    if (!on) pressed_ = false;
    ApplyTint();
}

// The order is the priority: a pressed button under the pointer is Pressed, and turns Highlighted
// on release.
Button::SelectionState Button::state() const {
    if (!interactable_) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

Color Button::currentTint() const {
    switch (state()) {
        case SelectionState::Disabled:
            return colors.disabledColor;
        case SelectionState::Pressed:
            return colors.pressedColor;
        case SelectionState::Highlighted:
            return colors.highlightedColor;
        default:
            return colors.normalColor;
    }
}

// Null when the object has no graphic; ApplyTint then does nothing.
Graphic* Button::Target() const {
    if (targetGraphic) return targetGraphic;
    if (auto* img = GetComponent<Image>()) return img;
    return GetComponent<Graphic>();
}

void Button::ApplyTint() {
    if (Graphic* g = Target()) g->SetTint(currentTint());
}

void Button::Press() {
    if (interactable_ && isActiveAndEnabled()) onClick();
}

void Button::OnPointerDown(const PointerEventData&) {
    if (!interactable_) return;
    pressed_ = true;
    ApplyTint();
}

void Button::OnPointerUp(const PointerEventData&) {
    pressed_ = false;
    ApplyTint();
}

void Button::OnPointerClick(const PointerEventData&) {
    Press();
}

void Button::OnPointerEnter(const PointerEventData&) {
    hovered_ = true;
    ApplyTint();
}

void Button::OnPointerExit(const PointerEventData&) {
    hovered_ = false;
    ApplyTint();
}

void Button::OnEnable() {
    ApplyTint();
}

void Button::OnDisable() {
    // Cleared so that the button does not come back highlighted or pressed.
    hovered_ = false;
    pressed_ = false;
    ApplyTint();
}

// The target graphic may be swapped by the game; keep its tint current.
void Button::LateUpdate() {
    ApplyTint();
}

}  // namespace karvoth
