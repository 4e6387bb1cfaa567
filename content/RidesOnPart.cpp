/*
 * Composes the part's world pose with the stored offset and turn; without a part, nothing moves.
 */
#include "content/RidesOnPart.h"

#include "engine/core/GameObject.h"

namespace karvoth {

void RidesOnPart::Follow() {
    GameObject* part = Part.get();
    if (!part) return;
    const Transform& p = part->transform();
    transform().SetPositionAndRotation(p.TransformPoint(offset), p.rotation() * turn);
}

}  // namespace karvoth
