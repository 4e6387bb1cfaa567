// The scenes of the build and what each one holds.
#include <memory>

#include "content/Animations.h"
#include "content/GameContent.h"
#include "content/HudContent.h"
#include "content/LevelBuilder.h"
#include "content/Pictures.h"
#include "content/UiKit.h"
#include "core/GeneralScr.h"
#include "engine/ui/Ui.h"
#include "ui/UiNavigator.h"
#include "engine/render/RenderSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/render/Camera.h"

namespace karvoth {

namespace {

void AddSceneCamera(Engine& engine) {
    GameObject* cam = engine.CreateGameObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->transform().SetPosition(Vector3(0.0f, 1.6f, -4.0f));
    cam->AddComponent<Camera>();
    cam->AddComponent<AudioListener>();
}

// The pictures the interface shows, for a renderer that draws them.
void OfferPictures(Engine& engine, const GameAssets& assets) {
    if (!Rendering(engine).drawsFrames()) return;
    RegisterGamePictures(engine, assets.pictures->Get());
}

// A scene with a map: the hub first, then the level. A map that failed to
// load leaves the scene with the hub alone (and so without a hero).
void BuildMapScene(Engine& engine, const GameAssets& assets,
                   const std::shared_ptr<const LevelMap>& map) {
    OfferPictures(engine, assets);
    BuildGeneralObj(engine, assets);
    if (map) {
        BuildLevel(engine, *map, &assets.animations);
        engine.Instantiate(engine.templates().Get("Canvas"));
    } else {
        Navigation(engine).buildOnSceneLoad = false;
        AddSceneCamera(engine);
    }
}

// Behind the menu: a dark corridor with a failing lamp, crates and bars, a
// door at its far end; the camera looks down it. No hero, no monster.
void BuildMenuBackdrop(Engine& engine, const GameAssets& assets) {
    static constexpr const char* kCorridor =
        "##########\n"
        "#P.....hh#\n"
        "#S.L..C..#\n"
        "#f.......#\n"
        "#..C.L...#\n"
        "#|||..|||#\n"
        "#........#\n"
        "#...L..C.#\n"
        "#####d####\n"
        "#........#\n"
        "##########\n";
    static constexpr const char* kSide = "3:4 flicker=1\n8:5 flicker=1\n";
    try {
        LevelMap map = ParseLevelMap(kCorridor, kSide, "menu.map", "menu.side");
        BuildLevel(engine, map, &assets.animations);
    } catch (const MapError& e) {
        engine.log().Error(std::string("menu backdrop: ") + e.what());
        return;
    }
    Navigation(engine).buildOnSceneLoad = false;
    // The map format needs a spawn; the menu has no hero to place.
    if (GameObject* spawn = engine.Find("HeroPlace")) engine.Destroy(spawn);
    if (GameObject* cam = engine.Find("Main Camera")) {
        cam->transform().SetPosition(Vector3(4.0f, 1.7f, 5.0f));
        cam->transform().SetRotation(Quaternion::Euler(6.0f, 28.0f, 0.0f));
    }
}

void BuildPlainScene(Engine& engine, const GameAssets& assets) {
    OfferPictures(engine, assets);
    Navigation(engine).buildOnSceneLoad = false;
    Navigation(engine).Clear();
    BuildGeneralObj(engine, assets);
    AddSceneCamera(engine);
}

std::shared_ptr<const LevelMap> LoadMap(Engine& engine, const ContentOptions& options,
                                        const std::string& name) {
    const std::filesystem::path folder = LevelsFolder(engine, options);
    if (folder.empty()) {
        engine.log().Error("level map: no content folder is set (EngineConfig::contentDir); " +
                           name + " has no map");
        return nullptr;
    }
    try {
        return std::make_shared<const LevelMap>(LoadLevelMap(folder, name));
    } catch (const MapError& e) {
        engine.log().Error(std::string("level map: ") + e.what());
        return nullptr;
    }
}

// The last level's exit leads here: say so and offer the way back, or the
// player is left before a black screen that only closing the window ends.
void BuildEndScreen(Engine& e) {
    using namespace uikit;
    RegisterUiPictures(e);
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->SetLayer(5);
    canvas->AddComponent<Canvas>();
    Text* title = Label(e, "Title", canvas, Place::Centre({0, 300}, {2000, 200}), "YOU GOT OUT", kTitle,
                        TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = Text::FontStyle::Bold;
    Label(e, "Subtitle", canvas, Place::Centre({0, 150}, {2000, 80}),
          "The last door is behind you. The lights stay off.", kBody, TextAnchor::MiddleCenter, kDim);
    auto run = [&e](void (*op)(GeneralScr&)) {
        return [&e, op] {
            if (GeneralScr* g = FindGeneralScr(e)) op(*g);
        };
    };
    MakeButton(e, "MenuBt", canvas, Place::Centre({0, -60}, {640, 110}), "Main menu",
               run([](GeneralScr& g) { g.GoToScene("MainMenu", 0); }));
    MakeButton(e, "QuitBt", canvas, Place::Centre({0, -200}, {640, 110}), "Quit",
               run([](GeneralScr& g) { g.Exit(); }));
    auto* nav = canvas->AddComponent<UiNavigator>();
    nav->Scopes = {canvas};
    nav->onBack = [&e] {
        if (GeneralScr* g = FindGeneralScr(e)) g->GoToScene("MainMenu", 0);
        return true;
    };
    nav->SelectionFrame = Outline(e, "Selection", canvas, 5, kAccent);
    nav->SelectionFrame->SetActive(false);
}

}  // namespace

std::filesystem::path LevelsFolder(const Engine& engine, const ContentOptions& options) {
    if (!options.levelsDir.empty()) return options.levelsDir;
    const std::string& content = engine.config().contentDir;
    return content.empty() ? std::filesystem::path() : std::filesystem::path(content) / "levels";
}

void InstallGameContent(Engine& engine, const ContentOptions& options) {
    std::vector<std::string> build;
    for (std::string_view s : kBuildList) build.emplace_back(s);
    engine.scenes().SetBuildList(build);

    std::shared_ptr<const GameAssets> assets =
        options.assets ? options.assets : std::make_shared<const GameAssets>(MakeGameAssets());
    engine.templates().Register("Hero",
                                [assets](Engine& e) { return BuildHero(e, assets->animations); });
    engine.templates().Register("HeroDie", [](Engine& e) { return BuildHeroDie(e); });
    engine.templates().Register("GeneralObj",
                                [assets](Engine& e) { return BuildGeneralObj(e, *assets); });

    RegisterHudTemplates(engine);
    engine.scenes().RegisterBuilder("MainMenu", [assets](Engine& e) {
        BuildPlainScene(e, *assets);
        BuildMenuBackdrop(e, *assets);
        e.Instantiate(e.templates().Get("MainMenuCanvas"));
    });
    engine.scenes().RegisterBuilder("EndGame", [assets](Engine& e) {
        BuildPlainScene(e, *assets);
        BuildEndScreen(e);
    });
    for (std::string_view s : kBuildList) {
        std::string name(s);
        if (name.find("Level") == std::string::npos) continue;
        auto map = LoadMap(engine, options, name);
        engine.scenes().RegisterBuilder(
            name, [assets, map](Engine& e) { BuildMapScene(e, *assets, map); });
    }
}

}  // namespace karvoth
