/*
 * Links a pressed pointer to the on-screen stick: Start subscribes to the event trigger, Press
 * stores the pointer's id, Update feeds that pointer's position to the stick, and Release clears
 * the id so that the feeding stops.
 */
#include "ui/TouchMoveStickScr.h"

#include "engine/core/Engine.h"
#include "engine/input/OnScreenControls.h"
#include "engine/ui/Ui.h"

namespace karvoth {

void TouchMoveStickScr::Start() {
    stick_ = GetComponent<OnScreenStick>();
    if (auto* trigger = GetComponent<EventTrigger>()) {
        trigger->onPointerDown.Subscribe(this, [this](const PointerEventData& e) { Press(e); });
        trigger->onPointerUp.Subscribe(this, [this](const PointerEventData&) { Release(); });
    }
}

void TouchMoveStickScr::Press(const PointerEventData& e) {
    pointer_ = e.pointerId;
    if (stick_) stick_->OnPointerDown(e.position);
}

void TouchMoveStickScr::Release() {
    pointer_ = kNoPointer;
    if (stick_) stick_->OnPointerUp();
    if (auto* rt = Knob ? Knob->GetComponent<RectTransform>() : nullptr) rt->anchoredPosition = {};
}

void TouchMoveStickScr::Update() {
    if (!held() || !stick_) return;
    stick_->OnDrag(Ui(engine()).pointerPosition(pointer_));
    // With KnobRange at 110, a stick value of (0.5, 0) puts the knob 55 units right of its anchor.
    if (auto* rt = Knob ? Knob->GetComponent<RectTransform>() : nullptr)
        rt->anchoredPosition = stick_->value() * KnobRange;
}

}  // namespace karvoth
