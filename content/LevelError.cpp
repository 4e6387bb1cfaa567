/*
 * Carries a level build failure from the scene that failed over to the main menu. The report sits
 * on an object that survives scene loads; its Start logs the text, listens for loaded scenes and
 * asks for the menu. Once the menu is there, a panel shows the text, and its button destroys both
 * panel and report.
 */
#include "content/LevelError.h"

#include "content/UiKit.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Text.h"

namespace karvoth {

namespace {
// Reporting and lookup meet only through this name, so both must use the constant.
constexpr const char* kObjectName = "LevelBuildError";
}

void ReportLevelBuildError(Engine& engine, const std::string& scene, const std::string& message) {
    GameObject* o = engine.CreateGameObject(kObjectName);
    auto* err = o->AddComponent<LevelBuildErrorScr>();
    err->Scene = scene;
    err->Message = message;
    engine.DontDestroyOnLoad(o);
}

const LevelBuildErrorScr* LevelBuildFailure(Engine& engine) {
    GameObject* o = engine.Find(kObjectName);
    return o ? o->GetComponent<LevelBuildErrorScr>() : nullptr;
}

void LevelBuildErrorScr::Start() {
    engine().log().Error(Scene + " cannot be played: " + Message + "; back to the main menu");
    // Subscribed before the load is asked for, so the menu's arrival cannot be missed.
    loadedSub_ = engine().scenes().sceneLoaded.Subscribe(this, [this](const karvoth::Scene& s) {
        if (s.name == "MainMenu") ShowOnMenu();
    });
    engine().scenes().LoadScene("MainMenu");
}

void LevelBuildErrorScr::OnDestroy() {
    // The handler captures `this`, so it must go with the component; -1 means Start never
    // subscribed.
    if (loadedSub_ >= 0) engine().scenes().sceneLoaded.Unsubscribe(loadedSub_);
}

// A panel over the menu: what could not be built and why, and a button that
// closes it (the menu stays usable underneath once it is closed).
void LevelBuildErrorScr::ShowOnMenu() {
    if (shown_) return;
    GameObject* canvas = engine().Find("Canvas");
    if (!canvas) return;
    // Set only once a canvas is found: a menu without one leaves the panel for the next menu load.
    shown_ = true;
    using namespace uikit;
    Engine& e = engine();
    GameObject* panel = Panel(e, "LevelErrorPanel", canvas, Place::Centre({0, 0}, {1500, 560}));
    Label(e, "LevelErrorTitle", panel, Place::At({0.5f, 1.0f}, {0, -80}, {1400, 90}),
          Scene + " could not be built", kLarge, TextAnchor::MiddleCenter, kDanger);
    Label(e, "LevelErrorText", panel, Place::Centre({0, 20}, {1380, 220}), Message, kBody,
          TextAnchor::MiddleCenter, kText);
    GameObject* self = &gameObject();
    MakeButton(e, "LevelErrorBack", panel, Place::At({0.5f, 0.0f}, {0, 90}, {520, 100}), "Back to the menu",
               [&e, panel, self] {
                   e.Destroy(panel);
                   e.Destroy(self);
               });
}

}  // namespace karvoth
