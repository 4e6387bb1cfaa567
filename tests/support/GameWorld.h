#pragma once
// A small fixture world: one engine with the game's content installed and a
// way to load a level made from a map string.
#include <memory>
#include <string>

#include "content/GameContent.h"
#include "content/LevelBuilder.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "support/Engines.h"
#include "support/GameAssets.h"

namespace karvoth::testing {

class GameWorld {
public:
    explicit GameWorld(EngineConfig config = TestConfig("game"))
        : engine_(std::make_unique<Engine>(config)) {
        InstallGameContent(*engine_, TestContent());
    }

    Engine& engine() { return *engine_; }
    GeneralScr* gm() const { return FindGeneralScr(*engine_); }

    // Loads the first scene and runs the first frame (the manager's start-up).
    void Boot(const std::string& scene = "MainMenu") {
        engine_->LoadSceneNow(scene);
        engine_->Step(kDt);
    }
    // Asks for a scene through the manager and runs the frames of the load.
    void Go(const std::string& scene) {
        gm()->GoToScene(scene, 0);
        engine_->Step(kDt);
        engine_->Step(kDt);
    }
    // A level made from map text, loaded as the scene "TestLevel". It takes
    // the look and sound of the level named `styleOf` (none by default).
    void LoadMap(const std::string& mapText, const std::string& sideText = "",
                 const std::string& styleOf = "") {
        auto map =
            std::make_shared<LevelMap>(ParseLevelMap(mapText, sideText, "test.map", "test.side"));
        if (!styleOf.empty()) map->name = styleOf;
        auto list = engine_->scenes().buildList();
        if (engine_->scenes().GetBuildIndexByName("TestLevel") < 0) list.push_back("TestLevel");
        engine_->scenes().SetBuildList(list);
        engine_->scenes().RegisterBuilder("TestLevel", [map](Engine& e) {
            e.Instantiate(e.templates().Get("GeneralObj"));
            BuildLevel(e, *map);
        });
        if (!gm()) Boot();
        Go("TestLevel");
    }
    void Run(float seconds) { engine_->RunFor(seconds, kDt); }

private:
    std::unique_ptr<Engine> engine_;
};

}  // namespace karvoth::testing
