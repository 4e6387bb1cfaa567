#pragma once
// What every part of the playtest bot shares: the level it plays (engine,
// options, map, hero), flat geometry, and the two moving things it reasons
// about: a walk along a polyline and a watcher with its route ahead.
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "Bot.h"
#include "content/LevelMap.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GameObject;
class GeneralScr;
class HeroScr;
class MonsterAiScr;

namespace bot {

constexpr float kThinkEvery = 0.1f;
constexpr float kLookAhead = 3.0f;  // seconds a walk is checked ahead
constexpr float kNever = std::numeric_limits<float>::infinity();
// Map letters nobody stands on: walls, outside, furniture, bars, wardrobes, capsules.
constexpr const char* kSolidCells = "# =hBCP|TtWc";

float Flat(Vector3 a, Vector3 b);
Vector3 FlatDir(Vector3 v);
std::string KeyName(int type, int key);
std::string Seconds(double s);

// A polyline walked at a steady speed.
struct Route {
    std::vector<Vector3> points;
    std::vector<float> along;  // distance from the start to each point

    void Add(Vector3 p);
    float length() const { return along.empty() ? 0.0f : along.back(); }
    // Position and heading `s` units along (clamped to the ends).
    Vector3 At(float s, Vector3* heading = nullptr) const;
};

// A monster as the bot reads it: where it is, where it looks, where it is
// going next (its patrol, or where it last saw the hero) and how fast.
struct Watcher {
    GameObject* obj = nullptr;
    MonsterAiScr* ai = nullptr;
    Vector3 at, facing;
    bool huntsMe = false;
    float speed = 2.0f;
    float keen = 1.0f;
    Route route;

    // Where it will be `t` seconds from now and which way it will face.
    // `sweeping`: it is turning about there (the end of a patrol, a sharp
    // corner), and its gaze passes every way in between.
    Vector3 At(float t, Vector3* heading, bool* sweeping) const;
};

// The level under play: the engine, the bot's options, the level's map and
// the local hero as the game manager holds it.
class BotWorld {
public:
    BotWorld(Engine& e, const BotOptions& o) : engine(e), options(o) {}

    Engine& engine;
    const BotOptions& options;
    LevelMap map;

    float now() const;
    GeneralScr* gm() const;
    GameObject* hero() const;
    HeroScr* heroScr() const;
    Vector3 HeroAt() const;
    // The hero's eyes (its camera).
    Vector3 Eye() const;
    // "LINE:COL" of the map cell under a point.
    std::string Cell(Vector3 p) const;
    // Items by identity, as they are now.
    std::map<int, GameObject*> Items() const;
    bool Holds(int type, int key) const;
};

}  // namespace bot
}  // namespace karvoth
