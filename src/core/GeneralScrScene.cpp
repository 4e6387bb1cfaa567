// Scene preparation and object identities of the game manager.
#include <string>

#include "core/GeneralScr.h"
#include "core/PositionKey.h"
#include "core/SoundTable.h"
#include "core/SpawnSpread.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/RaycastHit.h"
#include "engine/core/Engine.h"
#include "core/Seams.h"
#include "net/ServerSaveList.h"

namespace karvoth {

namespace {
// Prepares each loaded scene for play and gives its items and monsters their ids. OnSceneLoad
// stops early for scenes without "Level" in the name; in a level it places the hero, fills the
// counters, numbers the items at once and the monsters 0.1 seconds later, then lets a saved
// multiplayer state overwrite the counters. PlaceHero must run before that restore, since a player
// saved as dead needs a hero to die. IsIdsReady covers the items only.
bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not replaced again. "Level3" with "Level" turned into "Stage " gives "Stage 3".
std::string ReplaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size()))
        s.replace(pos, from.size(), to);
    return s;
}
}  // namespace

void GeneralScr::OnSceneUnload(const Scene&) {
    IsIdsReady = false;
}

void GeneralScr::OnSceneLoad(const Scene& scene) {
    restoredOnLastLoad_ = false;
    IsIdsReady = false;
    Items.clear();

    if (!Contains(scene.name, "Level")) {
        SetVolumeWeight(0, 0.0f);
        SetVolumeWeight(1, 0.0f);
        SetVolumeWeight(2, 0.0f);
        sounds_.PlayBackground(Snd::MenuMusic);
        engine().platform().multiTouchEnabled = false;
        return;
    }

    IDCounter = 0;
    sounds_.PlayBackground(Snd::LevelMusic);

    PlaceHero();

    Energy = EnergyMax;
    EnergyBatteries = 0;
    OxygenBalloons = 0;
    Oxygen = OxygenMax;
    Lives = 4;
    IsMonsterSee = false;

    Invoke("GiveIdToMonsters", 0.1f);
    GiveIdToItems();

    SetVolumeWeight(1, 0.0f);
    SetVolumeWeight(2, 1.0f);

    // A restart and the lobby keep the full counters set above. Other multiplayer levels may
    // overwrite them, so this has to come after the defaults.
    if (IsMultiplayer && !Contains(scene.name, "Lobby") && !IsRestart && _ServerSaveList) {
        bool wasDead = false;
        if (_ServerSaveList->GetValues(MatchRoomName(), scene.buildIndex, Lives, wasDead,
                                       EnergyBatteries, OxygenBalloons, Energy, Oxygen)) {
            restoredOnLastLoad_ = true;
            // A player who left while dead comes back dead.
            if (wasDead && CurrentHero) HeroDieCor();
        }
    }

    engine().platform().multiTouchEnabled = true;
    // Cleared only after the restore check has read it, so a later level load can restore again.
    IsRestart = false;

    if (IsMultiplayer && IsServer && !Contains(scene.name, "Lobby"))
        MatchChangeRoomSettings(ReplaceAll(scene.name, "Level", "Stage "));
}

namespace {
// A collider that belongs to a hero (its own object or one above it).
bool IsHeroCollider(Collider* c) {
    if (!c) return false;
    // Climbs from the collider towards the root, so a hit on a child object of a hero still counts
    // as the hero.
    for (Transform* t = &c->gameObject().transform(); t; t = t->parent())
        if (PortOf<CoreHero>(&t->gameObject())) return true;
    return false;
}
}  // namespace

// The sphere spans heights 0.55 to 1.45 above the spot, which keeps a level floor out of the
// overlap test. Heroes are skipped there and in the wall test, so they do not block a spot.
bool GeneralScr::SpawnSpotIsFree(Vector3 spawn, Vector3 spot) {
    PhysicsWorld& physics = Physics(engine());
    const Vector3 chest(0.0f, 1.0f, 0.0f);
    // Nothing but heroes in the body's room at chest height...
    for (Collider* c : physics.OverlapSphere(spot + chest, 0.45f, LayerMask::DefaultRaycastLayers,
                                             QueryTriggers::Ignore))
        if (!IsHeroCollider(c)) return false;
    // ...no wall between it and the spawn...
    const Vector3 way = spot - spawn;
    // Looks at all hits, not just the nearest, because a hero in front could hide a wall behind.
    for (const RaycastHit& h : physics.RaycastAll(spawn + chest, way, way.magnitude(),
                                                  LayerMask::DefaultRaycastLayers,
                                                  QueryTriggers::Ignore))
        if (!IsHeroCollider(h.collider)) return false;
    // ...and floor under it.
    RaycastHit floor;
    // The ray starts 1 above the spot and runs 2 down: a floor 0.8 below the spot counts, one 1.2
    // below does not.
    return physics.Raycast(spot + chest, Vector3(0.0f, -1.0f, 0.0f), floor, 2.0f,
                           LayerMask::DefaultRaycastLayers, QueryTriggers::Ignore);
}

