#pragma once
#include <string>
#include <vector>

#include "content/Animations.h"
#include "content/LevelMap.h"

namespace karvoth {

class Engine;
class GameObject;

// What a build made, for tests, tools and the parts that attach behaviour.
struct LevelBuild {
    int walls = 0;
    int floors = 0;
    int ceilings = 0;
    std::vector<GameObject*> props;  // furniture: desks, shelves, beds, crates, pipes, bars
    std::vector<GameObject*> decor;  // the style's dressing (content/LevelDecor.h)
    std::vector<GameObject*> doors;
    std::vector<GameObject*> items;  // every object tagged "Items", doors included
    std::vector<GameObject*> monsters;
    std::vector<GameObject*> lamps;  // ceiling lamps; flicker set in `flickering`
    std::vector<bool> flickering;
    std::vector<GameObject*> fakeLamps;
    std::vector<GameObject*> screamers;       // tagged "Screamers"
    std::vector<GameObject*> screamMonsters;  // hidden, one per screamer, same order
    std::vector<GameObject*> screamTargets;   // where each scream monster rushes
    GameObject* screamerSounds = nullptr;     // tagged "ScreamerSounds"; children are the points
    GameObject* heroPlace = nullptr;
};

// Makes the objects of a level: walls ("Wall..." so sounds muffle), floors,
// doors ("Door..."), items, monsters with their patrol points, lamps, scares
// and the hero spawn "HeroPlace" with its facing child. Colliders come with
// the objects; the navigation mesh is built from them once the scene's
// objects are awake (at the end of the scene load).
// `animations` may be null: the builder then makes its own.
LevelBuild BuildLevel(Engine& engine, const LevelMap& map,
                      const GameAnimations* animations = nullptr);

}  // namespace karvoth
