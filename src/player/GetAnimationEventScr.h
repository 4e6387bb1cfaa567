#pragma once
#include "engine/core/Component.h"

namespace karvoth {

// On the hero's animated model: the footstep events of the walk and run
// clips call FootSteps, which hands them to the hero on the parent object.
class GetAnimationEventScr : public Component {
public:
    void Awake() override;
    void FootSteps();
};

}  // namespace karvoth