void GeneralScr::PlaceHero() {
    // Emptied first, so the early returns below leave no hero from the previous scene.
    CurrentHero.reset();
    GameObject* marker = engine().Find("HeroPlace");
    HeroPlace = marker;
    if (!marker) return;  // no spawn: no local hero in this scene
    if (!HeroToCreate) {
        engine().log().Warning("GeneralScr: no hero template to place at HeroPlace");
        return;
    }
    const Vector3 spawn = marker->transform().position();
    Vector3 start = spawn;
    if (IsMultiplayer) {
        const int rank = SpawnRank(MatchUserId(), MatchRoomIds());
        const Vector3 facing = marker->transform().childCount() > 0
                                   ? marker->transform().GetChild(0)->position() - spawn
                                   : Vector3(0.0f, 0.0f, 1.0f);
        start = SpawnSpot(spawn, facing, rank, [&](Vector3 p) { return SpawnSpotIsFree(spawn, p); });
    }
    GameObject* hero = engine().Instantiate(HeroToCreate);
    if (!hero) return;
    hero->transform().SetPosition(start);
    CurrentHero = hero;
    if (IsMultiplayer)
        if (auto* h = PortOf<CoreHero>(hero)) h->SetHeroPlayerId(MatchUserId());
    if (marker->transform().childCount() > 0) {
        // Measured from the marker, not from the hero's shifted start. Only the yaw is used, so a
        // higher or lower child does not tilt the hero, and a child exactly on the marker leaves
        // the rotation alone.
        Vector3 to = marker->transform().GetChild(0)->position() - spawn;
        Vector3 dir = to.normalized();
        if (dir.sqrMagnitude() > 0.0f) {
            Vector3 look = Quaternion::LookRotation(dir).eulerAngles();
            Vector3 own = hero->transform().eulerAngles();
            hero->transform().SetEulerAngles(Vector3(own.x, look.y, own.z));
        }
    }
}

// Ids follow the sorted position keys, not the order in which the tag search returns the objects.
// The idxs list holds indices into objects, which itself is never reordered.
void GeneralScr::NumberByPosition(const char* tag, std::vector<GameObject*>& objects,
                                  std::vector<int32_t>& idxs, std::vector<int64_t>& keys,
                                  int32_t& counter) {
    counter = 0;
    objects = engine().FindGameObjectsWithTag(tag);
    const size_t n = objects.size();
    keys.assign(n, 0);
    if (n == 0) {
        idxs.clear();
        return;
    }
    idxs.resize(n);
    for (size_t i = 0; i < n; ++i) idxs[i] = static_cast<int32_t>(i);
    for (size_t i = 0; i < n; ++i) {
        if (!objects[i]->GetComponent<Numbered>()) continue;  // keeps key 0
        PositionKey k = ComputePositionKey(objects[i]->transform().position());
        XXId = k.XX;
        YYId = k.YY;
        ZZId = k.ZZ;
        LongID = k.Key;
        keys[i] = LongID;
    }
    ExchangeSortByKey(idxs, keys, VarInt);
    // Ids start at 1 and objects without Numbered use none up: three objects, one of them without
    // it, get ids 1 and 2.
    for (int32_t idx : idxs)
        if (auto* c = objects[static_cast<size_t>(idx)]->GetComponent<Numbered>())
            c->SetIdentity(++counter);
}

void GeneralScr::GiveIdToItems() {
    NumberByPosition("Items", CollectedItems, CollectedItemsIdxs, CollectedItemsLongIdxs,
                               IDCounter);
    IsIdsReady = true;
}

void GeneralScr::GiveIdToMonsters() {
    NumberByPosition("Monsters", CollectMonsters, CollectedMonstersIdxs,
                                   CollectedMonstersLongIdxs, IDMonstersCounter);
}


}  // namespace karvoth
