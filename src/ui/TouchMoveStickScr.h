#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

class OnScreenStick;

// The walking stick of the touch controls: a finger (or the mouse, trying
// the phone controls on a desktop) pressed on its area drags the knob, and
// the stick on the same object feeds the movement control while it is held.
class TouchMoveStickScr : public Component {
public:
    Handle<GameObject> Knob;  // moves with the finger, back to the centre on release
    float KnobRange = 110.0f;  // reference units of knob travel at full deflection

    void Start() override;
    void Update() override;
    void Press(const PointerEventData& e);
    void Release();
    bool held() const { return pointer_ != kNoPointer; }

private:
    static constexpr int kNoPointer = -1000;
    OnScreenStick* stick_ = nullptr;
    int pointer_ = kNoPointer;
};

}  // namespace karvoth
