#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// Jitters its object about its starting local position for as long as it is active.
class CameraShakeScr : public Component {
public:
    float shakeMagnitude = 0.1f;
    Vector3 initialPosition;

    void Start() override;
    void Update() override { Shake(); }
    void Shake();
};

}  // namespace karvoth
