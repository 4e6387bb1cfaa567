#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

// The touch look area on the HUD's right half: dragging a finger turns the
// hero. Fields read by the hero and the wardrobe code.
class TouchStickScr : public Component {
public:
    // Seconds during which touch look is paused (the view swings to a
    // wardrobe's facing meanwhile).
    float WaitTime = 0.0f;
    // Yaw the hero's body is turned to, in degrees.
    float rotationX1 = 0.0f;
    std::vector<Vector2> previousInputPositions;
};

}  // namespace karvoth
