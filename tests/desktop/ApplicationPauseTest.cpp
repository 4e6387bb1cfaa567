// Window events of the desktop back end reach the engine's application-pause
// notification and the relay client's OnApplicationPause.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "support/OffscreenWindow.h"
#include "engine/core/Engine.h"
#include "engine/desktop/DesktopWindow.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"

namespace karvoth::testing {

namespace {

// Keeps the notices in order, so a repeated one shows up as an extra element where a plain flag
// would hide it.
struct PauseLog : Component {
    std::vector<bool> seen;
    void OnApplicationPause(bool paused) override { seen.push_back(paused); }
};

// The event is zeroed first; just the type and the window event id are filled in.
SDL_Event WindowEvent(SDL_WindowEventID id) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = id;
    return e;
}

// Three outcomes are possible: true for pause, false for resume, and nullopt for events that say
// nothing about either, such as a resize or a key press.
TEST(ApplicationPause, WindowAndApplicationEventsMapToPauseAndResume) {
    struct Row {
        SDL_Event event;
        std::optional<bool> paused;
    };
    SDL_Event background{}, foreground{}, key{};
    background.type = SDL_APP_DIDENTERBACKGROUND;
    foreground.type = SDL_APP_DIDENTERFOREGROUND;
    key.type = SDL_KEYDOWN;
    const Row rows[] = {
        {WindowEvent(SDL_WINDOWEVENT_MINIMIZED), true},  {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), true},
        {WindowEvent(SDL_WINDOWEVENT_RESTORED), false},  {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), false},
        {background, true},                              {foreground, false},
        {WindowEvent(SDL_WINDOWEVENT_RESIZED), std::nullopt}, {key, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(ApplicationPauseOf(r.event), r.paused) << r.event.type;
}

TEST(ApplicationPause, MinimiseAndRestoreReachTheRelayClientOnce) {
    std::string err;
    auto window = OpenOffscreenWindow(320, 200, err);
    if (!window) GTEST_SKIP() << "no offscreen window: " << err;
    Engine engine(EngineConfig{.name = "pause", .inMemorySettings = true});
    // Connected before any event is pushed, so that the PumpEvents calls below carry the changes
    // into the engine.
    ForwardApplicationPause(*window, engine);
    GameObject* obj = engine.CreateGameObject("GeneralObj");
    obj->AddComponent<DarkRiftClient>();
    auto* client = obj->AddComponent<ClientScr>();
    auto* log = obj->AddComponent<PauseLog>();
    engine.Step(1.0f / 60.0f);

    auto push = [&](SDL_WindowEventID id) {
        // SDL_PushEvent copies the event into its queue, so a local is enough.
        SDL_Event e = WindowEvent(id);
        SDL_PushEvent(&e);
    };
    push(SDL_WINDOWEVENT_MINIMIZED);
    push(SDL_WINDOWEVENT_FOCUS_LOST);  // still in the background: no second notice
    window->PumpEvents();
    EXPECT_TRUE(client->IsPaused);
    EXPECT_TRUE(engine.applicationPaused());
    push(SDL_WINDOWEVENT_RESTORED);
    // Focus returning after the restore changes nothing further, just as losing it after the
    // minimise did not.
    push(SDL_WINDOWEVENT_FOCUS_GAINED);
    window->PumpEvents();
    EXPECT_FALSE(client->IsPaused);
    // Four events went in and two notices came out: one for each change of state, none for a
    // repeat.
    EXPECT_EQ(log->seen, (std::vector<bool>{true, false}));
}

}  // namespace

}  // namespace karvoth::testing
