#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// Press feedback of an on-screen button: it shrinks to 0.9 of its size while
// pressed (when `IsScaleble` and the button is interactable).
class ButtonScr : public Component {
public:
    Vector3 StartScale;
    bool IsScaleble = true;

    void Start() override;
    void PressButton();
    void ReleaseButton();
};

}  // namespace karvoth
