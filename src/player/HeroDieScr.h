#pragma once
#include "engine/core/Component.h"

namespace karvoth {

class Rigidbody;

// On a hero's death body: the body falls freely, is frozen where it came to
// rest after 10 s and removed when `TimeToDie` runs out.
class HeroDieScr : public Component {
public:
    float TimeToDie = 30.0f;
    Rigidbody* _Rigidbody = nullptr;

    void Awake() override;
    void Start() override;
    void Update() override;
    // Every rigid body of the death body becomes kinematic.
    void DisablePhys();
};

}  // namespace karvoth
