#pragma once
// The small interfaces through which the game core reaches the floors above
// it without including them: the HUD, the heroes and monsters it finds by
// tag, the items it numbers, and the item rules that act on the world.
// Each is implemented above (ui, player, monsters, world) and found the way
// the scenes already arrange things: a component of the object that carries
// it (GetComponent works on these interfaces too) or, for the item rules, a
// component on "GeneralObj" that attaches itself to the game manager.
// PluggingIntoTheCore.md says how to add to them.
#include <cstdint>

#include "engine/core/GameObject.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// The HUD calls the core makes (CanvasScr on "Canvas").
class HudPort {
public:
    virtual ~HudPort() = default;
    virtual void GameOver() = 0;
    // The oxygen gauge, whose first child pulses when air runs low.
    virtual GameObject* OxygenGauge() const = 0;
    // The caption shown while the local player is dead.
    virtual GameObject* DeadCaption() const = 0;
};

// A hero as the core sees it (HeroScr, tag "Heroes").
class CoreHero {
public:
    virtual ~CoreHero() = default;
    virtual bool HeroIsDead() const = 0;
    virtual bool HeroLightOn() const = 0;
    virtual void SetHeroLight(bool on) = 0;
    // Dies as the hero's own death does (Die): by a monster of a type or not,
    // with a sound of the table.
    virtual void HeroDies(bool byMonster, int32_t monsterType, int32_t soundIdx) = 0;
    virtual void SetHeroPlayerId(int32_t id) = 0;
};

// A monster as the core sees it (MonsterAiScr, tag "Monsters").
class CoreMonster {
public:
    virtual ~CoreMonster() = default;
    // The object it hunts, or null.
    virtual GameObject* Hunted() const = 0;
    virtual int32_t MonsterType() const = 0;
    // The sound its hunt starts with.
    virtual int32_t AlarmSound() const = 0;
};

// Anything the core gives an identity from its position (items, monsters).
class Numbered {
public:
    virtual ~Numbered() = default;
    virtual void SetIdentity(int32_t id) = 0;
};

// The item rules of the world (doors, drawers, safes, wardrobes, taking
// things, the inventory row): the game manager's item operations forward here.
class ItemRulesPort {
public:
    virtual ~ItemRulesPort() = default;
    virtual void PickUpItem(GameObject* ItemPicked) = 0;
    virtual void TakeKey(GameObject* TakeObj, Vector3 FlyPos) = 0;
    virtual void OpenDoor(GameObject* DoorObj, bool IsClient) = 0;
    virtual void OpenTumba(GameObject* tumbaObj) = 0;
    virtual void OpenSeif(GameObject* SeifObj) = 0;
    virtual void OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy) = 0;
    virtual void CheckInventory() = 0;
    virtual void CheckShkafs() = 0;
    virtual void CheckBugKeys() = 0;
    // Revival capsules seen through walls (a dead player with lives) or not.
    virtual void ShowCapsules(bool throughWalls) = 0;
};

// The hero, monster, item or HUD side of an object, or null.
template <class Port>
Port* PortOf(GameObject* obj) {
    return obj ? obj->GetComponent<Port>() : nullptr;
}

}  // namespace karvoth
