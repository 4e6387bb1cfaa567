// Headless script operations on monsters: put the local hero where a monster
// is about to walk, to watch a hunt from its start.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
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
Vector3 InPathOf(MonsterAiScr& m) {
    if (!m.MonsterPointsList.empty()) {
        const size_t i = static_cast<size_t>(m.MonsterPointIdx) % m.MonsterPointsList.size();
        return m.MonsterPointsList[i];
    }
    Vector3 ahead = m.transform().forward();
    ahead.y = 0.0f;
    return m.transform().position() + ahead.normalized() * 6.0f;
}

bool PutHeroInPath(ScriptCall& call) {
    GeneralScr* g = FindGeneralScr(call.engine);
    if (!g || !g->CurrentHero) return call.Fail("no local hero in this scene");
    int id = 0;
    ParseWhole(call.args()[0], id);
    for (GameObject* o : call.engine.FindGameObjectsWithTag("Monsters")) {
        auto* m = o->GetComponent<MonsterAiScr>();
        if (!m || m->ID != id) continue;
        GameObject* hero = g->CurrentHero.get();
        const Vector3 at = InPathOf(*m);
        Vector3 look = o->transform().position() - at;
        look.y = 0.0f;
        hero->transform().SetPosition(at);
        if (look.sqrMagnitude() > 1e-6f)
            hero->transform().SetRotation(Quaternion::LookRotation(look.normalized()));
        Physics(call.engine).SyncTransforms();
        return true;
    }
    return call.Fail("no monster with identity " + call.args()[0] +
                     " (identities are given 0.1 s into a level)");
}

}  // namespace

void AddMonsterScriptOps(ScriptOps& ops) {
    ops.Add({"PutHeroInPath", 1, 1, "PutHeroInPath MONSTER_ID", PutHeroInPath, CheckMonsterId});
}

}  // namespace karvoth
