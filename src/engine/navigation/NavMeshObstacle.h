#pragma once
#include "engine/core/Component.h"

namespace karvoth {

// Marks a door-like object: its collider is not baked into the navigation
// mesh; instead its footprint is a doorway that paths may cross only while
// the object's collider is disabled (the door is open). Add it before the
// mesh is built.
class NavMeshObstacle : public Component {
public:
    // False: the object is only left out of the mesh (nothing is carved).
    bool doorway = true;

    // True when paths may not cross: this component enabled, the object
    // active and its collider enabled.
    bool isBlocking() const;

    void OnEnable() override;
    void OnDestroy() override;
};

}  // namespace karvoth
