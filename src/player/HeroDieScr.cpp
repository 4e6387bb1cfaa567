/*
 * Counts a death body down to its removal and freezes its rigid bodies on the way, through a
 * delayed call bound by name in Awake. With the default TimeToDie of 30, the body stays frozen for
 * about its last 20 seconds.
 */
#include "player/HeroDieScr.h"

#include "engine/core/Engine.h"
#include "engine/physics/Rigidbody.h"

namespace karvoth {

void HeroDieScr::Awake() {
    Bind("DisablePhys", [this] { DisablePhys(); });
}

void HeroDieScr::Start() {
    Invoke("DisablePhys", 10.0f);
}

void HeroDieScr::Update() {
    TimeToDie -= engine().time().deltaTime();
    if (TimeToDie <= 0.0f) engine().Destroy(&gameObject());
}

void HeroDieScr::DisablePhys() {
    for (Rigidbody* rb : gameObject().GetComponentsInChildren<Rigidbody>(true)) {
        _Rigidbody = rb;
        rb->SetIsKinematic(true);
    }
    _Rigidbody = nullptr;
}

}  // namespace karvoth
