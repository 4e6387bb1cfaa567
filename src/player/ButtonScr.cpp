/*
 * Shrinks a button while the pointer holds it and restores it on release. Start records the
 * resting scale and subscribes both handlers, adding an EventTrigger if the object has none, so it
 * must run before either handler.
 */
#include "player/ButtonScr.h"

#include "engine/ui/Button.h"
#include "engine/ui/EventTrigger.h"

namespace karvoth {

void ButtonScr::Start() {
    StartScale = transform().localScale();
    auto* trigger = GetComponent<EventTrigger>();
    if (!trigger) trigger = gameObject().AddComponent<EventTrigger>();
    trigger->onPointerDown.Subscribe(this, [this](const PointerEventData&) { PressButton(); });
    trigger->onPointerUp.Subscribe(this, [this](const PointerEventData&) { ReleaseButton(); });
}

void ButtonScr::PressButton() {
    auto* button = GetComponent<Button>();
    if (button && button->interactable() && IsScaleble)
        transform().SetLocalScale(StartScale * 0.9f);
}

void ButtonScr::ReleaseButton() {
    // Restores without testing interactable, so a button disabled while held still returns to full
    // size.
    transform().SetLocalScale(StartScale);
}

}  // namespace karvoth
