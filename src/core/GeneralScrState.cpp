// The game manager's lookup and its headless snapshot.
#include <nlohmann/json.hpp>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/render/PostProcessVolume.h"

namespace karvoth {

// Looks the manager up afresh by object name on each call and keeps no cached pointer. The result
// is null when the hub object is absent or carries no GeneralScr, so callers have to check it.
GeneralScr* FindGeneralScr(const Engine& engine) {
    GameObject* hub = engine.Find(kGeneralObjName);
    return hub ? hub->GetComponent<GeneralScr>() : nullptr;
}

namespace {
nlohmann::json Vec(Vector3 v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}
}  // namespace

// Replaces whatever `out` held with one new object, then adds the multiplayer, run record and hero
// sections to it. Keys a caller set beforehand are lost, so additions belong after this call.
void GeneralScr::DescribeState(nlohmann::json& out) const {
    using nlohmann::json;
    json items = json::array();
    // The explicit json::array keeps each item a two-element array; a bare brace list could turn
    // into an object if its first value were a string.
    for (const Item& i : Items) items.push_back(json::array({i.ItemIdx, i.ItemKey}));
    json volumes = json::array();
    // An empty slot is written as 0 instead of being skipped, so positions here match the indexes
    // in Volumes. A missing volume therefore reads the same as one with zero weight.
    for (PostProcessVolume* v : Volumes) volumes.push_back(v ? v->weight : 0.0f);
    json levels = json::array();
    for (const Level& l : Levels) levels.push_back({{"Name", l.Name}, {"LevelIdx", l.LevelIdx}});
    out = {{"Nickname", Nickname},
           {"SelectedLevel", SelectedLevel},
           {"OpenedLevel", OpenedLevel},
           {"IsMultiplayer", IsMultiplayer},
           {"IsServer", IsServer},
           {"IsAdsOn", IsAdsOn},
           {"Lives", Lives},
           {"Energy", Energy},
           {"Oxygen", Oxygen},
           {"EnergyBatteries", EnergyBatteries},
           {"OxygenBalloons", OxygenBalloons},
           {"EnergyMax", EnergyMax},
           {"OxygenMax", OxygenMax},
           {"IsMonsterSee", IsMonsterSee},
           {"IsShkafBusy", IsShkafBusy},
           {"TimeFreeSkaf", TimeFreeSkaf},
           {"IDCounter", IDCounter},
           {"IDMonstersCounter", IDMonstersCounter},
           {"IsIdsReady", IsIdsReady},
           {"GetCurLevelIdx", GetCurLevelIdx},
           {"Items", items},
           {"Volumes", volumes},
           {"Levels", levels}};
    // Multiplayer: what arrived last and what was refused.
    out["Multiplayer"] = {{"GetNickname", GetNickname},
                          {"GetText", GetText},
                          {"GotLives", GotLives},
                          {"GotSelectedLevel", GotSelectedLevel},
                          {"RefusedMessages", RefusedMessages},
                          {"RelayUnreachable", RelayUnreachable},
                          {"LocalHostAddress", LocalHostAddress}};
    json run = json::array();
    for (const RunLevelRecord& r : RunRecord)
        run.push_back({{"Name", r.Name}, {"Time", r.Time}, {"Deaths", r.Deaths}});
    out["RunRecord"] = run;
    // Both branches are wrapped in json to give the conditional one type. With no hero the keys
    // stay present and hold null.
    out["CurrentHero"] = CurrentHero ? json(CurrentHero->name()) : json(nullptr);
    out["HeroPosition"] = CurrentHero ? Vec(CurrentHero->transform().position()) : json(nullptr);
    out["HeroPlace"] = HeroPlace ? Vec(HeroPlace->transform().position()) : json(nullptr);
}

}  // namespace karvoth
