/*
 * Checks what a player would hear by rendering OpenAL output into memory and measuring the
 * samples. The fixture hands a loopback device to the engine's audio system and hangs a listener
 * under the hero, so moving or turning the hero moves the ears. A test starts a sound, steps the
 * engine so that it reaches the device, then renders a quarter of a second and measures it. Tests
 * that compare two sounds clear the first with StopAll, or its tail would be mixed into the second
 * measurement.
 */
#include <AL/al.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "core/GeneralScr.h"
#include "core/SoundBoard.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/desktop/OpenAlAudio.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"

namespace karvoth::testing {

namespace {

// Root mean square of each channel, in units of 16-bit samples.
struct Levels {
    double left = 0, right = 0;
};

// Sound rendered by OpenAL Soft into memory: no sound card, no timing.
class AudioLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        auto dev = OpenAlAudio::OpenLoopback(engine.log(), kRate, &err);
        if (!dev) GTEST_SKIP() << "no OpenAL loopback: " << err;
        // The audio system takes ownership on the next line, so this plain pointer is kept for
        // rendering and settings.
        device = dev.get();
        Audio(engine).AddBackend(std::move(dev));
        hero = engine.CreateGameObject("Hero");
        GameObject* ears = engine.CreateGameObject("HeroCamera", &hero->transform());
        // Parented to the hero at 1.6 up, the height the tests also use for their sources, so a
        // source differs from the ears in direction and distance but not in height.
        ears->transform().SetLocalPosition({0, 1.6f, 0});
        ears->AddComponent<AudioListener>();
        tone = ToneGenerator::Sine("tone", 440.0f, 2.0f, 0.5f, kRate);
    }

    // Mixes a quarter second after the frame that started the sounds.
    Levels Listen() {
        engine.Step(1.0f / 60.0f);
        // Two samples per frame, interleaved: 22050 / 4 gives 5512 frames, so the buffer holds
        // 11024 samples, left at even indices and right at odd ones.
        std::vector<int16_t> buf(size_t(kRate / 4) * 2);
        device->RenderSamples(buf.data(), kRate / 4);
        Levels l;
        for (size_t i = 0; i + 1 < buf.size(); i += 2) {
            l.left += double(buf[i]) * buf[i];
            l.right += double(buf[i + 1]) * buf[i + 1];
        }
        // Half the buffer size, because each channel has one sample per frame.
        size_t n = buf.size() / 2;
        l.left = std::sqrt(l.left / double(n));
        l.right = std::sqrt(l.right / double(n));
        return l;
    }

    void StopAll() {
        for (GameObject* o : engine.AllObjects())
            if (o->name() == "One shot audio") engine.Destroy(o);
        // A step after the Destroy calls, so that the removal is carried out before the next sound
        // starts.
        engine.Step(1.0f / 60.0f);
    }

    // The game manager, hearing through this fixture's hero.
    GeneralScr* Manager() {
        GameObject* hub = engine.CreateGameObject("GeneralObj");
        auto* general = hub->AddComponent<GeneralScr>();
        general->CurrentHero = hero;
        engine.Step(1.0f / 60.0f);
        return general;
    }

    // A wall across the line between the hero and kBehindTheWall.
    void RaiseWall() {
        // With a depth of 0.3 around z = 3 the wall fills z from 2.85 to 3.15, and it spans x from
        // -5 to 5 and y from -2 to 6. The line from the ears at z = 0 to the source at z = 6, both
        // at height 1.6, therefore passes through it.
        GameObject* wall = engine.CreateGameObject("Wall");
        wall->transform().SetPosition({0, 2, 3});
        wall->AddComponent<BoxCollider>()->SetSize({10, 8, 0.3f});
        engine.Step(1.0f / 60.0f);
    }

    static constexpr Vector3 kBehindTheWall{0, 1.6f, 6};
    static constexpr int kRate = 22050;
    Engine engine{EngineConfig{.name = "sound", .dataDir = "", .inMemorySettings = true}};
    OpenAlAudio* device = nullptr;
    GameObject* hero = nullptr;
    AudioClipPtr tone;
};

}  // namespace

