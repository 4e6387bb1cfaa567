/*
 * Turns pointer events on the movement stick into calls on its OnScreenStick. Start subscribes to
 * press and release, and Update passes on the position of the remembered pointer every frame in
 * between. pointer_ ties these together: it holds the id of the pressing pointer, or kNone when
 * nobody drags. WireOnScreenButton does the simpler press and release wiring for buttons.
 */
#include "player/MoveStickScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/OnScreenControls.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

void MoveStickScr::Start() {
    // Part of the touch controls: shown on phones and with --mobile only.
    GeneralScr* gm = FindGeneralScr(engine());
    // Returns before stick_ is set, so Update has nothing to drive either.
    if (!gm || !gm->IsMobile) {
        gameObject().SetActive(false);
        return;
    }
    stick_ = GetComponent<OnScreenStick>();
    auto* trigger = GetComponent<EventTrigger>();
    if (!trigger) trigger = gameObject().AddComponent<EventTrigger>();
    trigger->onPointerDown.Subscribe(this, [this](const PointerEventData& e) {
        if (!stick_ || dragging()) return;  // one finger drives the stick
        pointer_ = e.pointerId;
        stick_->OnPointerDown(e.position);
    });
    trigger->onPointerUp.Subscribe(this, [this](const PointerEventData& e) {
        // A second finger lifting must not end the drag of the first.
        if (!stick_ || e.pointerId != pointer_) return;
        pointer_ = kNone;
        stick_->OnPointerUp();
    });
}

void MoveStickScr::Update() {
    if (!stick_ || !dragging()) return;
    stick_->OnDrag(Ui(engine()).pointerPosition(pointer_));
}

void WireOnScreenButton(GameObject& button) {
    auto* control = button.GetComponent<OnScreenButton>();
    // Objects without an OnScreenButton are left untouched.
    if (!control) return;
    auto* trigger = button.GetComponent<EventTrigger>();
    if (!trigger) trigger = button.AddComponent<EventTrigger>();
    trigger->onPointerDown.Subscribe(control, [control](const PointerEventData&) {
        control->OnPointerDown();
    });
    trigger->onPointerUp.Subscribe(control, [control](const PointerEventData&) {
        control->OnPointerUp();
    });
}

}  // namespace karvoth
