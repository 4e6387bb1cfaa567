/*
 * Passes each received voice frame and its sender to the voice chat component, or drops it without
 * one.
 */
#include "protocol/session/VoiceEvents.h"

#include "protocol/session/SessionLink.h"
#include "voice/VoiceChatScr.h"

namespace karvoth {

void VoiceEvents::Handle(const protocol::VoiceFrame& m, int32_t sender) {
    if (auto* voice = s_.gm().gameObject().GetComponent<VoiceChatScr>())
        voice->OnVoiceFrame(m, sender);
}

}  // namespace karvoth
