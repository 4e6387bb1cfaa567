// The scenes of the build and what each one holds.
#include <memory>
#include <string>
#include <vector>

#include "content/Animations.h"
#include "content/GameContent.h"
#include "content/HudContent.h"
#include "content/LevelBuilder.h"
#include "content/LevelError.h"
#include "content/Pictures.h"
#include "content/UiKit.h"
#include "core/GeneralScr.h"
#include "engine/ui/Ui.h"
#include "ui/UiNavigator.h"
#include "engine/render/RenderSystem.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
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
void BuildMapScene(Engine& engine, const GameAssets& assets, const std::string& name,
                   const std::shared_ptr<const LevelMap>& map, const std::string& error) {
    OfferPictures(engine, assets);
    BuildGeneralObj(engine, assets);
    if (map) {
        BuildLevel(engine, *map, &assets.animations);
        engine.Instantiate(engine.templates().Get("Canvas"));
    } else {
        Navigation(engine).buildOnSceneLoad = false;
        AddSceneCamera(engine);
        ReportLevelBuildError(engine, name, error);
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
    // The menu and the end screen show none of them: the first stage (or the
    // lobby) picks them up, drawn meanwhile.
    if (Rendering(engine).drawsFrames()) assets.pictures->DrawAhead();
    Navigation(engine).buildOnSceneLoad = false;
    Navigation(engine).Clear();
    BuildGeneralObj(engine, assets);
    AddSceneCamera(engine);
}

// The level's map, or null with `error` saying why.
std::shared_ptr<const LevelMap> LoadMap(Engine& engine, const ContentOptions& options,
                                        const std::string& name, std::string& error) {
    const std::filesystem::path folder = LevelsFolder(engine, options);
    if (folder.empty()) {
        error = "no content folder is set (EngineConfig::contentDir); " + name + " has no map";
        engine.log().Error("level map: " + error);
        return nullptr;
    }
    try {
        return std::make_shared<const LevelMap>(LoadLevelMap(folder, name));
    } catch (const MapError& e) {
        error = e.what();
        engine.log().Error(std::string("level map: ") + e.what());
        return nullptr;
    }
}


// Enter or gamepad A before anything is highlighted goes straight back to
// the menu (the navigator would only highlight the first button); added
// before the navigator so that it sees the frame first.
class EndScreenKeys : public Component {
public:
    Handle<GameObject> Navigator;
    void Update() override {
        InputSystem& in = Input(engine());
        Keyboard* kb = in.keyboard();
        Gamepad* pad = in.gamepad();
        const bool ok = (kb && (*kb)[Key::Enter].wasPressedThisFrame) ||
                        (pad && (*pad)[GamepadButton::South].wasPressedThisFrame);
        if (!ok) return;
        GameObject* navObj = Navigator.get();
        auto* nav = navObj ? navObj->GetComponent<UiNavigator>() : nullptr;
        if (nav && nav->selected()) return;  // the highlighted button answers
        if (GeneralScr* g = FindGeneralScr(engine())) g->GoToScene("MainMenu", 0);
    }
};

// The run's figures: one row per level played (time m:ss, deaths) and a
// total line. Read once, when the end screen is built: the run is over.
void BuildRunTable(Engine& e, GameObject* canvas) {
    using namespace uikit;
    const GeneralScr* g = FindGeneralScr(e);
    const std::vector<RunLevelRecord> rows = g ? g->RunRecord : std::vector<RunLevelRecord>{};
    constexpr float kRow = 56.0f;
    constexpr float kWidth = 1100.0f;
    const float height = kRow * static_cast<float>(rows.size() + 2) + 60.0f;
    const float top = 130.0f;
    GameObject* panel = Panel(e, "RunTable", canvas, Place::Centre({0, top - height / 2}, {kWidth, height}));
    auto cells = [&](const std::string& name, float y, const std::string& level,
                     const std::string& time, const std::string& deaths, Color c, int size) {
        GameObject* row = Element(e, name, panel, Place::Centre({0, y}, {kWidth - 80, kRow}));
        Label(e, "Level", row, Place::Centre({-260, 0}, {460, kRow}), level, size, TextAnchor::MiddleLeft, c);
        Label(e, "Time", row, Place::Centre({160, 0}, {220, kRow}), time, size, TextAnchor::MiddleRight, c);
        Label(e, "Deaths", row, Place::Centre({390, 0}, {220, kRow}), deaths, size, TextAnchor::MiddleRight, c);
    };
    float y = height / 2 - 30 - kRow / 2;
    cells("Header", y, "Level", "Time", "Deaths", kDim, kSmall);
    y -= kRow;
    float totalTime = 0.0f;
    int32_t totalDeaths = 0;
    for (size_t i = 0; i < rows.size(); ++i, y -= kRow) {
        const RunLevelRecord& r = rows[i];
        totalTime += r.Time;
        totalDeaths += r.Deaths;
        cells("Row" + std::to_string(i), y, LevelTitle(r.Name), GeneralScr::FormatRunTime(r.Time),
              std::to_string(r.Deaths), kText, kBody);
    }
    if (rows.empty()) {
        cells("Row0", y, "No levels played this run", "", "", kDim, kBody);
        y -= kRow;
    }
    Box(e, "TotalRule", panel, Place::Centre({0, y + kRow / 2}, {kWidth - 80, 3}), kPanelEdge);
    cells("Total", y, "Total", GeneralScr::FormatRunTime(totalTime), std::to_string(totalDeaths),
          kAccent, kBody);
}

// The last level's exit leads here: say so and offer the way back, or the
// player is left before a black screen that only closing the window ends.
void BuildEndScreen(Engine& e) {
    using namespace uikit;
    RegisterUiPictures(e);
    GameObject* canvas = e.CreateGameObject("Canvas");
    canvas->SetLayer(5);
    canvas->AddComponent<Canvas>();
    Text* title = Label(e, "Title", canvas, Place::Centre({0, 380}, {2000, 160}), "YOU GOT OUT", kTitle,
                        TextAnchor::MiddleCenter, kAccent);
    title->fontStyle = Text::FontStyle::Bold;
    Label(e, "Subtitle", canvas, Place::Centre({0, 200}, {2000, 70}),
          "The last door is behind you. The lights stay off.", kBody, TextAnchor::MiddleCenter, kDim);
    BuildRunTable(e, canvas);
    auto run = [&e](void (*op)(GeneralScr&)) {
        return [&e, op] {
            if (GeneralScr* g = FindGeneralScr(e)) op(*g);
        };
    };
    MakeButton(e, "MenuBt", canvas, Place::Centre({-340, -400}, {620, 110}), "Main menu",
               run([](GeneralScr& g) { g.GoToScene("MainMenu", 0); }));
    MakeButton(e, "QuitBt", canvas, Place::Centre({340, -400}, {620, 110}), "Quit",
               run([](GeneralScr& g) { g.Exit(); }));
    canvas->AddComponent<EndScreenKeys>()->Navigator = canvas;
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

// "Level2" reads "Level 2".
std::string LevelTitle(const std::string& name) {
    size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == 0 || digits == name.size()) return name;
    return name.substr(0, digits) + " " + name.substr(digits);
}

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
        std::string error;
        auto map = LoadMap(engine, options, name, error);
        engine.scenes().RegisterBuilder(
            name, [assets, name, map, error](Engine& e) { BuildMapScene(e, *assets, name, map, error); });
    }
}

}  // namespace karvoth
