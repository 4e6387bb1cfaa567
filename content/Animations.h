#pragma once
#include <array>
#include <memory>

#include "content/MonsterBodies.h"

namespace karvoth {

class AnimatorController;

// The animation data of the level's objects and of the hero model, made
// once and shared by every animator that plays it. State names are the ones
// the game code plays; each clip bears its state's name.
struct GameAnimations {
    std::shared_ptr<const AnimatorController> door;  // "DoorIdle", "DoorOpen" (hinge "DoorHinge")
    std::shared_ptr<const AnimatorController> safe;  // "DoorIdle", "DoorOpen" (lid "SeifDoor")
    std::shared_ptr<const AnimatorController>
        drawer;  // "DescIdle", "DescOpen", "DescClose" ("TumbaDrawer")
    std::shared_ptr<const AnimatorController> wardrobe;  // "ShkafIdle", "OpenShkaf" ("ShkafDoor")
    // "MonsterIdle", "MonsterWalk", "MonsterRun", "MonsterAttack" (MonsterLooks.h), one
    // controller per body; `monster` is the stalker's (type 1).
    std::shared_ptr<const AnimatorController> monster;
    std::array<std::shared_ptr<const AnimatorController>, kMonsterBodyCount> monsters;
    std::shared_ptr<const AnimatorController> hero;  // standing and crouched idle/walk sets

    const std::shared_ptr<const AnimatorController>& MonsterOf(MonsterBody body) const {
        return monsters[static_cast<size_t>(body)];
    }
};

GameAnimations MakeGameAnimations();
// The hero model's states, with footstep events on the walk and run clips.
std::shared_ptr<const AnimatorController> MakeHeroAnimations();

// A monster body's motions, by the child paths of BuildMonsterModel; the
// walking and running clips call "OnAnimEvent" at each footfall. Standing
// breathes, twitches and turns its head to listen; patrolling lopes and
// sweeps its head; chasing runs hunched with its arms out (the crawler on
// all fours); the apparition's walk is a floating rush.
std::shared_ptr<const AnimatorController> MakeMonsterAnimations(
    MonsterBody body = MonsterBody::Stalker);

}  // namespace karvoth
