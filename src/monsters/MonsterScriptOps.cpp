// Headless script operations on monsters: put the local hero where a monster
// is about to walk, to watch a hunt from its start; or hold a monster still
// in front of the hero, at an exact distance, for a portrait.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/animation/Animator.h"
#include "engine/core/Text.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/PhysicsWorld.h"
#include "headless/ScriptOps.h"
#include "monsters/MonsterAiScr.h"

namespace karvoth {

namespace {

int CheckMonsterId(const std::vector<std::string>& a, std::string& why) {
    int id = 0;
    if (!ParseWhole(a[0], id) || id < 1) {
        why = "expected a monster identity (1 or more), got '" + a[0] + "'";
        return 0;
    }
    return -1;
}

// The patrol point the monster heads for, or a point 6 units ahead of a
// monster without a patrol: either way it walks or looks straight at it.
MonsterAiScr* MonsterWithId(Engine& engine, int id) {
    for (GameObject* o : engine.FindGameObjectsWithTag("Monsters"))
        if (auto* m = o->GetComponent<MonsterAiScr>(); m && m->ID == id) return m;
    return nullptr;
}

Vector3 InPathOf(MonsterAiScr& m) {
    if (!m.MonsterPointsList.empty()) {
        const size_t i = static_cast<size_t>(m.MonsterPointIdx) % m.MonsterPointsList.size();
        return m.MonsterPointsList[i];
    }
    Vector3 ahead = m.transform().forward();
    ahead.y = 0.0f;
    return m.transform().position() + ahead.normalized() * 6.0f;
}

bool NoSuchMonster(ScriptCall& call) {
    return call.Fail("no monster with identity " + call.args()[0] +
                     " (identities are given 0.1 s into a level)");
}

bool PutHeroInPath(ScriptCall& call) {
    GeneralScr* g = FindGeneralScr(call.engine);
    if (!g || !g->CurrentHero) return call.Fail("no local hero in this scene");
    int id = 0;
    ParseWhole(call.args()[0], id);
    MonsterAiScr* m = MonsterWithId(call.engine, id);
    if (!m) return NoSuchMonster(call);
    GameObject* hero = g->CurrentHero.get();
    const Vector3 at = InPathOf(*m);
    Vector3 look = m->transform().position() - at;
    look.y = 0.0f;
    hero->transform().SetPosition(at);
    if (look.sqrMagnitude() > 1e-6f)
        hero->transform().SetRotation(Quaternion::LookRotation(look.normalized()));
    Physics(call.engine).SyncTransforms();
    return true;
}

// The monster stops thinking and moving and keeps playing STATE (default:
// what it plays now); the hero stands DISTANCE units from it, facing it, on
// a line ANGLE degrees (default 0) to the right of the monster's facing.
// Nothing checks for walls in between.
bool ShowMonster(ScriptCall& call) {
    GeneralScr* g = FindGeneralScr(call.engine);
    if (!g || !g->CurrentHero) return call.Fail("no local hero in this scene");
    int id = 0;
    float distance = 0.0f;
    ParseWhole(call.args()[0], id);
    ParseWhole(call.args()[1], distance);
    MonsterAiScr* m = MonsterWithId(call.engine, id);
    if (!m) return NoSuchMonster(call);
    if (call.args().size() > 2 && call.args()[2] != "-") {
        Animator* anim = m->GetComponent<Animator>();
        if (!anim || anim->controller() == nullptr ||
            anim->controller()->layers().front().FindState(call.args()[2]) < 0)
            return call.Fail("the monster has no animation state '" + call.args()[2] + "'");
        anim->Play(call.args()[2], 0, 0.0f);
    }
    m->SetEnabled(false);
    if (auto* agent = m->GetComponent<NavMeshAgent>()) agent->SetEnabled(false);
    float angle = 0.0f;
    if (call.args().size() > 3) ParseWhole(call.args()[3], angle);
    Vector3 ahead = Quaternion::Euler(0.0f, angle, 0.0f) * m->transform().forward();
    ahead.y = 0.0f;
    ahead = ahead.sqrMagnitude() > 1e-6f ? ahead.normalized() : Vector3(0.0f, 0.0f, 1.0f);
    GameObject* hero = g->CurrentHero.get();
    hero->transform().SetPosition(m->transform().position() + ahead * distance);
    hero->transform().SetRotation(Quaternion::LookRotation(ahead * -1.0f));
    Physics(call.engine).SyncTransforms();
    return true;
}

int CheckShowMonster(const std::vector<std::string>& a, std::string& why) {
    if (int bad = CheckMonsterId(a, why); bad >= 0) return bad;
    float distance = 0.0f;
    if (!ParseWhole(a[1], distance) || !(distance > 0.0f) || distance > 1000.0f) {
        why = "expected a distance in units (above 0), got '" + a[1] + "'";
        return 1;
    }
    float angle = 0.0f;
    if (a.size() > 3 && !ParseWhole(a[3], angle)) {
        why = "expected an angle in degrees, got '" + a[3] + "'";
        return 3;
    }
    return -1;
}

}  // namespace

void AddMonsterScriptOps(ScriptOps& ops) {
    ops.Add({"PutHeroInPath", 1, 1, "PutHeroInPath MONSTER_ID", PutHeroInPath, CheckMonsterId});
    ops.Add({"ShowMonster", 2, 4, "ShowMonster MONSTER_ID DISTANCE [STATE|-] [ANGLE]", ShowMonster,
             CheckShowMonster});
}

}  // namespace karvoth
