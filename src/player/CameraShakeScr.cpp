#include "player/CameraShakeScr.h"

#include "engine/core/Engine.h"

namespace karvoth {

void CameraShakeScr::Start() {
    initialPosition = transform().localPosition();
}

void CameraShakeScr::Shake() {
    Random& rng = engine().random();
    // A uniform point inside the unit sphere, by rejection.
    Vector3 p;
    do {
        p = Vector3(rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f), rng.Range(-1.0f, 1.0f));
    } while (p.sqrMagnitude() > 1.0f);
    transform().SetLocalPosition(initialPosition + p * shakeMagnitude);
}

}  // namespace karvoth
