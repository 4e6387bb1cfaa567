#pragma once

namespace karvoth {

class Engine;
struct Scene;

// Where a system runs among the others in each hook of a frame: lower first.
// The order is fixed here so it never depends on which facility somebody
// asked for first; systems of one phase run in the order they were added.
enum class SystemPhase : int {
    Input = 0,       // devices polled, input callbacks delivered (InputSystem)
    Interface = 1,   // pointer and keys routed to the interface; its layout
                     // before the picture is drawn (UiSystem)
    Ads = 2,         // ad events, raised in the input phase (AdsService)
    Physics = 3,     // 3D world (PhysicsWorld)
    Physics2D = 4,   // interface colliders (Physics2DWorld)
    Navigation = 5,  // agents move (NavigationSystem), then...
    Animation = 6,   // ...animators sample and raise events (AnimationSystem)
    Audio = 7,       // the mix for this frame (AudioSystem)
    Render = 8,      // the picture (RenderSystem)
    Game = 9,        // everything else: per-engine records of the game, tests
};

// A facility plugged into the frame loop (physics, navigation, animation,
// audio, input, rendering). Each hook runs at its fixed place in Engine::Step,
// and within a hook the systems run by phase().
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
    virtual SystemPhase phase() const { return SystemPhase::Game; }
    // Before anything else in a frame: poll devices, deliver input callbacks.
    virtual void PreUpdate(float dt) {}
    // Once per fixed physics step, after the components' FixedUpdate.
    virtual void FixedStep(float fixedDt) {}
    // After Update and the due delayed calls: advance animation, raise its events.
    virtual void Animate(float dt) {}
    // After LateUpdate: draw and play (no-op when headless).
    virtual void Render(float dt) {}
    // Around a scene load, before the game's own scene notifications.
    virtual void OnSceneUnloaded(const Scene&) {}
    virtual void OnSceneLoaded(const Scene&) {}
};

}  // namespace karvoth
