// The voice chat's door: a frame from someone who is not a player of the
// room never gets a voice (nor a decoder, nor a sound source).
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "voice/VoiceChatScr.h"

namespace karvoth::testing {
namespace {

TEST(VoiceChat, AFrameFromSomeoneNotInTheRoomIsDropped) {
    GameWorld w;
    w.Boot();
    auto* voice = w.gm()->GetComponent<VoiceChatScr>();
    ASSERT_NE(voice, nullptr);
    for (int32_t seq = 0; seq < 5; ++seq)
        voice->OnVoiceFrame(protocol::VoiceFrame{seq, 0, {0xF8, 1, 2}}, 99);
    w.engine().Step(kDt);
    EXPECT_EQ(voice->Speaker(99), nullptr);
    EXPECT_EQ(voice->DroppedFrames(), 5u);
    EXPECT_EQ(w.engine().Find("Voice 99"), nullptr) << "no voice source made";
}

}  // namespace
}  // namespace karvoth::testing
