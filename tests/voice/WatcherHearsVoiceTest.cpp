// The watchers hear a talking hero: standing still behind a watcher, out of
// its cone, a hero is noticed only when its voice is loud enough for the
// distance (VoiceLevel::Noise), and not at all with the setting off.
#include <gtest/gtest.h>

#include <memory>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavFileMicrophone.h"
#include "support/MonsterWorld.h"
#include "support/VoiceSignal.h"
#include "voice/VoiceChatScr.h"
#include "voice/VoiceSettings.h"

namespace karvoth::testing {
namespace {

struct HearingCase {
    const char* what;
    double dbfs;  // the voice's level; below -100: no voice at all
    VoiceSettings::Mode mode;
    bool monstersHear;
    float behind;  // units behind the watcher
    bool noticed;
};

TEST(WatcherHearsVoice, ALoudEnoughVoiceInRangeTurnsTheWatcher) {
    using Mode = VoiceSettings::Mode;
    const HearingCase cases[] = {
        {"silent hero, 10 behind", -120, Mode::Activation, true, 10, false},
        {"whisper, 10 behind: heard within about 7", -45, Mode::Activation, true, 10, false},
        {"whisper, 5 behind", -45, Mode::Activation, true, 5, true},
        {"speech, 10 behind", -30, Mode::Activation, true, 10, true},
        {"shout, 25 behind", -10, Mode::Activation, true, 25, true},
        {"speech, 25 behind: too far", -30, Mode::Activation, true, 25, false},
        {"shout with monsters deaf to voices", -10, Mode::Activation, false, 10, false},
        {"shout with voice chat off", -10, Mode::Off, true, 10, false},
        {"shout, push-to-talk key not held", -10, Mode::PushToTalk, true, 10, false},
    };
    for (const HearingCase& c : cases) {
        MonsterWorld w(kMonsterHall);
        SettingsStore& s = w.engine().settings();
        s.SetInt(VoiceSettings::kMode, static_cast<int>(c.mode));
        s.SetInt(VoiceSettings::kThreshold, -50);
        s.SetInt(VoiceSettings::kMonstersHear, c.monstersHear ? 1 : 0);
        MonsterAiScr* m = w.monster();
        GameObject* hero = w.HeroAt(Vector3(-c.behind, 0, 0));  // it looks along +x
        ASSERT_NE(hero, nullptr);
        // Dark and still: by its own noise the hero is noticed only within 3.4.
        MonsterWorld::hero(hero)->IsLight = false;
        if (c.dbfs > -100)
            Audio(w.engine())
                .SetMicrophone(std::make_unique<WavFileMicrophone>("voice", SpeechLike(3.0, c.dbfs)));
        const Vector3 towardHero = (hero->transform().position() - m->transform().position()).normalized();
        bool noticed = false;
        for (int i = 0; i < 60 && !noticed; ++i) {  // one second
            w.Step();
            noticed = m->TargetTr.get() == hero;
        }
        EXPECT_EQ(noticed, c.noticed) << c.what << " (voice noise "
                                      << MonsterWorld::hero(hero)->VoiceNoise << ")";
        if (!noticed || !c.noticed) continue;
        // Having heard it, the watcher turns to the hero.
        w.Run(1.5f);
        EXPECT_GT(Vector3::Dot(m->transform().forward(), towardHero), 0.7f) << c.what;
    }
}

}  // namespace
}  // namespace karvoth::testing
