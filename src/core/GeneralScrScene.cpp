// Scene preparation and object identities of the game manager.
#include <string>

#include "core/GeneralScr.h"
#include "core/PositionKey.h"
#include "core/SoundTable.h"
#include "engine/core/Engine.h"
#include "core/Seams.h"
#include "net/ServerSaveList.h"

namespace karvoth {

namespace {
bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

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
    IsRestart = false;

    if (IsMultiplayer && IsServer && !Contains(scene.name, "Lobby"))
        MatchChangeRoomSettings(ReplaceAll(scene.name, "Level", "Stage "));
}

void GeneralScr::PlaceHero() {
    CurrentHero.reset();
    GameObject* marker = engine().Find("HeroPlace");
    HeroPlace = marker;
    if (!marker) return;  // no spawn: no local hero in this scene
    if (!HeroToCreate) {
        engine().log().Warning("GeneralScr: no hero template to place at HeroPlace");
        return;
    }
    GameObject* hero = engine().Instantiate(HeroToCreate);
    if (!hero) return;
    hero->transform().SetPosition(marker->transform().position());
    CurrentHero = hero;
    if (IsMultiplayer)
        if (auto* h = PortOf<CoreHero>(hero)) h->SetHeroPlayerId(MatchUserId());
    if (marker->transform().childCount() > 0) {
        Vector3 to = marker->transform().GetChild(0)->position() - hero->transform().position();
        Vector3 dir = to.normalized();
        if (dir.sqrMagnitude() > 0.0f) {
            Vector3 look = Quaternion::LookRotation(dir).eulerAngles();
            Vector3 own = hero->transform().eulerAngles();
            hero->transform().SetEulerAngles(Vector3(own.x, look.y, own.z));
        }
    }
}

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
