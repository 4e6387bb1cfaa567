/*
 * Reports the hero's state as one JSON object for tests and bots. It only reads: most values come
 * straight from the hero's fields, the rest from its transform, camera, PlayerMovement and
 * Animator. A missing camera, mover, animator or selected item yields 0, false or an empty string,
 * so the same keys are present in every snapshot.
 */
#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "player/HeroScr.h"
#include "player/LookWithMouse.h"
#include "player/PlayerMovement.h"

namespace karvoth {

void HeroScr::DescribeState(nlohmann::json& out) const {
    const Transform& t = transform();
    const Vector3 p = t.position();
    float pitch = 0.0f;
    // Euler angles may be given as 0..360; DeltaAngle brings them to a signed pitch, so 350 is
    // reported as -10.
    if (CameraObj) pitch = Mathf::DeltaAngle(0.0f, CameraObj->transform().localEulerAngles().x);
    auto* mover = GetComponent<PlayerMovement>();
    out = {{"IsClient", IsClient},
           {"PlayerID", PlayerID},
           {"Nickname", Nickname},
           {"IsDie", IsDie},
           {"IsSit", IsSit},
           {"IsLight", IsLight},
           {"Lives", Lives},
           {"Position", {p.x, p.y, p.z}},
           {"Yaw", t.eulerAngles().y},
           {"Pitch", pitch},
           {"Posture", IsSit ? "crouched" : "standing"},
           {"Noise", Noise},
           {"LightPower", LightPower},
           {"Grounded", mover ? mover->isGrounded : false},
           {"IsInShkaf", IsInShkaf},
           {"IsOuting", IsOuting},
           {"IsWalking", IsWalking},
           {"Animation", HeroAnimator ? HeroAnimator->CurrentClipName(0) : std::string()},
           {"SelectedItem", SelectedItemObj ? SelectedItemObj->name() : std::string()}};
}

}  // namespace karvoth
