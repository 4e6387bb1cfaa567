#pragma once
// Case 20: 20 ms of one player's voice, sent to every other player of the
// room while that player talks (and never while nobody does). The speaker
// is the sender the relay stamps on the message, never a field of the
// payload, so a player cannot speak as another.
//
//     int32  Sequence   one more for every frame the speaker sends
//     uint8  Flags      bit 0: the last frame of a talk spurt
//     uint16 length, then that many bytes: one Opus packet of 20 ms
//
// Nothing follows the packet: a payload with bytes left over is refused.
#include <cstdint>
#include <span>
#include <vector>

#include "protocol/GameMessages.h"

namespace karvoth::protocol {

struct VoiceFrame {
    static constexpr Case kCase = Case::Voice;
    static constexpr bool kTrimmed = true;
    static constexpr int kMaxPacket = 400;
    static constexpr int kHeaderBytes = 4 + 1 + 2;
    static constexpr uint8_t kLastOfSpurt = 1;

    int32_t Sequence = 0;
    uint8_t Flags = 0;
    std::vector<uint8_t> Packet;
    bool operator==(const VoiceFrame&) const = default;
    int Capacity() const { return kHeaderBytes + kMaxPacket; }
    template <class S>
    void Serialize(S& s) {
        s.Int(Sequence);
        s.Byte(Flags);
        s.Blob(Packet, kMaxPacket);
    }
};

// Parses a received voice payload; false for anything but one whole frame
// (too short, a packet length out of range, bytes left over).
bool ReadVoiceFrame(NetReadPackage& reader, std::span<const uint8_t> data, VoiceFrame& out);

}  // namespace karvoth::protocol
