#pragma once
// Case 100: voice frames go to the voice chat on "GeneralObj", which plays
// them at the speaker's hero (voice/VoiceChatScr.h).
#include <cstdint>

#include "protocol/GameMessages.h"

namespace karvoth {

class SessionLink;

class VoiceEvents {
public:
    explicit VoiceEvents(SessionLink& link) : s_(link) {}
    void Handle(const protocol::VoiceFrame& m, int32_t sender);

private:
    SessionLink& s_;
};

}  // namespace karvoth
