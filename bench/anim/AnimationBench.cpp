// Per-frame cost of the animation and input facilities at level scale.
#include <benchmark/benchmark.h>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"

namespace karvoth {
namespace {

// Heroes and monsters: clips with footstep events, no tracks.
std::shared_ptr<AnimatorController> CharacterController() {
    auto c = std::make_shared<AnimatorController>("Character");
    c->AddState("Idle", 2.0f, true);
    c->AddState("Walk", 0.8f, true).AddEvent(0.2f, "Step").AddEvent(0.6f, "Step");
    c->AddState("Run", 0.5f, true).AddEvent(0.1f, "Step").AddEvent(0.35f, "Step");
    return c;
}

// Doors: a leaf child turned by a track.
std::shared_ptr<AnimatorController> DoorController() {
    auto c = std::make_shared<AnimatorController>("Door");
    c->AddState("DoorIdle", 1.0f, false);
    auto& open = c->AddState("DoorOpen", 1.0f, true);
    open.AddTrack("Leaf").rotation = {{0.0f, Quaternion::identity()},
                                      {1.0f, Quaternion::Euler(0, 90, 0)}};
    return c;
}

class StepCounter : public Component {
public:
    int steps = 0;
    void Awake() override {
        Bind("Step", [this] { ++steps; });
    }
};

// One frame of animation for `range(0)` characters and as many doors,
// each character cross-fading every 30 frames.
void BM_AnimateLevel(benchmark::State& state) {
    Engine engine{EngineConfig{.name = "bench", .inMemorySettings = true}};
    engine.log().SetPrintLevel(LogLevel::Error);
    auto character = CharacterController();
    auto door = DoorController();
    std::vector<Animator*> characters;
    for (int i = 0; i < state.range(0); ++i) {
        GameObject* c = engine.CreateGameObject("Monster");
        c->AddComponent<StepCounter>();
        characters.push_back(c->AddComponent<Animator>(character));
        GameObject* d = engine.CreateGameObject("Door");
        engine.CreateGameObject("Leaf", &d->transform());
        d->AddComponent<Animator>(door)->Play("DoorOpen");
    }
    AnimationSystem& anim = Animation(engine);
    int frame = 0;
    for (auto _ : state) {
        if (++frame % 30 == 0)
            for (Animator* a : characters)
                a->CrossFade(frame % 60 ? "Base Layer.Walk" : "Base Layer.Run", 0.25f);
        anim.Animate(1.0f / 60.0f);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0) * 2);
}
BENCHMARK(BM_AnimateLevel)->Arg(16)->Arg(128);

// Applying one device event with a hero's actions enabled.
void BM_InputEvent(benchmark::State& state) {
    Engine engine{EngineConfig{.name = "bench", .inMemorySettings = true}};
    InputSystem& input = Input(engine);
    auto asset = input.CreateDefaultActions();
    asset->Enable();
    bool down = false;
    for (auto _ : state) {
        down = !down;
        input.Apply(InputEvent::KeyEvent(Key::W, down));
        if ((state.iterations() & 63) == 0) input.PreUpdate(0.0f);  // keep the callback queue short
    }
}
BENCHMARK(BM_InputEvent);

}  // namespace
}  // namespace karvoth
BENCHMARK_MAIN();
