#include "content/LevelComplete.h"

#include <algorithm>

#include "content/GameContent.h"
#include "content/UiKit.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/core/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"

namespace karvoth {


void LevelCompleteScr::Start() {
    loadedSub_ = engine().scenes().sceneLoaded.Subscribe(
        this, [this](const karvoth::Scene& s) { OnSceneLoaded(s.name); });
    previous_ = engine().scenes().activeSceneName();
}

void LevelCompleteScr::OnDestroy() {
    if (loadedSub_ >= 0) engine().scenes().sceneLoaded.Unsubscribe(loadedSub_);
}

// A finish is a level followed by the next level of the list or the end
// screen; a restart, a death's way back to the menu or the lobby is none.
void LevelCompleteScr::OnSceneLoaded(const std::string& scene) {
    const std::string was = previous_;
    previous_ = scene;
    GeneralScr* g = FindGeneralScr(engine());
    if (!g) return;
    // Only an exit used: a scene loaded any other way (a restart, a script,
    // a direct load) is no finish.
    const std::string finished = g->FinishedLevel;
    g->FinishedLevel.clear();
    if (g->IsRestart || finished.empty() || finished != was) return;
    for (size_t i = 0; i < g->Levels.size(); ++i) {
        if (g->Levels[i].Name != was) continue;
        const bool next = i + 1 < g->Levels.size() && g->Levels[i + 1].Name == scene;
        if (!next && scene != "EndGame") return;
        float time = 0.0f;
        int deaths = 0;
        for (const RunLevelRecord& r : g->RunRecord)
            if (r.Name == was) time = r.Time, deaths = r.Deaths;
        Show(was, time, deaths, g->IsMultiplayer);
        g->PlaySound(Snd::LevelComplete, 1.0f);
        return;
    }
}

void LevelCompleteScr::Show(const std::string& level, float time, int deaths, bool together) {
    using namespace uikit;
    Engine& e = engine();
    GameObject* canvas = e.CreateGameObject("LevelCompleteCanvas");
    canvas->SetLayer(5);
    // Over everything, the house ad's panel included.
    canvas->AddComponent<Canvas>()->sortingOrder = 32100;
    GameObject* shade = Box(e, "LevelCompleteShade", canvas, Place::Fill(), Color(0.0f, 0.0f, 0.0f, 0.88f));
    shade->GetComponent<Image>()->raycastTarget = false;  // a click still reaches the ad underneath
    Label(e, "LevelCompleteTitle", canvas, Place::Centre({0, 160}, {2000, 160}),
          "<b>" + LevelTitle(level) + " complete</b>", kTitle, TextAnchor::MiddleCenter, kAccent);
    Label(e, "LevelCompleteFigures", canvas, Place::Centre({0, 0}, {2000, 80}),
          "Time " + GeneralScr::FormatRunTime(time) + "      Deaths " + std::to_string(deaths), kLarge,
          TextAnchor::MiddleCenter, kText);
    Label(e, "LevelCompleteHint", canvas, Place::Centre({0, -120}, {2000, 60}), together ? "Your group reached the exit" : "You reached the exit", kBody,
          TextAnchor::MiddleCenter, kDim);
    card_ = canvas;
    shownFor_ = 0.0f;
}

void LevelCompleteScr::Update() {
    GameObject* card = card_.get();
    if (!card) return;
    // Real time: the card must go even while a paused game stops the clock.
    shownFor_ += engine().time().unscaledDeltaTime();
    const float fade = std::clamp((ShowFor - shownFor_) / 1.0f, 0.0f, 1.0f);
    for (Graphic* gr : card->GetComponentsInChildren<Graphic>(true)) gr->color.a = std::min(gr->color.a, fade);
    if (shownFor_ >= ShowFor) {
        engine().Destroy(card);
        card_.reset();
    }
}

}  // namespace karvoth
