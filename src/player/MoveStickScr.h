#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class OnScreenStick;

// The on-screen movement stick of the touch controls: a press on it starts
// a drag that the stick (an OnScreenStick feeding "<Gamepad>/leftStick",
// which "Movement" reads) follows until the finger or mouse button lets go.
// It also feeds its sibling on-screen buttons' press and release to them.
class MoveStickScr : public Component {
public:
    void Start() override;
    void Update() override;
    bool dragging() const { return pointer_ != kNone; }

private:
    static constexpr int kNone = -1000000;
    OnScreenStick* stick_ = nullptr;
    int pointer_ = kNone;
};

// Wires an on-screen button's pointer press and release to its control
// (the interface toolkit reports them through an EventTrigger).
void WireOnScreenButton(GameObject& button);

}  // namespace karvoth
