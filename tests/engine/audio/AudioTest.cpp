/*
 * Checks the engine's sound by reading records instead of listening. Sources start voices, the
 * audio system works out each voice's gain for the listener, and a recorder back end notes the
 * plays and stops. rec().plays() keeps voices as they were when they started, while
 * Audio(engine).voices() holds the live ones, whose gain changes from frame to frame. The fixture
 * supplies a listener on a camera and a half-second tone, which lasts 30 frames. Rolloff,
 * bearings, clips and generated tones are tested without an engine.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"

namespace karvoth::testing {
namespace {

class AudioFixture : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "audio", .inMemorySettings = true}};
    GameObject* ears = nullptr;
    AudioClipPtr step = ToneGenerator::Sine("Step", 440.0f, 0.5f);

    void SetUp() override {
        engine.log().SetCapture(true);
        engine.log().SetPrintLevel(LogLevel::Error);
        ears = engine.CreateGameObject("Camera");
        ears->AddComponent<AudioListener>();
    }
    AudioRecorder& rec() { return Audio(engine).recorder(); }
    // Leaves the source at its defaults, which play flat. A test that wants distance to count has
    // to set spatialBlend.
    AudioSource* Source(const char* name, Vector3 at = {}) {
        GameObject* go = engine.CreateGameObject(name);
        go->transform().SetPosition(at);
        return go->AddComponent<AudioSource>();
    }
};

// Full volume up to min, then min / distance: 10 away with min 5 gives 0.5. Past max the gain
// stays at its value there, so 1000 away with max 100 gives 0.01 and not silence. A min and max of
// zero give 1 instead of a division by zero.
TEST(AudioRolloffTest, LogarithmicBetweenMinAndMaxDistance) {
    struct Case {
        float d, min, max, expected;
    } cases[] = {{0.0f, 1.0f, 500.0f, 1.0f},  {1.0f, 1.0f, 500.0f, 1.0f},
                 {2.0f, 1.0f, 500.0f, 0.5f},  {10.0f, 1.0f, 500.0f, 0.1f},
                 {10.0f, 5.0f, 500.0f, 0.5f}, {1000.0f, 1.0f, 100.0f, 0.01f},
                 {3.0f, 0.0f, 0.0f, 1.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(AudioSystem::Rolloff(c.d, c.min, c.max), c.expected, 1e-6f)
            << c.d << " " << c.min;
}

TEST_F(AudioFixture, OneShotAtAPointIsRecordedAndItsObjectRemovedWhenTheClipEnds) {
    GameObject* temp = AudioSource::PlayClipAtPoint(engine, step, {3, 0, 4}, 0.4f);
    ASSERT_NE(temp, nullptr);
    ASSERT_EQ(rec().plays().size(), 1u);
    const AudioVoice& v = rec().plays().back();
    EXPECT_EQ(v.clip->name(), "Step");
    EXPECT_EQ(v.position, Vector3(3, 0, 4));
    EXPECT_FLOAT_EQ(v.volume, 0.4f);
    EXPECT_TRUE(v.positional());
    EXPECT_TRUE(v.atPoint);
    // The point (3, 0, 4) lies 5 from the listener, so the rolloff is 1/5 and the gain 0.08.
    EXPECT_NEAR(v.gain, 0.4f * 0.2f, 1e-6f);  // 5 away, full volume up to 1

    engine.RunFrames(29);  // 0.483 s of a 0.5 s clip
    EXPECT_NE(engine.Find("One shot audio"), nullptr);
    EXPECT_EQ(Audio(engine).voices().size(), 1u);
    // 31 frames are 0.517 s, past the clip's end. The voice and its temporary object both have to
    // go, with a single stop reported.
    engine.RunFrames(2);
    EXPECT_EQ(engine.Find("One shot audio"), nullptr);
    EXPECT_TRUE(Audio(engine).voices().empty());
    EXPECT_EQ(rec().totalStops(), 1u);
}

TEST_F(AudioFixture, SourceVolumeIsCappedAtOne) {
    AudioSource::PlayClipAtPoint(engine, step, {0, 0, 0}, 8.0f);  // a screamer asks for 8
    const AudioVoice& v = rec().plays().back();
    EXPECT_EQ(v.volume, 1.0f);
    // The volume asked for is kept beside the capped one, so the record still shows the 8.
    EXPECT_EQ(v.requestedVolume, 8.0f);
    EXPECT_EQ(v.gain, 1.0f);
}

TEST_F(AudioFixture, FlatOneShotIgnoresDistance) {
    AudioSource* src = Source("GeneralObj", {100, 0, 0});
    src->volume = 0.5f;
    src->PlayOneShot(step, 0.5f);
    ASSERT_EQ(rec().plays().size(), 1u);
    const AudioVoice& v = rec().plays().back();
    EXPECT_FALSE(v.positional());
    EXPECT_FALSE(v.atPoint);
    EXPECT_TRUE(v.oneShot);
    // The source's volume times the call's own: 0.5 x 0.5. At 100 away any share of distance would
    // pull the gain far below that.
    EXPECT_FLOAT_EQ(v.volume, 0.25f);
    EXPECT_FLOAT_EQ(v.gain, 0.25f);
    EXPECT_EQ(v.sourceName, "GeneralObj");
    EXPECT_FALSE(src->isPlaying());  // one-shots are not the main clip
}

TEST_F(AudioFixture, PositionalGainFollowsTheListenerEveryFrame) {
    AudioSource* src = Source("Monster", {0, 0, 2});
    src->clip = step;
    src->loop = true;
    src->spatialBlend = 1.0f;
    src->Play();
    // Gain is worked out again on each frame, so a move shows only after a step. Distance 2 gives
    // 1/2, and distance 8 gives 1/8.
    engine.Step(1.0f / 60.0f);
    ASSERT_EQ(Audio(engine).voices().size(), 1u);
    EXPECT_NEAR(Audio(engine).voices()[0].gain, 0.5f, 1e-6f);
    src->transform().SetPosition({0, 0, 8});
    engine.Step(1.0f / 60.0f);
    EXPECT_NEAR(Audio(engine).voices()[0].gain, 0.125f, 1e-6f);
    src->spatialBlend = 0.5f;  // half flat: 0.5 + 0.5 x 1/8
    engine.Step(1.0f / 60.0f);
    EXPECT_NEAR(Audio(engine).voices()[0].gain, 0.5625f, 1e-6f);
}

TEST_F(AudioFixture, WithoutAListenerNothingIsAudible) {
    engine.Destroy(ears);
    // Destroy takes effect at the end of a frame, so the listener is gone only after this step.
    engine.Step(1.0f / 60.0f);
    AudioSource* src = Source("Radio");
    src->PlayOneShot(step);
    // The play is still recorded, only with no gain.
    EXPECT_EQ(rec().plays().back().gain, 0.0f);
    EXPECT_FALSE(Audio(engine).listenerState().present);
}

TEST_F(AudioFixture, LoopingSourcePlaysUntilStopped) {
    AudioSource* src = Source("Music");
    src->clip = step;
    src->loop = true;
    src->Play();
    EXPECT_TRUE(src->isPlaying());
    engine.RunFrames(120);  // four plays of the clip
    EXPECT_TRUE(src->isPlaying());
    // time() wraps with the loop, so it stays below the clip's length after 2 s of play.
    EXPECT_LT(src->time(), 0.5f);
    src->Stop();
    EXPECT_FALSE(src->isPlaying());
    // Going round the loop does not count as a stop. Only the Stop call does.
    EXPECT_EQ(rec().totalStops(), 1u);
}

TEST_F(AudioFixture, PlayRestartsTheMainClipAndPauseHoldsIt) {
    AudioSource* src = Source("Music");
    src->clip = step;
    src->Play();
    engine.RunFrames(10);
    float t = src->time();
    EXPECT_GT(t, 0.1f);
    src->Pause();
    EXPECT_FALSE(src->isPlaying());
    engine.RunFrames(60);
    // Compared exactly: a paused clip does not advance at all in those 60 frames.
    EXPECT_EQ(src->time(), t);
    ASSERT_EQ(Audio(engine).voices().size(), 1u);
    EXPECT_TRUE(Audio(engine).voices()[0].paused);  // back ends hold it too
    src->UnPause();
    // Play on a clip that is already under way starts it again from 0 and counts as a second play.
    src->Play();
    EXPECT_EQ(src->time(), 0.0f);
    EXPECT_EQ(rec().totalPlays(), 2u);
}

TEST_F(AudioFixture, DestroyingOrDisablingASourceEndsItsSounds) {
    AudioSource* a = Source("A");
    a->clip = step;
    a->loop = true;
    a->Play();
    a->PlayOneShot(step);
    AudioSource* b = Source("B");
    b->clip = step;
    b->loop = true;
    b->Play();
    engine.Destroy(&a->gameObject());
    b->SetEnabled(false);
    engine.Step(1.0f / 60.0f);  // the object goes at the end of this frame
    // Two voices from A, the loop and the one-shot, and one from B. None could have run out after
    // a single frame, so all three stops come from the destroy and the disable.
    EXPECT_EQ(rec().totalStops(), 3u);
    engine.Step(1.0f / 60.0f);
    EXPECT_TRUE(Audio(engine).voices().empty());
}

TEST_F(AudioFixture, NullOrEmptyClipsPlayNothing) {
    AudioSource* src = Source("S");
    src->Play();
    src->PlayOneShot(nullptr);
    src->PlayOneShot(AudioClip::Create("empty", {}));
    // With no clip there is no temporary object to return, so callers have to expect null.
    EXPECT_EQ(AudioSource::PlayClipAtPoint(engine, nullptr, {}, 1.0f), nullptr);
    EXPECT_EQ(rec().totalPlays(), 0u);
    EXPECT_TRUE(engine.log().Contains("PlayOneShot without a clip"));
}

TEST_F(AudioFixture, DisabledSourceDoesNotPlay) {
    AudioSource* src = Source("Hidden");
    src->clip = step;
    src->gameObject().SetActive(false);
    src->Play();
    src->PlayOneShot(step);
    EXPECT_EQ(rec().totalPlays(), 0u);
    EXPECT_TRUE(engine.log().Contains("cannot play a disabled audio source"));
    src->gameObject().SetActive(true);
    src->playOnAwake = true;
    // Switched off first so that the next line is a real change: playOnAwake acts when the source
    // becomes enabled.
    src->SetEnabled(false);
    src->SetEnabled(true);  // play on enable
    EXPECT_TRUE(src->isPlaying());
}

TEST_F(AudioFixture, ExtraBackEndSeesTheSameVoices) {
    struct Counting : AudioBackend {
        int plays = 0, stops = 0, frames = 0;
        size_t lastLive = 0;
        void OnPlay(const AudioVoice&) override { ++plays; }
        void OnStop(uint64_t) override { ++stops; }
        void OnFrame(const AudioListenerState& l, const std::vector<AudioVoice>& v) override {
            ++frames;
            lastLive = v.size();
            EXPECT_TRUE(l.present);
        }
    };
    auto owned = std::make_unique<Counting>();
    // The engine takes ownership below, so this pointer is good only while the engine lives.
    Counting* c = owned.get();
    Audio(engine).AddBackend(std::move(owned));
    AudioSource::PlayClipAtPoint(engine, step, {}, 1.0f);
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(c->plays, 1);
    EXPECT_EQ(c->lastLive, 1u);
    engine.RunFrames(40);
    EXPECT_EQ(c->stops, 1);
    EXPECT_EQ(c->lastLive, 0u);
    // One step and then 40 more: OnFrame comes once per step, also after the last voice has ended.
    EXPECT_EQ(c->frames, 41);
}

TEST_F(AudioFixture, RecorderIsBounded) {
    AudioRecorder small(3);
    AudioVoice v;
    for (int i = 0; i < 5; ++i) {
        v.id = static_cast<uint64_t>(i);
        small.OnPlay(v);
    }
    EXPECT_EQ(small.plays().size(), 3u);
    // Ids 0 to 4 went in and room is for three, so 0 and 1 were dropped. totalPlays still counts
    // all five.
    EXPECT_EQ(small.plays().front().id, 2u);
    EXPECT_EQ(small.totalPlays(), 5u);
}

TEST_F(AudioFixture, RecorderKeepsWhereTheListenerStoodForEachPlay) {
    // The listener moves and turns between two plays; each record keeps the
    // ears of its own moment, also once older records have been dropped.
    AudioRecorder small(2);
    AudioVoice v;
    AudioListenerState at;
    at.present = true;
    for (int i = 0; i < 3; ++i) {
        at.position = Vector3(static_cast<float>(i), 0.0f, 0.0f);
        at.rotation = Quaternion::Euler(0.0f, 90.0f * static_cast<float>(i), 0.0f);
        // The frame comes before the play, because a play is stored with the ears last reported.
        small.OnFrame(at, {});
        v.id = static_cast<uint64_t>(i);
        small.OnPlay(v);
    }
    ASSERT_EQ(small.plays().size(), 2u);
    EXPECT_EQ(small.plays()[0].id, 1u);
    // The index counts the records still kept. Play 0 has been dropped, so index 0 is play 1,
    // heard from x = 1.
    EXPECT_FLOAT_EQ(small.heardFrom(0).position.x, 1.0f);
    EXPECT_FLOAT_EQ(small.heardFrom(1).position.x, 2.0f);
    EXPECT_TRUE(small.heardFrom(1).rotation == Quaternion::Euler(0.0f, 180.0f, 0.0f));
    small.Clear();
    EXPECT_THROW(small.heardFrom(0), std::out_of_range);

    // Through the engine: the system tells the recorder where the ears are.
    ears->transform().SetPosition({0, 0, -3});
    // The new position reaches the recorder with this step. Playing before it would store the old
    // one.
    engine.Step(1.0f / 60.0f);
    AudioSource::PlayClipAtPoint(engine, step, {}, 1.0f);
    ASSERT_EQ(rec().plays().size(), 1u);
    EXPECT_TRUE(rec().heardFrom(0).present);
    EXPECT_FLOAT_EQ(rec().heardFrom(0).position.z, -3.0f);
}

// Bearings are in degrees, positive to the right, and height does not count: (-3, 9, 3) gives -45.
// The listener's yaw is taken off, so with a yaw of 90 a point at world bearing 0 comes out at
// -90.
TEST(AudioListenerStateTest, BearingIsMeasuredFromTheWayTheEarsFace) {
    struct Case {
        const char* name;
        float yaw;  // of the listener
        Vector3 point;
        float bearing;
    } cases[] = {
        {"ahead", 0, {0, 0, 5}, 0},
        {"right", 0, {5, 0, 0}, 90},
        {"left", 0, {-5, 0, 0}, -90},
        {"behind", 0, {0, 0, -5}, 180},
        {"above and ahead-left", 0, {-3, 9, 3}, -45},
        {"turned right: what was ahead is on the left", 90, {0, 0, 5}, -90},
        {"turned round: left and right swap", 180, {-5, 0, 0}, 90},
    };
    for (const Case& c : cases) {
        AudioListenerState ears;
        ears.present = true;
        // Away from the origin, so a bearing that left out the listener's own position would come
        // out wrong.
        ears.position = Vector3(10, 1.6f, 10);
        ears.rotation = Quaternion::Euler(0.0f, c.yaw, 0.0f);
        const float b = ears.BearingOf(ears.position + c.point);
        // 180 and -180 are the same bearing.
        EXPECT_NEAR(std::fabs(c.bearing) == 180.0f ? std::fabs(b) : b, c.bearing, 0.01f) << c.name;
    }
}

TEST(AudioClipTest, CreateKeepsClipsWellFormed) {
    // Three samples in two channels make one whole frame and one left over. A rate of 0 falls back
    // to 44100, and the unsupported 7 channels below fall back to 1.
    auto bad = AudioClip::Create("odd", {1, 2, 3}, 2, 0);
    EXPECT_EQ(bad->channels(), 2);
    EXPECT_EQ(bad->samples().size(), 2u);  // the partial frame is dropped
    EXPECT_EQ(bad->frequency(), 44100);
    EXPECT_EQ(AudioClip::Create("c", {0, 0}, 7, 8000)->channels(), 1);
}

TEST(ToneGeneratorTest, TonesHaveTheirLengthAndStayInRange) {
    struct Case {
        AudioClipPtr clip;
        float seconds;
    } cases[] = {{ToneGenerator::Sine("sine", 440.0f, 0.25f, 0.8f), 0.25f},
                 {ToneGenerator::Noise("noise", 1.0f, 0.8f, 7), 1.0f},
                 {ToneGenerator::Sweep("sweep", 200.0f, 800.0f, 0.5f, 0.8f, 8000), 0.5f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(c.clip->length(), c.seconds, 1e-3f) << c.clip->name();
        int peak = 0;
        for (int16_t s : c.clip->samples()) peak = std::max(peak, std::abs(int(s)));
        // An amplitude of 0.8 allows a peak of 26214, with one step for rounding. The check below
        // wants more than 16383, so a nearly silent tone fails as well.
        EXPECT_LE(peak, int(0.8 * 32767) + 1) << c.clip->name();
        EXPECT_GT(peak, int(0.5 * 32767)) << c.clip->name();
        EXPECT_EQ(c.clip->samples().front(), 0) << c.clip->name();  // faded in
    }
    // Noise depends on its seed and not on the clip's name, so tests that use it can be repeated.
    EXPECT_EQ(ToneGenerator::Noise("a", 0.1f, 0.5f, 3)->samples(),
              ToneGenerator::Noise("b", 0.1f, 0.5f, 3)->samples());
    EXPECT_NE(ToneGenerator::Noise("a", 0.1f, 0.5f, 3)->samples(),
              ToneGenerator::Noise("b", 0.1f, 0.5f, 4)->samples());
    // A negative length gives an empty clip, not a huge sample count.
    EXPECT_EQ(ToneGenerator::Sine("none", 440.0f, -1.0f)->samplesPerChannel(), 0);
}

}  // namespace
}  // namespace karvoth::testing
