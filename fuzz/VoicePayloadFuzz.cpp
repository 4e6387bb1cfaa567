// Voice frames as another player sends them: each input is a run of
// [uint16 length][payload] records; every payload is read as a case 100
// voice frame and, when it reads, goes through one speaker's rate limit,
// jitter buffer and Opus decoder, with game time passing between frames.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/Engine.h"
#include "net/wire/WireError.h"
#include "protocol/GameMessages.h"
#include "voice/VoiceSpeaker.h"

using namespace karvoth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Engine engine(EngineConfig{.name = "fuzz", .inMemorySettings = true});
    engine.log().SetPrintLevel(LogLevel::Error);
    VoiceSpeaker speaker(engine, 7, nullptr);
    VoiceSpeaker::Placement where;
    where.present = true;
    double now = 1.0;
    std::span<const std::uint8_t> in(data, size);
    while (in.size() >= 2) {
        const size_t len = std::min<size_t>(in[0] | (in[1] << 8), in.size() - 2);
        const auto payload = in.subspan(2, len);
        in = in.subspan(2 + len);
        try {
            const auto frame = protocol::Decode<protocol::VoiceFrame>(payload);
            speaker.Receive(frame, now);
        } catch (const WireError&) {
            // refused: nothing reaches the speaker
        }
        // Time and the listener's view change with the input too.
        where.dead = (len & 1) != 0;
        where.muted = (len & 6) == 6;
        where.wallFactor = (len & 8) ? 1.0f / 7.0f : 1.0f;
        now += 0.02;
        speaker.Step(0.02f, where);
    }
    return 0;
}
