#pragma once
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/core/Object.h"

namespace karvoth {

class Animator;
class Engine;

// Advances every enabled animator once per frame, in the order they were
// enabled, after the components' Update and the due delayed calls.
class AnimationSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Animation; }
    explicit AnimationSystem(Engine& engine) : engine_(engine) {}

    void Animate(float dt) override;

    void Register(Animator* animator);
    void Unregister(Animator* animator);
    size_t animatorCount() const;

private:
    Engine& engine_;
    std::vector<Handle<Animator>> animators_;
    std::vector<Handle<Animator>> advancing_;  // Animate's copy, reused each frame
};

// This engine's animation system, created on first use.
AnimationSystem& Animation(Engine& engine);

}  // namespace karvoth
