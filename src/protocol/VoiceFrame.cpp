/*
 * Checks a voice payload by its size, by parsing it and then for leftover bytes, turning wire
 * errors into a false result.
 */
#include "protocol/VoiceFrame.h"

namespace karvoth::protocol {

bool ReadVoiceFrame(NetReadPackage& reader, std::span<const uint8_t> data, VoiceFrame& out) {
    // Seven header bytes plus 1 to 400 of packet, so 8 to 407 bytes pass.
    if (data.size() < static_cast<size_t>(VoiceFrame::kHeaderBytes + 1) ||
        data.size() > static_cast<size_t>(VoiceFrame::kHeaderBytes + VoiceFrame::kMaxPacket))
        return false;
    try {
        out = Read<VoiceFrame>(reader, data);
    } catch (const WireError&) {
        return false;
    }
    return reader.Position == static_cast<int32_t>(data.size());
}

}  // namespace karvoth::protocol
