/*
 * Binds the event name "FootSteps" in Awake and forwards each call to the HeroScr on the parent
 * object; without a parent or a HeroScr there, the event is dropped.
 */
#include "player/GetAnimationEventScr.h"

#include "engine/core/Transform.h"
#include "player/HeroScr.h"

namespace karvoth {

void GetAnimationEventScr::Awake() {
    Bind("FootSteps", [this] { FootSteps(); });
}

void GetAnimationEventScr::FootSteps() {
    Transform* parent = transform().parent();
    if (!parent) return;
    if (auto* hero = parent->gameObject().GetComponent<HeroScr>()) hero->FootSteps();
}

}  // namespace karvoth
