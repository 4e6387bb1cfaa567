#pragma once

namespace karvoth {

class Engine;
struct Scene;

// A facility plugged into the frame loop (physics, navigation, animation,
// audio, input, rendering). Each hook runs at its fixed place in Engine::Step.
class EngineSystem {
public:
    virtual ~EngineSystem() = default;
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
