/*
 * Runs the game manager that outlives scene loads: it restores stored settings, starts the timed
 * jobs and moves the game between scenes and menus. Awake settles which instance survives and
 * listens for scene events; Start then reads the settings, prepares the volumes and schedules the
 * timers. StartGame and LoadNextLevel both ask progression_ for a scene name and pass it to
 * GoToScene, which also tells the other players when this instance is the server.
 */
#include "core/GeneralScr.h"

#include <algorithm>
#include <cstdio>

#include "ads/AdmediaScr.h"
#include "core/MenuCanvas.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/input/InputSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/store/SettingsStore.h"
#include "protocol/GameMessages.h"

namespace karvoth {

GeneralScr::GeneralScr() {
    // Start schedules Sending and ServerSaving by these strings, so a renamed method needs the
    // same name in both places.
    Bind("Sending", [this] { Sending(); });
    Bind("ServerSaving", [this] { ServerSaving(); });
    Bind("GiveIdToMonsters", [this] { GiveIdToMonsters(); });
    Bind("StartGame", [this] { StartGame(); });
    Bind("LoadNextLevel", [this] { LoadNextLevel(); });
    Bind("Exit", [this] { Exit(); });
    Bind("SetStartParameters", [this] { SetStartParameters(); });
    Bind("ShowAd", [this] { ShowAd(); });
    Bind("Disconnect", [this] { Disconnect(); });
    Bind("FullDisconnect", [this] { FullDisconnect(); });
    Bind("CheckBugKeys", [this] { CheckBugKeys(); });
    Bind("FindRooms", [this] { FindRooms(); });
    Bind("FlashlightMig", [this] { FlashlightMig(); });
    Bind("HeroDieCor", [this] { HeroDieCor(); });
}

GeneralScr::~GeneralScr() = default;

// ---------------------------------------------------------------- creation

void GeneralScr::Awake() {
    engine().DontDestroyOnLoad(&gameObject());
    // The manager that came with the first scene stays; a copy that arrives
    // with a later scene (the main menu has one too) removes itself.
    if (engine().FindObjectsOfType<GeneralScr>().size() == 1) {
        first = true;
    } else if (!first) {
        // A later copy finds two managers while its own first is still false. It leaves before
        // subscribing, so scene events are not handled twice.
        engine().Destroy(&gameObject());
        return;
    }
    SceneManager& sm = engine().scenes();
    sceneLoadedSub_ = sm.sceneLoaded.Subscribe(this, [this](const Scene& s) { OnSceneLoad(s); });
    sceneUnloadedSub_ =
        sm.sceneUnloaded.Subscribe(this, [this](const Scene& s) { OnSceneUnload(s); });
}

void GeneralScr::OnDestroy() {
    // A copy that removed itself in Awake holds no subscriptions to drop.
    if (!first) return;
    engine().scenes().sceneLoaded.Unsubscribe(sceneLoadedSub_);
    engine().scenes().sceneUnloaded.Unsubscribe(sceneUnloadedSub_);
}

void GeneralScr::Start() {
    SettingsStore& st = engine().settings();
    // 1..99998 for a first-run name: never the first-run marker, never 99999.
    // Drawn only on a first run, so a stored name leaves the random stream alone.
    int firstRun = 0;
    if (st.GetString(kNicknameKey, kFirstRunNickname) == kFirstRunNickname) {
        firstRun = engine().random().Range(1, 99999);
        // A configured seed replaces the number only after the shared stream has been drawn from,
        // so that stream advances equally with or without the seed.
        if (const auto& own = engine().config().nicknameSeed) firstRun = Random(*own).Range(1, 99999);
    }
    progression_.ReadSettings(st, engine().log(), firstRun);
    ServerListStr = st.GetString(kServerListStrKey, "");

    CollectVolumes();
    SetVolumeWeight(0, 0.0f);
    SetVolumeWeight(1, 0.0f);
    if (Volumes.size() > 2 && Volumes[2]) Volumes[2]->SetEnabled(true);

    SubscribeMatchLayer();

    progression_.NumberLevels();

    // Ten times a second on a fixed cadence (not 0.1 s after each run, which
    // frame rounding would stretch): receivers take every other state.
    InvokeRepeating("Sending", 0.1f, 0.1f);
    Invoke("ServerSaving", 5.0f);

    RestoreServerList(ServerListStr);
}

void GeneralScr::CollectVolumes() {
    Volumes = gameObject().GetComponents<PostProcessVolume>();
}

// An index past the end or an empty slot is ignored, so callers need not know how many volumes the
// object has.
void GeneralScr::SetVolumeWeight(size_t index, float weight) {
    if (Volumes.empty()) CollectVolumes();  // a scene load can come before Start
    if (index < Volumes.size() && Volumes[index]) Volumes[index]->weight = weight;
}

// ---------------------------------------------------------------- scenes

void GeneralScr::GoToScene(const std::string& SceneName, int32_t IsRestartInt) {
    SceneManager& sm = engine().scenes();
    // Loading comes first so that a scene this instance cannot load is not announced to the
    // others.
    if (!sm.LoadScene(SceneName))
        return;  // not in the build: logged by the loader, nothing to send
    if (IsMultiplayer && IsServer) {
        protocol::Write(BufferWrite,
                        protocol::SceneChange{sm.GetBuildIndexByName(SceneName), IsRestartInt});
        SendMessageToAll(static_cast<int32_t>(protocol::Case::Scene), BufferWrite.Array);
    }
}

void GeneralScr::LoadNextLevel() {
    // Must be read before GoToScene, which may change the active scene.
    FinishedLevel = engine().scenes().activeSceneName();
    const std::string next =
        progression_.NextScene(engine().scenes().activeSceneName(), engine().settings());
    if (next == "EndGame") {
        Input(engine()).SetCursorLocked(false);
        GoToScene(next, 0);
        return;
    }
    GoToScene(next, 0);
    // In multiplayer no ad is shown between levels; the EndGame branch above skips it too.
    if (!IsMultiplayer) ShowAd();
}

void GeneralScr::LoadMenu(const std::string& MenuIdxStr) {
    GameObject* canvas = engine().Find("Canvas");
    if (!canvas) return;
    auto* menu = canvas->GetComponent<MenuCanvas>();
    if (!menu) return;
    CanvasMenu = canvas;
    int idx = 0;
    if (!ParseWhole(MenuIdxStr, idx)) {
        engine().log().Warning("LoadMenu: '" + MenuIdxStr + "' is not a menu number");
        return;
    }
    // Stored before the range check below: with three menus, \"7\" sets MenuIdx to 7, hides all
    // three and shows none. Text that does not parse leaves both MenuIdx and the visible menu as
    // they were.
    MenuIdx = idx;
    for (auto& m : menu->Menus)
        if (m) m->SetActive(false);
    if (idx >= 0 && static_cast<size_t>(idx) < menu->Menus.size() &&
        menu->Menus[static_cast<size_t>(idx)])
        menu->Menus[static_cast<size_t>(idx)]->SetActive(true);
}

void GeneralScr::StartGame() {
    const std::string& scene = progression_.StartScene(
        [this](const std::string& name) { return engine().scenes().GetBuildIndexByName(name) >= 0; },
        engine().log());
    GoToScene(scene, 0);
}

void GeneralScr::SelectLevel(int32_t LevelNum) {
    progression_.SelectLevel(LevelNum, engine().settings());
}

void GeneralScr::Exit() {
    engine().platform().Quit();
}

void GeneralScr::ShowAd() {
    if (!IsAdsOn) return;
    if (engine().platform().platform == RuntimePlatform::IPhonePlayer) return;
    auto* ads = GetComponent<AdmediaScr>();
    // Shows only an ad that is already loaded; otherwise the call does nothing and play goes on
    // without waiting.
    if (ads && ads->IsInterLoaded) ads->ShowInter();
}

void GeneralScr::SetStartParameters() {
    survival_.SetStartParameters();
}

int32_t GeneralScr::GetID() {
    // Increments before returning, so a counter at 5 gives 6 and the starting value itself is not
    // handed out.
    return ++IDCounter;
}

std::string GeneralScr::NumToLet(int32_t num) {
    // 1 gives \"A\" and 26 gives \"Z\" ('A' + 25); 0, negatives and 27 upwards fall through to
    // \"AAA\".
    if (num >= 1 && num <= 26) return std::string(1, static_cast<char>('A' + num - 1));
    return "AAA";
}

}  // namespace karvoth
