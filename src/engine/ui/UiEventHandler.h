#pragma once
#include "engine/ui/UiTypes.h"

namespace karvoth {

enum class UiEventKind { PointerDown, PointerUp, PointerClick, PointerEnter, PointerExit };

// Implemented by components that react to the pointer (buttons, input
// fields, pointer listeners). An event goes to the first object, from the
// element hit upwards through its parents, that has a component handling
// that kind of event; every handling component of that object is called.
class UiEventHandler {
public:
    virtual ~UiEventHandler() = default;
    virtual bool HandlesUiEvent(UiEventKind kind) const = 0;
    virtual void OnPointerDown(const PointerEventData&) {}
    virtual void OnPointerUp(const PointerEventData&) {}
    virtual void OnPointerClick(const PointerEventData&) {}
    virtual void OnPointerEnter(const PointerEventData&) {}
    virtual void OnPointerExit(const PointerEventData&) {}
};

}  // namespace karvoth
