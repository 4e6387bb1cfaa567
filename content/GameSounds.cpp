// Stand-in sounds: short generated tones, one per use, until recordings exist.
#include "content/GameContent.h"
#include "core/SoundTable.h"

namespace karvoth {

GameAssets MakeGameAssets() {
    GameAssets a;
    a.sounds.reserve(Snd::Count);
    for (int32_t i = 0; i < Snd::Count; ++i) {
        std::string name(SoundName(i));
        AudioClipPtr clip;
        if (i == Snd::LevelMusic || i == Snd::MenuMusic) {
            clip = ToneGenerator::Sine(name, i == Snd::LevelMusic ? 55.0f : 110.0f, 4.0f, 0.15f);
        } else if ((i >= Snd::FootstepFirst && i <= Snd::FootstepLast) ||
                   (i >= Snd::MonsterStepFirst && i <= Snd::MonsterStepLast)) {
            clip = ToneGenerator::Noise(name, 0.12f, 0.4f, static_cast<uint32_t>(i + 1));
        } else if (i == Snd::MonsterScream || i == Snd::MonsterAlarm || i == Snd::OxygenAlarm) {
            clip = ToneGenerator::Sweep(name, 900.0f, 300.0f, 0.8f, 0.5f);
        } else {
            clip = ToneGenerator::Sine(name, 220.0f + 20.0f * static_cast<float>(i), 0.25f, 0.4f);
        }
        a.sounds.push_back(std::move(clip));
    }
    for (int i = 0; i < 3; ++i)
        a.screamSounds.push_back(ToneGenerator::Sweep("Scream" + std::to_string(i + 1),
                                                      1200.0f - 150.0f * i, 250.0f, 1.0f));
    a.animations = MakeGameAnimations();
    return a;
}

}  // namespace karvoth
