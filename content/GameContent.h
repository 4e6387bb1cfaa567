#pragma once
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "content/Animations.h"
#include "content/Pictures.h"
#include "engine/audio/AudioClip.h"

namespace karvoth {

class Engine;
class GameObject;

// The scenes of the build, in build order. Scenes travel on the wire by
// index, so this order is the same on every player and never changes.
inline constexpr std::array<std::string_view, 6> kBuildList = {"MainMenu", "LobbyLevel", "Level1",
                                                               "Level2",   "Level3",     "EndGame"};
// A level's name as players read it: "Level2" reads "Level 2".
std::string LevelTitle(const std::string& name);
// The playable levels, in play order (the manager's `Levels`).
inline constexpr std::array<std::string_view, 3> kLevelNames = {"Level1", "Level2", "Level3"};

struct GameAssets;

struct ContentOptions {
    // Where the level maps and their sidecars are; empty: <contentDir>/levels
    // of the engine's configuration.
    std::filesystem::path levelsDir;
    // Assets made beforehand (MakeGameAssets) to share between engines, so a
    // process running several worlds synthesises them once; null: this
    // install makes its own.
    std::shared_ptr<const GameAssets> assets;
};
// The level maps folder `options` and the engine's configuration give.
std::filesystem::path LevelsFolder(const Engine& engine, const ContentOptions& options);

// Note pages and scare faces, drawn the first time a scene is built for a
// renderer that draws (a headless run never shows them). Safe to ask from
// several engines' threads at once.
class LazyPictures {
public:
    LazyPictures() = default;
    LazyPictures(const LazyPictures&) = delete;
    LazyPictures& operator=(const LazyPictures&) = delete;
    ~LazyPictures() {
        if (worker_.joinable()) worker_.join();
    }
    const std::vector<Picture>& Get() {
        std::call_once(drawn_, [this] { pictures_ = MakeGamePictures(); });
        return pictures_;
    }
    // Starts drawing them on a thread of their own (the main menu does not
    // show them, so it need not wait); Get then waits only for what is left.
    // Where no thread can be started (a browser page without threads) they
    // are drawn when first asked for.
    void DrawAhead() {
        std::call_once(started_, [this] {
            try {
                worker_ = std::thread([this] { Get(); });
            } catch (const std::system_error&) {
            }
        });
    }

private:
    std::once_flag drawn_, started_;
    std::vector<Picture> pictures_;
    std::thread worker_;
};

// Made once per engine (or once for several, see ContentOptions::assets) and
// shared by every copy of the templates; immutable once made.
struct GameAssets {
    std::vector<AudioClipPtr> sounds;  // the sound table, by index
    std::vector<AudioClipPtr> screamSounds;
    GameAnimations animations;
    std::shared_ptr<LazyPictures> pictures = std::make_shared<LazyPictures>();
};

// Sets the build list, registers a builder for every scene and the object
// templates ("GeneralObj", "Hero"). Call once, before loading the first scene.
void InstallGameContent(Engine& engine, const ContentOptions& options = {});

// Templates, for tests and tools.
GameObject* BuildGeneralObj(Engine& engine, const GameAssets& assets);
GameObject* BuildHero(Engine& engine, const GameAnimations& animations);
// The hero's death body: the limbs of the hero's model as a jointed ragdoll.
GameObject* BuildHeroDie(Engine& engine);
// Physics layers of the hero's capsule and of its ragdoll (which the capsule
// never pushes and lines of sight pass through).
inline constexpr int kHeroLayer = 8;
inline constexpr int kRagdollLayer = 2;  // "Ignore Raycast"
// The synthesised sound table, the screamers' screams and the animation data.
GameAssets MakeGameAssets();
// One synthesised clip of the sound table (named after its use; null for an
// index outside it) and one of the screamers' screams (0..2).
AudioClipPtr MakeGameSound(int32_t index);
AudioClipPtr MakeScreamSound(int32_t index);

}  // namespace karvoth
