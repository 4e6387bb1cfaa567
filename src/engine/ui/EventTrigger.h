#pragma once
#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/ui/UiEventHandler.h"

namespace karvoth {

// Pointer listeners on an interface element. It handles an event kind only
// while it has a listener for it, so a trigger with only down/up listeners
// does not take the clicks of a button on a parent object.
class EventTrigger : public Component, public UiEventHandler {
public:
    Event<const PointerEventData&> onPointerDown;
    Event<const PointerEventData&> onPointerUp;
    Event<const PointerEventData&> onPointerClick;
    Event<const PointerEventData&> onPointerEnter;
    Event<const PointerEventData&> onPointerExit;

    bool HandlesUiEvent(UiEventKind kind) const override;
    void OnPointerDown(const PointerEventData& e) override { onPointerDown(e); }
    void OnPointerUp(const PointerEventData& e) override { onPointerUp(e); }
    void OnPointerClick(const PointerEventData& e) override { onPointerClick(e); }
    void OnPointerEnter(const PointerEventData& e) override { onPointerEnter(e); }
    void OnPointerExit(const PointerEventData& e) override { onPointerExit(e); }
};

}  // namespace karvoth
