#pragma once
// Keeps its object on a moving part that is not its parent, as if it were
// that part's child at a fixed offset. A locked door's key letters stay the
// door's own children, where the item rules look for them, yet they are
// painted on the leaf that swings on the hinge.
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class RidesOnPart : public Component {
public:
    Handle<GameObject> Part;
    Vector3 offset;   // in the part's frame
    Quaternion turn;  // the object's rotation in the part's frame

    // Puts the object where the part carries it now. Runs after the
    // frame's animation, so the picture never shows it a frame behind.
    void LateUpdate() override { Follow(); }
    void Follow();
};

}  // namespace karvoth
