// Headless script operations that turn the local hero as a player's mouse
// would: by degrees, toward a point of the level, or the camera's pitch;
// and one that sets the hero down elsewhere (pictures of a given place).
#include <cmath>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/physics/PhysicsWorld.h"
#include "headless/ScriptOps.h"
#include "player/HeroScr.h"
#include "player/LookWithMouse.h"

namespace karvoth {

namespace {

// Returns the index of the first argument that isn't a finite number, with the reason in `why`, or
// -1 when all pass: for "5 abc" it returns 1.
int CheckNumbers(const std::vector<std::string>& a, std::string& why) {
    for (size_t i = 0; i < a.size(); ++i) {
        float v = 0.0f;
        if (!ParseWhole(a[i], v) || !std::isfinite(v)) {
            why = "expected a number, got '" + a[i] + "'";
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Reports the failure on the call itself, so an op that gets nullptr only has to return false.
HeroScr* LocalHero(ScriptCall& call) {
    GeneralScr* g = FindGeneralScr(call.engine);
    GameObject* hero = g ? g->CurrentHero.get() : nullptr;
    HeroScr* h = hero ? hero->GetComponent<HeroScr>() : nullptr;
    if (!h) call.Fail("no local hero in " + call.engine.scenes().activeSceneName());
    return h;
}

// Drops ParseWhole's result, so it relies on CheckNumbers having accepted the text; `i` must be
// below the op's argument count.
float Arg(const ScriptCall& call, size_t i) {
    float v = 0.0f;
    ParseWhole(call.args()[i], v);
    return v;
}

// Sets an absolute yaw in degrees and keeps the other two angles.
void SetYaw(HeroScr& h, float yaw) {
    Transform& t = h.transform();
    const Vector3 e = t.eulerAngles();
    t.SetEulerAngles(Vector3(e.x, yaw, e.z));
}

}  // namespace

void AddHeroScriptOps(ScriptOps& ops) {
    ops.Add({"turn", 1, 1, "turn DEGREES",
             [](ScriptCall& call) {
                 HeroScr* h = LocalHero(call);
                 if (!h) return false;
                 SetYaw(*h, h->transform().eulerAngles().y + Arg(call, 0));
                 return true;
             },
             CheckNumbers});
    ops.Add({"face", 2, 2, "face X Z",
             [](ScriptCall& call) {
                 HeroScr* h = LocalHero(call);
                 if (!h) return false;
                 const Vector3 p = h->transform().position();
                 const float dx = Arg(call, 0) - p.x, dz = Arg(call, 1) - p.z;
                 // Compares squared distance, so this means closer than 0.0001 units, where the
                 // direction is meaningless.
                 if (dx * dx + dz * dz < 1e-8f) return call.Fail("the hero is at that point");
                 // x goes first because yaw 0 faces +z and 90 faces +x: from (2, 3), "face 5 3"
                 // gives dx 3, dz 0 and yaw 90.
                 SetYaw(*h, std::atan2(dx, dz) * Mathf::Rad2Deg);
                 return true;
             },
             CheckNumbers});
    ops.Add({"place", 2, 2, "place X Z",
             [](ScriptCall& call) {
                 HeroScr* h = LocalHero(call);
                 if (!h) return false;
                 const Vector3 p = h->transform().position();
                 // The height stays as it was, so the hero isn't fitted to a floor at another
                 // level.
                 h->transform().SetPosition(Vector3(Arg(call, 0), p.y, Arg(call, 1)));
                 // Passes the new position to physics now instead of leaving it for a later sync.
                 Physics(call.engine).SyncTransforms();
                 return true;
             },
             CheckNumbers});
    ops.Add({"pitch", 1, 1, "pitch DEGREES",
             [](ScriptCall& call) {
                 HeroScr* h = LocalHero(call);
                 if (!h) return false;
                 if (!h->CameraObj) return call.Fail("the hero has no camera");
                 auto* look = h->CameraObj->GetComponent<LookWithMouse>();
                 float pitch = Arg(call, 0);
                 // LookWithMouse::Update takes over a pitch changed from outside but clamps it to
                 // these limits, so a value beyond them wouldn't last: with the default limits, 80
                 // becomes 60.
                 if (look) pitch = Mathf::Clamp(pitch, look->xRotationMin, look->xRotationMax);
                 // Positive looks down; yaw stays 0 here because the body carries it.
                 h->CameraObj->transform().SetLocalEulerAngles(Vector3(pitch, 0.0f, 0.0f));
                 return true;
             },
             CheckNumbers});
}

}  // namespace karvoth
