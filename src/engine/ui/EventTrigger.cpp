/*
 * Decides whether a kind of pointer event is wanted by counting the matching event's listeners at
 * the moment of the query, so adding or removing a listener takes effect at once.
 */
#include "engine/ui/EventTrigger.h"

namespace karvoth {

bool EventTrigger::HandlesUiEvent(UiEventKind kind) const {
    switch (kind) {
        case UiEventKind::PointerDown:
            return onPointerDown.size() > 0;
        case UiEventKind::PointerUp:
            return onPointerUp.size() > 0;
        case UiEventKind::PointerClick:
            return onPointerClick.size() > 0;
        case UiEventKind::PointerEnter:
            return onPointerEnter.size() > 0;
        case UiEventKind::PointerExit:
            return onPointerExit.size() > 0;
    }
    return false;
}

}  // namespace karvoth
