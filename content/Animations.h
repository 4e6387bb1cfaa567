#pragma once
#include <memory>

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
    std::shared_ptr<const AnimatorController>
        monster;  // "MonsterIdle", "MonsterWalk", "MonsterRun", "MonsterAttack" (MonsterLooks.h)
    std::shared_ptr<const AnimatorController> hero;  // standing and crouched idle/walk sets
};

GameAnimations MakeGameAnimations();
// The hero model's states, with footstep events on the walk and run clips.
std::shared_ptr<const AnimatorController> MakeHeroAnimations();

// The monster body's motions, by the child paths of BuildMonsterModel; the
// walking and running clips call "OnAnimEvent" at each footfall.
std::shared_ptr<const AnimatorController> MakeMonsterAnimations();

}  // namespace karvoth
