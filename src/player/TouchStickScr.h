#pragma once
#include <map>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"

namespace karvoth {

class GeneralScr;
struct Finger;

// The touch look area on the HUD's right half: a finger dragged there turns
// the hero (yaw) and its camera (pitch, -60..60). On a desktop trying the
// phone controls the left mouse button held on the right half does the same
// (touch id 0). The hero pauses it (`WaitTime`) and aims it (`rotationX1`)
// when it enters a wardrobe.
class TouchStickScr : public Component {
public:
    float rotationSpeed = 2.0f;  // drag gain and smoothing rate
    bool invertVerticalRotation = false;
    bool invertHorizontalRotation = false;
    std::map<int, Vector2> previousInputPositions;  // touch id -> last screen position
    std::map<int, bool> isRotating;                 // touches that began on the look half
    Handle<GameObject> pivotTransform;              // the local hero
    GeneralScr* _GeneralScr = nullptr;
    bool IsRotated = false;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    // Seconds during which touch look is paused (the view swings to a
    // wardrobe's facing meanwhile).
    float WaitTime = 0.0f;
    float rotationX1 = 0.0f;  // target yaw of the hero, degrees
    float rotationY2 = 0.0f;  // target pitch of the camera, -60..60

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void FingerDown(const Finger& finger);
    void FingerUp(const Finger& finger);
    // Turns the hero and the camera by the drag since the touch's last position.
    void Rotate(int touchId, Vector2 currentInputPosition);

private:
    // Whether a press at this point may start a look drag.
    bool OnLookHalf(Vector2 screenPoint);
    int downSub_ = 0;
    int upSub_ = 0;
};

}  // namespace karvoth
