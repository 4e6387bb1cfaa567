#pragma once
// Small per-object behaviours the levels and menus put on their objects,
// one visual or diagnostic job each. None is sent over the network.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Camera;
class TextMesh;
class Text;
class AudioClip;

// Spins its object about its own z axis at 100 degrees a second (negative sense).
class RotateScr : public Component {
public:
    void Update() override;
};

// Follows a target at the offset it had at start, closing the remaining way
// by min(1, frame time x slerpSpeed) each frame. Rotation is left alone.
class SimpleFollow : public Component {
public:
    Handle<GameObject> m_Target;
    float slerpSpeed = 5.0f;
    Vector3 m_DefaultOffset;
    void Start() override;
    void Update() override;
};

// Turns about the vertical axis to face the main camera, staying upright.
class LookAtCameraScr : public Component {
public:
    Handle<GameObject> mainCameraTransform;
    LookAtCameraScr();
    void Start() override;
    void Update() override;
    void LookAtCamera();
};

// A floating 3D label that keeps one size on screen, faces the screen
// squarely and removes itself after 6 seconds.
class ConstantSizeTextScr : public Component {
public:
    Camera* referenceCamera = nullptr;
    float desiredSize = 0.1f;
    TextMesh* textLabel = nullptr;
    ConstantSizeTextScr();
    void Start() override;
    void Update() override;
    void LateUpdate() override;
    void Destroy();
};

// Shows how many frames the last window of at least one second held.
class FpsCounterScr : public Component {
public:
    Handle<GameObject> FpsTextObj;
    float AvgFps = 0.0f;  // kept for the scenes; not used
    int32_t Counter = 0;
    float Timer = 0.0f;
    void Update() override;
};

// A diagnostic label under a world item: shows the item's identity.
class ShowIdScr : public Component {
public:
    void Update() override;
};

// On the HUD's oxygen icon: the pulse animation's event is passed on to the
// overlay on the grandparent object.
class OxygenEventAnimScr : public Component {
public:
    OxygenEventAnimScr();
    void OnOxygenAlarm();
};

// Diagnostic: logs whether layer 0's current state has played through.
class TestAnimScr : public Component {
public:
    void Update() override;
};

// Puts its renderer's shared material in another drawing queue (every
// object sharing that material moves with it), then removes itself.
class ExcludeFromGDecal : public Component {
public:
    int32_t customRenderQueue = 2101;
    void Start() override;
};

// Names the scenes may refer to; no behaviour.
class GraphOrdinate : public Component {};
class TestTouchScr : public Component {};
class CommonOnScreenControl : public Component {};
class TtsScr : public Component {};
class AudioManager : public Component {
public:
    std::vector<std::string> currentlyPlayingClips;
};

}  // namespace karvoth