// Each row bounds left divided by right. A source on the left must be at least twice as loud
// there, with 1e9 standing for no upper limit; the right is the mirror image, at most 0.5; ahead
// allows 0.8 to 1.25, the same margin either way.
TEST_F(AudioLoopbackTest, SideOfTheSourceDecidesTheLouderChannel) {
    struct Case {
        const char* name;
        Vector3 at;
        double minLeftOverRight, maxLeftOverRight;
    } cases[] = {
        {"left", {-4, 1.6f, 0}, 2.0, 1e9},
        {"right", {4, 1.6f, 0}, 0.0, 0.5},
        {"ahead", {0, 1.6f, 4}, 0.8, 1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioSource::PlayClipAtPoint(engine, tone, c.at, 1.0f);
        Levels l = Listen();
        // Comes before the ratio, which means nothing when both channels are silent.
        ASSERT_GT(l.left + l.right, 500.0) << "the tone is heard";
        // The floor of 1 avoids a division by zero when the right channel is silent.
        double ratio = l.left / std::max(l.right, 1.0);
        EXPECT_GE(ratio, c.minLeftOverRight) << l.left << " / " << l.right;
        EXPECT_LE(ratio, c.maxLeftOverRight) << l.left << " / " << l.right;
        StopAll();
    }
}

TEST_F(AudioLoopbackTest, TurningTheHeadSwapsTheChannels) {
    // The same source to the left; the hero turns to face it from behind.
    hero->transform().SetRotation(Quaternion::Euler(0, 180, 0));
    // After the half turn the hero's right side points along negative x, so a source at x = -4 is
    // now heard on the right.
    AudioSource::PlayClipAtPoint(engine, tone, {-4, 1.6f, 0}, 1.0f);
    Levels l = Listen();
    EXPECT_GT(l.right, l.left * 2.0);
}

TEST_F(AudioLoopbackTest, ASoundBehindAWallIsQuieter) {
    GeneralScr* general = Manager();
    const Vector3 source = kBehindTheWall;

    // The open case is the baseline: same clip, same point, same volume, so the wall is what
    // changes between the two measurements.
    general->PlaySoundAtPointWalls(tone, source, 1.0f);
    Levels open = Listen();
    StopAll();

    RaiseWall();
    general->PlaySoundAtPointWalls(tone, source, 1.0f);
    Levels walled = Listen();

    ASSERT_GT(open.left + open.right, 500.0);
    EXPECT_EQ(general->WallsCount, 1);
    // The next test pins the volume behind one wall at 1/7, about 0.14, so a limit of 0.3 leaves
    // room for the rendering.
    EXPECT_LT(walled.left + walled.right, (open.left + open.right) * 0.3);
    EXPECT_GT(walled.left + walled.right, 0.0) << "muffled, not silenced";
}

TEST_F(AudioLoopbackTest, AWallMakesASoundDullerNotOnlyQuieter) {
    if (!device->filtersHighs()) GTEST_SKIP() << "no effects extension on this OpenAL";
    GeneralScr* general = Manager();
    const Vector3 source = kBehindTheWall;
    // Noise carries energy across the spectrum, so a low-pass has something to remove; a 440 Hz
    // tone has hardly any highs to lose.
    AudioClipPtr hiss = ToneGenerator::Noise("hiss", 2.0f, 0.5f, 7, kRate);
    // Brightness: the energy of the sample-to-sample steps over the energy
    // of the samples; a low-pass lowers it whatever the volume.
    auto brightness = [&] {
        engine.Step(1.0f / 60.0f);
        std::vector<int16_t> buf(size_t(kRate / 4) * 2);
        device->RenderSamples(buf.data(), kRate / 4);
        double steps = 0, all = 0;
        // Steps by two to stay on the left channel, and starts at 2 because each sample is
        // compared with the one before it. A constant signal scores 0, and one alternating between
        // +a and -a approaches (2a)^2 / a^2 = 4.
        for (size_t i = 2; i < buf.size(); i += 2) {
            const double d = double(buf[i]) - buf[i - 2];
            steps += d * d;
            all += double(buf[i]) * buf[i];
        }
        return all > 0 ? steps / all : 0.0;
    };
    general->PlaySoundAtPointWalls(hiss, source, 1.0f);
    const double open = brightness();
    StopAll();
    RaiseWall();
    general->PlaySoundAtPointWalls(hiss, source, 1.0f);
    ASSERT_EQ(general->WallsCount, 1);
    // The recorder shows what the engine asked for, while the second brightness reading shows what
    // the device made of it; both are checked.
    const AudioVoice* heard = Audio(engine).recorder().Last();
    ASSERT_TRUE(heard);
    EXPECT_FLOAT_EQ(heard->highs, SoundBoard::MuffledHighs(1));
    EXPECT_FLOAT_EQ(heard->volume, 1.0f / 7.0f) << "the wall factor itself is unchanged";
    const double walled = brightness();
    ASSERT_GT(open, 0.0);
    EXPECT_LT(walled, open * 0.6) << "through the wall " << walled << ", open " << open;
}

TEST_F(AudioLoopbackTest, EffectsVolumeScalesWhatTheDevicePlays) {
    AudioSource::PlayClipAtPoint(engine, tone, {0, 1.6f, 2}, 1.0f);
    Levels full = Listen();
    StopAll();
    // Set before the second sound starts, so that sound is played wholly at the new level.
    device->effectsVolume = 0.25f;
    AudioSource::PlayClipAtPoint(engine, tone, {0, 1.6f, 2}, 1.0f);
    Levels quiet = Listen();
    // Root mean square grows in proportion to amplitude, so a volume of 0.25 should give a quarter
    // of the level, not a sixteenth.
    EXPECT_NEAR((quiet.left + quiet.right) / (full.left + full.right), 0.25, 0.05);
}

TEST_F(AudioLoopbackTest, AnErrorLeftByAnEarlierCallDoesNotSilenceTheNextSound) {
    // The loopback context is current; a call on no source leaves AL_INVALID_NAME pending.
    engine.log().SetCapture(true);
    // OpenAL keeps the first error until alGetError reads it, so code that checks after its own
    // calls could take this one for a failure of its own.
    alSourcef(0, AL_GAIN, 1.0f);
    AudioSource::PlayClipAtPoint(engine, tone, {0, 1.6f, 2}, 1.0f);
    Levels l = Listen();
    EXPECT_GT(l.left + l.right, 500.0);
    for (const LogEntry& e : engine.log().Captured())
        EXPECT_LT(e.level, LogLevel::Warning) << "the clip loads and gets a source: " << e.text;
}

}  // namespace karvoth::testing
