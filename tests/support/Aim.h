#pragma once
// Puts a hero where a test wants it looking: `dist` from a point, on the
// side of `from`, feet at the hero's own height, the view pitched onto it.
#include <cmath>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"
#include "player/HeroScr.h"

namespace karvoth::testing {

inline void StandAndLookAt(HeroScr& hero, Vector3 target, Vector3 from, float dist) {
    Vector3 dir = target - from;
    dir.y = 0;
    dir = dir.normalized();
    Vector3 at = target - dir * dist;
    at.y = hero.transform().position().y;
    hero.transform().SetPosition(at);
    hero.transform().SetRotation(Quaternion::LookRotation(dir));
    GameObject* cam = hero.CameraObj.get();
    const float pitch = std::atan2(cam->transform().position().y - target.y, dist) * 57.29578f;
    cam->transform().SetLocalRotation(Quaternion::Euler(pitch, 0.0f, 0.0f));
}

}  // namespace karvoth::testing
