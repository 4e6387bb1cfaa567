/*
 * Keeps the list of enabled animators and runs them once per frame. Animators add and remove
 * themselves through Register and Unregister as they are enabled and disabled, and Animate walks a
 * copy of that list, calling Advance on those still usable. Handles that no longer lead to an
 * animator are dropped afterwards.
 */
#include "engine/animation/AnimationSystem.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"

namespace karvoth {

void AnimationSystem::Animate(float dt) {
    // Copy: an animation event may enable or disable animators.
    advancing_.assign(animators_.begin(), animators_.end());
    for (auto& h : advancing_) {
        // Tested at its turn, since an event from an animator earlier in the copy may have
        // destroyed or disabled this one.
        Animator* a = h.get();
        if (!a || a->isPendingDestroy() || !a->isActiveAndEnabled()) continue;
        engine_.Guarded(a->name(), ".Animator", [&] { a->Advance(dt); });
    }
    advancing_.clear();
    std::erase_if(animators_, [](const Handle<Animator>& h) { return !h; });
}

void AnimationSystem::Register(Animator* animator) {
    for (auto& h : animators_)
        if (h.get() == animator) return;
    animators_.emplace_back(animator);
}

void AnimationSystem::Unregister(Animator* animator) {
    std::erase_if(animators_, [&](const Handle<Animator>& h) { return !h || h.get() == animator; });
}

size_t AnimationSystem::animatorCount() const {
    return static_cast<size_t>(std::count_if(animators_.begin(), animators_.end(),
                                             [](const Handle<Animator>& h) { return bool(h); }));
}

AnimationSystem& Animation(Engine& engine) {
    if (auto* s = engine.GetSystem<AnimationSystem>()) return *s;
    return engine.AddSystem(std::make_unique<AnimationSystem>(engine));
}

}  // namespace karvoth
