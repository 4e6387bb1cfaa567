// Voice chat between two full game engines on the real relay over
// loopback: one player talks into a microphone fed from a recording, the
// other hears it through OpenAL's loopback device, and the test measures
// the recording as a player would hear it: nearer is louder, a wall muffles
// it, it comes from the speaker's side, muting silences it, and a dead
// speaker sounds the same everywhere, over the radio.
#include <gtest/gtest.h>

#if KARVOTH_HAS_DESKTOP

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavFileMicrophone.h"
#include "engine/desktop/AudioCapture.h"
#include "engine/desktop/OpenAlAudio.h"
#include "protocol/GameMessages.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/RelayRoom.h"
#include "voice/VoiceChatScr.h"
#include "voice/VoiceSettings.h"
#include "support/VoiceSignal.h"

namespace karvoth::testing {
namespace {

// An open hall with a stretch of wall in its middle (column 12, x 22..24,
// z 6..16); line 9 and below are open from side to side.
const RoomLevel kHall{R"(########################
#S.....................#
#f.....................#
#..........#...........#
#..........#...........#
#..........#...........#
#..........#...........#
#..........#...........#
#......................#
#......................#
########################
)",
                      ""};

struct Heard {
    double left = -180, right = -180;  // RMS of each channel, dBFS
    double low = -180, mid = -180;     // the 140 Hz fundamental and its 8th harmonic, dB
    double level() const { return std::max(left, right); }
};

class VoiceChatE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.Connect()) << room.error();
        SettingsStore& s = speaker->engine->settings();
        s.SetInt(VoiceSettings::kMode, static_cast<int>(VoiceSettings::Mode::Activation));
        std::string error;
        ASSERT_TRUE(capture.Start(*listener->engine, &error)) << error;
        listener->afterStep = [this](float dt) { capture.AfterStep(dt); };
        // Only the voices: the level's music, ambience and steps would
        // cover a voice heard through a wall.
        capture.device()->effectsVolume = 0.0f;
        capture.device()->musicVolume = 0.0f;
        listener->gm->GoToScene("RoomLevel", 0);
        ASSERT_TRUE(room.StepUntil([&] {
            return listener->scene() == "RoomLevel" && speaker->scene() == "RoomLevel" &&
                   listener->hero() && speaker->hero() && listener->remoteHero(speaker->id());
        }));
    }
    // What the listener heard, for a person to play back: on a failure, or
    // always into the folder KARVOTH_VOICE_RECORDINGS names.
    void TearDown() override {
        const char* keep = std::getenv("KARVOTH_VOICE_RECORDINGS");
        if (!HasFailure() && !(keep && *keep)) return;
        const std::string name =
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".wav";
        const auto path = (keep && *keep ? std::filesystem::path(keep)
                                         : std::filesystem::temp_directory_path()) / name;
        capture.WriteWav(path.string(), nullptr);
        std::fprintf(stderr, "the listener's recording: %s\n", path.c_str());
    }

    static void Put(RoomPlayer& p, Vector3 at) {
        p.gm->CurrentHero->transform().SetPositionAndRotation(at, Quaternion::identity());
        Physics(*p.engine).SyncTransforms();
    }
    // Puts both heroes in place and waits until the listener's image of the
    // speaker stands where the speaker is.
    void Stand(Vector3 listenerAt, Vector3 speakerAt) {
        Put(*listener, listenerAt);
        Put(*speaker, speakerAt);
        HeroScr* image = listener->remoteHero(speaker->id());
        ASSERT_TRUE(room.StepUntil([&] {
            return Vector3::Distance(image->transform().position(), speakerAt) < 0.05f;
        }, 600)) << "the speaker's image never reached " << speakerAt.x << ", " << speakerAt.z;
        room.RunFor(0.3f);
    }
    // The speaker says one second of speech; what the listener heard from
    // its first word to a little after the last.
    Heard Say(double dbfs = -20.0) {
        Audio(*speaker->engine)
            .SetMicrophone(std::make_unique<WavFileMicrophone>("speech", SpeechLike(1.0, dbfs)));
        const size_t from = capture.samples().size();
        room.RunFor(1.4f);
        std::span<const int16_t> got(capture.samples().data() + from,
                                     capture.samples().size() - from);
        const auto left = Channel(got, 0), right = Channel(got, 1);
        Heard h;
        h.left = RmsDb(left);
        h.right = RmsDb(right);
        const auto& louder = h.left >= h.right ? left : right;
        h.low = ToneDb(louder, 140.0, AudioCapture::kRate);
        h.mid = ToneDb(louder, 1120.0, AudioCapture::kRate);
        return h;
    }

    RelayRoom room{2, RelayRoom::QuietRelay(), kHall};
    RoomPlayer* listener = &room.host();
    RoomPlayer* speaker = &room.player(1);
    AudioCapture capture;
};

