#pragma once
#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace karvoth {

// The full-screen looks the game blends in.
enum class PostEffect {
    MonsterAlert,  // red pulse and vignette while a monster hunts the player
    Death,         // desaturate and darken while the player is dead
    LevelLook,     // film grain and contrast of a level
};

// Strengths of each effect at weight 1.
struct PostProcessProfile {
    // MonsterAlert
    Color pulseColor = Color(0.75f, 0.0f, 0.0f, 1.0f);
    float pulseSpeed = 2.5f;      // pulses per second
    float pulseStrength = 0.35f;  // tint amount at the peak
    float vignette = 0.65f;       // edge darkening 0..1
    // Death
    float saturation = 0.0f;  // 1 keeps colours, 0 grey
    float darken = 0.55f;     // 0 keeps brightness, 1 black
    // LevelLook
    float filmGrain = 0.06f;  // noise amplitude
    float contrast = 1.15f;   // 1 keeps contrast
    float lookVignette = 0.25f;
    Color tint = Color::white();  // a colour cast multiplied in
};

// A full-screen effect blended in by `weight` (0..1) while enabled.
class PostProcessVolume : public Component {
public:
    PostProcessVolume() = default;
    explicit PostProcessVolume(PostEffect effect, float weight = 0.0f)
        : effect(effect), weight(weight) {}

    PostEffect effect = PostEffect::LevelLook;
    float weight = 0.0f;
    PostProcessProfile profile;

    // Weight clamped to 0..1, or 0 while disabled or inactive.
    float effectiveWeight() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool registered_ = false;
};

}  // namespace karvoth
