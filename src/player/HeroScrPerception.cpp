// What a hero perceives: a monster it faces, monsters that have a clear line
// to it, and screamers it comes upon. Every test is a horizontal ray that
// must end on a hero; they run for every hero on every device.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/ScreamerScr.h"
#include "player/HeroScr.h"

namespace karvoth {

namespace {
// Added to both ends of a test, so a ray doesn't start at the objects' origins.
constexpr Vector3 kRaise{0.0f, 1.0f, 0.0f};  // chest height of every test

// Zeroes y without normalising again, so a sloped direction comes back shorter than 1: (0.6, 0.8,
// 0) becomes (0.6, 0, 0).
Vector3 Horizontal(Vector3 v) {
    return Vector3(v.x, 0.0f, v.z);
}

// True only when the ray's hit is an object tagged "Heroes"; a wall hit instead, or no hit within
// length, gives false. Any hero satisfies it, not just the one running the test.
bool RayEndsOnHero(PhysicsWorld& physics, Vector3 from, Vector3 dir, float length,
                   RaycastHit& hit) {
    if (!physics.Raycast(from, dir, hit, length)) return false;
    GameObject* obj = hit.gameObject();
    return obj && obj->CompareTag("Heroes");
}
}  // namespace

bool HeroScr::IsSeeMonster() {
    PhysicsWorld& physics = Physics(engine());
    const Vector3 h = transform().position() + kRaise;
    for (GameObject* m : engine().FindGameObjectsWithTag("Monsters")) {
        const Vector3 mp = m->transform().position() + kRaise;
        const Vector3 towardMonster = (mp - h).normalized();
        // The angle is measured in 3D, so height counts too: for a level forward, a monster 10
        // ahead and 3 higher is about 16.7 degrees off and is skipped.
        if (Vector3::Angle(transform().forward(), towardMonster) > 15.0f) continue;
        RaycastHit hit;
        if (RayEndsOnHero(physics, mp, Horizontal((h - mp).normalized()), 25.0f, hit)) return true;
    }
    return false;
}

void HeroScr::CheckScreamers() {
    PhysicsWorld& physics = Physics(engine());
    ScreamersObjs = engine().FindGameObjectsWithTag("Screamers");
    const Vector3 h = transform().position() + kRaise;
    for (GameObject* s : ScreamersObjs) {
        const Vector3 sp = s->transform().position() + kRaise;
        const bool faced = Vector3::Angle(transform().forward(), (sp - h).normalized()) <= 45.0f;
        const bool near = Vector3::Distance(transform().position(), s->transform().position()) < 5.0f;
        // A screamer is tested when it lies within 45 degrees of forward or nearer than 5: one 4
        // behind the hero qualifies, one 8 behind does not.
        if (!faced && !near) continue;
        RaycastHit hit;
        if (!RayEndsOnHero(physics, sp, Horizontal((h - sp).normalized()), 15.0f, hit)) continue;
        if (auto* screamer = s->GetComponent<ScreamerScr>()) screamer->Activate();
        // Ends at the first screamer with a clear ray, so one call activates one at most.
        break;
    }
}

void HeroScr::CheckMonstersVisible() {
    PhysicsWorld& physics = Physics(engine());
    Monsters = engine().FindGameObjectsWithTag("Monsters");
    const Vector3 h = transform().position() + kRaise;
    // Without a manager, in a single game or on the server, this device may refill a monster's
    // VisibleTime; a multiplayer client may not.
    const bool decides = !_GeneralScr || !_GeneralScr->IsMultiplayer || _GeneralScr->IsServer;
    for (GameObject* m : Monsters) {
        auto* box = m->GetComponent<BoxCollider>();
        if (!box) continue;  // every monster carries one; the probes come from it
        const Bounds b = box->bounds();
        const Vector3 c = b.center, e = b.extents;
        // Middles of the four sides at the height of the box centre, so a monster half behind a
        // corner can still be noticed from its free side.
        const Vector3 probes[4] = {c + Vector3(e.x, 0, 0), c - Vector3(e.x, 0, 0),
                                   c + Vector3(0, 0, e.z), c - Vector3(0, 0, e.z)};
        // Reset for each monster; one clear probe of the four is enough to set it.
        IsMonVisible = false;
        for (const Vector3& p : probes) {
            const Vector3 d = (h - p).normalized();
            if (RayEndsOnHero(physics, p, Vector3(d.x, 0.0f, d.z), 55.0f, _Ray)) IsMonVisible = true;
        }
        auto* monster = m->GetComponent<MonsterAiScr>();
        if (!monster) continue;
        // Written by the local hero alone, otherwise the images of other players would overwrite
        // this device's answer.
        if (!IsClient) monster->IsUnderWall = !IsMonVisible;
        if (decides && IsMonVisible && !IsDie) monster->VisibleTime = monster->VisibleTimeMax;
    }
}

}  // namespace karvoth
