// Headless script operations on world items, by identity: walk the local
// hero to an item, point it at one, or use one (walk, aim, press "Use").
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "headless/ScriptOps.h"
#include "world/ItemReachScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

int CheckId(const std::vector<std::string>& a, std::string& why) {
    int id = 0;
    if (!ParseWhole(a[0], id) || id < 1) {
        why = "expected an item identity (1 or more), got '" + a[0] + "'";
        return 0;
    }
    float d = 0.0f;
    if (a.size() > 1 && (!ParseWhole(a[1], d) || d <= 0.0f)) {
        why = "expected a distance above 0, got '" + a[1] + "'";
        return 1;
    }
    return -1;
}

struct HeroAndItem {
    GameObject* hero = nullptr;
    GameObject* item = nullptr;
};

// The local hero and the item with the step's identity, or why not.
bool Resolve(ScriptCall& call, HeroAndItem& out) {
    GeneralScr* g = FindGeneralScr(call.engine);
    if (!g || !g->CurrentHero) return call.Fail("no local hero in this scene");
    int id = 0;
    ParseWhole(call.args()[0], id);
    for (GameObject* o : call.engine.FindGameObjectsWithTag("Items"))
        if (ItemsScr* it = ItemOf(o); it && it->ID == id && !o->isPendingDestroy()) {
            out = {g->CurrentHero.get(), o};
            return true;
        }
    return call.Fail("no item with identity " + call.args()[0] + " in " +
                     call.engine.scenes().activeSceneName());
}

std::function<bool(ScriptCall&)> Reach(ItemReachScr::Goal goal) {
    return [goal](ScriptCall& call) {
        HeroAndItem hi;
        if (!Resolve(call, hi)) return false;
        // A newer order replaces the one under way.
        if (auto* old = hi.hero->GetComponent<ItemReachScr>()) call.engine.Destroy(old);
        auto* reach = hi.hero->AddComponent<ItemReachScr>();
        reach->Target = hi.item;
        reach->Mode = goal;
        if (goal == ItemReachScr::Goal::Use) reach->StopDistance = 1.3f;
        if (call.args().size() > 1) ParseWhole(call.args()[1], reach->StopDistance);
        return true;
    };
}

}  // namespace

void AddItemScriptOps(ScriptOps& ops) {
    ops.Add({"UseItem", 1, 2, "UseItem ID [DIST]", Reach(ItemReachScr::Goal::Use), CheckId});
    ops.Add({"WalkToItem", 1, 2, "WalkToItem ID [DIST]", Reach(ItemReachScr::Goal::Walk),
             CheckId});
    ops.Add({"LookAtItem", 1, 1, "LookAtItem ID",
             [](ScriptCall& call) {
                 HeroAndItem hi;
                 if (!Resolve(call, hi)) return false;
                 ItemReachScr::Aim(*hi.hero, ItemReachScr::AimPoint(*hi.item));
                 return true;
             },
             CheckId});
}

}  // namespace karvoth
