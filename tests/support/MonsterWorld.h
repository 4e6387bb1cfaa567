#pragma once
// A level from a map string with its monsters, lamps and scares, on the real
// navigation mesh and physics, plus heroes placed where a test wants them.
#include <functional>
#include <memory>
#include <string>

#include "support/GameWorld.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"

namespace karvoth::testing {

// A long hall; the monster stands in its middle with no patrol.
inline constexpr const char* kMonsterHall =
    "########################################\n"
    "#S.f...................................#\n"
    "#......................................#\n"
    "#..............M.......................#\n"
    "#......................................#\n"
    "########################################\n";

class MonsterWorld {
public:
    // `tweak` runs inside the scene build, after the level is made and
    // before any component starts (to move a patrol point, set a field).
    using Tweak = std::function<void(Engine&, LevelBuild&)>;

    MonsterWorld(const std::string& mapText, const std::string& sideText = "", Tweak tweak = {}) {
        map_ = std::make_shared<LevelMap>(ParseLevelMap(mapText, sideText, "test.map", "test.side"));
        auto map = map_;
        Engine& e = w.engine();
        auto list = e.scenes().buildList();
        list.push_back("MonsterLevel");
        e.scenes().SetBuildList(list);
        e.scenes().RegisterBuilder("MonsterLevel", [map, tweak, this](Engine& en) {
            en.Instantiate(en.templates().Get("GeneralObj"));
            build = BuildLevel(en, *map);
            if (tweak) tweak(en, build);
        });
        w.Boot();
        w.Go("MonsterLevel");
    }

    Engine& engine() { return w.engine(); }
    GeneralScr* gm() { return w.gm(); }
    void Run(float seconds) { w.Run(seconds); }
    void Step() { w.engine().Step(kDt); }

    MonsterAiScr* monster(size_t i = 0) const {
        return build.monsters.at(i)->GetComponent<MonsterAiScr>();
    }
    // The hero the level placed at its spawn (the local hero).
    GameObject* localHero() { return gm()->CurrentHero.get(); }
    // Another hero, mirroring a remote player.
    GameObject* AddHero(Vector3 at, int32_t playerId) {
        GameObject* h = engine().Instantiate("Hero", at, Quaternion::identity());
        auto* s = h->GetComponent<HeroScr>();
        s->IsClient = true;
        s->PlayerID = playerId;
        return h;
    }
    static HeroScr* hero(GameObject* h) { return h->GetComponent<HeroScr>(); }

    // Moves an object, its colliders seeing the move at once.
    void Place(GameObject* o, Vector3 p) {
        o->transform().SetPosition(p);
        Physics(engine()).SyncTransforms();
    }
    // Turns a monster to look along +x, -x, +z or -z (degrees of yaw).
    void Face(MonsterAiScr* m, float yaw) {
        m->transform().SetRotation(Quaternion::Euler(0.0f, yaw, 0.0f));
    }
    // Turns the first monster to look along +x (and `turn` degrees more) and
    // puts the local hero at `offset` from it: where the sight, chase and
    // hearing tests start.
    GameObject* HeroAt(Vector3 offset, float turn = 0.0f) {
        MonsterAiScr* m = monster();
        Face(m, 90.0f + turn);
        GameObject* h = localHero();
        if (h) Place(h, m->transform().position() + offset);
        return h;
    }
    Vector3 Cell(int line, int column) const { return map().CellCentre(line, column); }
    const LevelMap& map() const { return *map_; }

private:
    GameWorld w;
    std::shared_ptr<LevelMap> map_;

public:
    LevelBuild build;
};

}  // namespace karvoth::testing
