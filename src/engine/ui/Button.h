#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/ui/UiEventHandler.h"

namespace karvoth {

class Graphic;

// Tints of a selectable per state, multiplied into its target graphic.
struct ColorBlock {
    Color normalColor = Color::white();
    Color highlightedColor = Color(0.96f, 0.96f, 0.96f, 1.0f);
    Color pressedColor = Color(0.78f, 0.78f, 0.78f, 1.0f);
    Color disabledColor = Color(0.78f, 0.78f, 0.78f, 0.5f);
};

// A clickable control: hover and pressed looks, and onClick when a press
// and its release both land on it while it is interactable.
class Button : public Component, public UiEventHandler {
public:
    enum class SelectionState { Normal, Highlighted, Pressed, Disabled };

    ColorBlock colors;
    // The graphic tinted by the state; the Image (or first Graphic) on this
    // object when left null.
    Handle<Graphic> targetGraphic;

    Event<> onClick;

    bool interactable() const { return interactable_; }
    void SetInteractable(bool on);
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    SelectionState state() const;
    Color currentTint() const;

    // Calls onClick as a click would (when interactable and active).
    void Press();

    bool HandlesUiEvent(UiEventKind) const override { return true; }
    void OnPointerDown(const PointerEventData&) override;
    void OnPointerUp(const PointerEventData&) override;
    void OnPointerClick(const PointerEventData&) override;
    void OnPointerEnter(const PointerEventData&) override;
    void OnPointerExit(const PointerEventData&) override;

    void OnEnable() override;
    void OnDisable() override;
    void LateUpdate() override;

private:
    Graphic* Target() const;
    void ApplyTint();
    bool interactable_ = true;
    bool hovered_ = false;
    bool pressed_ = false;
};

}  // namespace karvoth
