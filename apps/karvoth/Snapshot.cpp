#include "Snapshot.h"

#include "ads/AdmediaScr.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/render/PostProcessVolume.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

using nlohmann::json;

namespace {
json Vec(Vector3 v) {
    return json::array({v.x, v.y, v.z});
}

json ManagerState(GeneralScr& g) {
    json items = json::array();
    for (const Item& i : g.Items) items.push_back(json::array({i.ItemIdx, i.ItemKey}));
    json volumes = json::array();
    for (PostProcessVolume* v : g.Volumes) volumes.push_back(v ? v->weight : 0.0f);
    json levels = json::array();
    for (const Level& l : g.Levels) levels.push_back({{"Name", l.Name}, {"LevelIdx", l.LevelIdx}});
    json m = {{"Nickname", g.Nickname},
              {"SelectedLevel", g.SelectedLevel},
              {"OpenedLevel", g.OpenedLevel},
              {"IsMultiplayer", g.IsMultiplayer},
              {"IsServer", g.IsServer},
              {"IsAdsOn", g.IsAdsOn},
              {"Lives", g.Lives},
              {"Energy", g.Energy},
              {"Oxygen", g.Oxygen},
              {"EnergyBatteries", g.EnergyBatteries},
              {"OxygenBalloons", g.OxygenBalloons},
              {"IDCounter", g.IDCounter},
              {"IDMonstersCounter", g.IDMonstersCounter},
              {"IsIdsReady", g.IsIdsReady},
              {"GetCurLevelIdx", g.GetCurLevelIdx},
              {"Items", items},
              {"Volumes", volumes},
              {"Levels", levels}};
    m["CurrentHero"] = g.CurrentHero ? json(g.CurrentHero->name()) : json(nullptr);
    m["HeroPosition"] = g.CurrentHero ? Vec(g.CurrentHero->transform().position()) : json(nullptr);
    m["HeroPlace"] = g.HeroPlace ? Vec(g.HeroPlace->transform().position()) : json(nullptr);
    if (auto* ads = g.GetComponent<AdmediaScr>())
        m["Ads"] = {{"IsInterLoaded", ads->IsInterLoaded}, {"IsRewardLoaded", ads->IsRewardLoaded}};
    return m;
}

json Components(GameObject& o) {
    json c = json::object();
    if (auto* it = o.GetComponent<ItemsScr>())
        c["ItemsScr"] = {{"ID", it->ID},
                         {"ItemIdx", it->ItemIdx},
                         {"ItemKey", it->ItemKey},
                         {"IsLocked", it->IsLocked},
                         {"IsOpened", it->IsOpened},
                         {"IsExit", it->IsExit},
                         {"IsSmallItem", it->IsSmallItem},
                         {"IsKey", it->IsKey}};
    if (auto* m = o.GetComponent<MonsterAiScr>())
        c["MonsterAiScr"] = {
            {"ID", m->ID},
            {"TypeOfMonster", m->TypeOfMonster},
            {"TargetTrId", m->TargetTrId},
            {"IsVisible", m->IsVisible},
            {"WalkSpeed", m->WalkSpeed},
            {"RunSpeed", m->RunSpeed},
            {"PatrolPoints",
             m->MonsterPointsTr ? m->MonsterPointsTr->transform().childCount() : 0}};
    if (auto* h = o.GetComponent<HeroScr>())
        c["HeroScr"] = {{"IsClient", h->IsClient}, {"PlayerID", h->PlayerID},
                        {"Nickname", h->Nickname}, {"IsDie", h->IsDie},
                        {"IsSit", h->IsSit},       {"IsLight", h->IsLight},
                        {"Lives", h->Lives}};
    if (o.GetComponent<GeneralScr>()) c["GeneralScr"] = true;
    return c;
}
}  // namespace

json SnapshotScene(Engine& engine) {
    json s;
    const Scene& scene = engine.scenes().activeScene();
    s["scene"] = scene.name;
    s["buildIndex"] = scene.buildIndex;
    s["time"] = engine.time().timeAsDouble();
    s["frame"] = engine.time().frameCount();
    GameObject* hub = engine.Find("GeneralObj");
    GeneralScr* g = hub ? hub->GetComponent<GeneralScr>() : nullptr;
    s["generalScrCount"] = engine.FindObjectsOfType<GeneralScr>().size();
    s["manager"] = g ? ManagerState(*g) : json(nullptr);
    json objects = json::array();
    for (GameObject* o : engine.AllObjects()) {
        json j = {{"name", o->name()},
                  {"tag", o->tag()},
                  {"active", o->activeInHierarchy()},
                  {"position", Vec(o->transform().position())},
                  {"yaw", o->transform().eulerAngles().y}};
        if (Transform* p = o->transform().parent()) j["parent"] = p->gameObject().name();
        json c = Components(*o);
        if (!c.empty()) j["components"] = std::move(c);
        objects.push_back(std::move(j));
    }
    s["objects"] = std::move(objects);
    return s;
}

}  // namespace karvoth