// The listener faces +z, so -x is its left.
const Vector3 kListener(30, 0, 18);

TEST_F(VoiceChatE2E, NearerIsLouderAWallMuffles) {
    Stand(kListener, kListener + Vector3(-3, 0, 0));
    const Heard near = Say();
    Stand(kListener, kListener + Vector3(-15, 0, 0));
    const Heard far = Say();
    Stand(Vector3(28, 0, 18), Vector3(18, 0, 18));
    const Heard open10 = Say();
    Stand(Vector3(28, 0, 11), Vector3(18, 0, 11));  // the wall stands between
    const Heard wall10 = Say();
    std::printf("voice heard: 3 units %.1f dBFS, 15 units %.1f, 10 units open %.1f, "
                "10 units behind a wall %.1f\n",
                near.level(), far.level(), open10.level(), wall10.level());

    EXPECT_GT(near.level(), -45.0) << "the voice is in the recording";
    // Distance: the game's roll-off gives 1/3 at 3 units and 1/15 at 15, 14 dB.
    EXPECT_NEAR(near.level() - far.level(), 14.0, 3.0);
    // One wall: the game's muffling of 1/7, 17 dB below the same distance open.
    EXPECT_NEAR(open10.level() - wall10.level(), 16.9, 3.0);
    EXPECT_GT(wall10.level(), -90.0) << "one wall muffles; it does not silence";
}

TEST_F(VoiceChatE2E, TheVoiceComesFromTheSpeakersSide) {
    Stand(kListener, kListener + Vector3(-3, 0, 0));
    const Heard onLeft = Say();
    // Round the listener, not through it: a hero walks round another.
    Stand(kListener, kListener + Vector3(3, 0, -5));
    Stand(kListener, kListener + Vector3(3, 0, 0));
    const Heard onRight = Say();
    EXPECT_GT(onLeft.left - onLeft.right, 6.0);
    EXPECT_GT(onRight.right - onRight.left, 6.0);
}

TEST_F(VoiceChatE2E, AMutedSpeakerIsNotHeardAndNothingIsSentInSilence) {
    Stand(kListener, kListener + Vector3(-3, 0, 0));
    auto* voice = listener->gm->gameObject().GetComponent<VoiceChatScr>();
    auto* own = speaker->gm->gameObject().GetComponent<VoiceChatScr>();
    ASSERT_TRUE(voice && own);
    voice->SetMuted(speaker->id(), true);
    const Heard muted = Say();
    EXPECT_LT(muted.level(), -80.0);
    EXPECT_GT(listener->Count(int(protocol::Case::Voice)), 40) << "the frames still arrived";

    voice->SetMuted(speaker->id(), false);
    const Heard unmuted = Say();
    EXPECT_GT(unmuted.level(), muted.level() + 40.0);

    // After the last word nothing more goes out.
    room.RunFor(0.5f);
    const uint64_t sent = own->SentFrames();
    room.RunFor(1.0f);
    EXPECT_EQ(own->SentFrames(), sent);
}

TEST_F(VoiceChatE2E, ADeadSpeakerSoundsTheSameEverywhereOverTheRadio) {
    Stand(kListener, kListener + Vector3(-3, 0, 0));
    const Heard alive = Say();
    speaker->hero()->Die(false, 0, 0);
    HeroScr* image = listener->remoteHero(speaker->id());
    ASSERT_TRUE(room.StepUntil([&] { return image->IsDie; }, 300));
    const Heard deadNear = Say();
    Stand(kListener, kListener + Vector3(-15, 0, 0));
    const Heard deadFar = Say();
    std::printf("dead speaker: %.1f dBFS at 3 units, %.1f at 15; 140 Hz %.1f dB under 1120 Hz "
                "(alive: %.1f)\n",
                deadNear.level(), deadFar.level(), deadNear.mid - deadNear.low,
                alive.mid - alive.low);

    EXPECT_GT(deadNear.level(), -45.0);
    EXPECT_NEAR(deadNear.level(), deadFar.level(), 1.5) << "no distance: it is the radio";
    EXPECT_NEAR(deadNear.left, deadNear.right, 1.0) << "from no side";
    // Band-limited: the low fundamental falls well behind the mid range.
    EXPECT_GT((deadNear.mid - deadNear.low) - (alive.mid - alive.low), 8.0);
}

}  // namespace
}  // namespace karvoth::testing

#endif  // KARVOTH_HAS_DESKTOP
