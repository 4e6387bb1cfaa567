/*
 * Adds the length prefix to an outgoing message and, for an incoming unit, checks the prefix
 * against the real size before exposing the message.
 */
#include "engine/net/WholeFrame.h"

namespace karvoth {

std::vector<uint8_t> FrameWhole(std::span<const uint8_t> message) {
    const auto n = static_cast<uint32_t>(message.size());
    std::vector<uint8_t> out;
    out.reserve(message.size() + 4);
    // Highest byte first: a 300-byte message starts 0, 0, 1, 44.
    out.push_back(uint8_t(n >> 24));
    out.push_back(uint8_t(n >> 16));
    out.push_back(uint8_t(n >> 8));
    out.push_back(uint8_t(n));
    out.insert(out.end(), message.begin(), message.end());
    return out;
}

std::span<const uint8_t> UnframeWhole(std::span<const uint8_t> unit, int maxMessageSize,
                                      std::string* why) {
    auto fail = [&](std::string text) {
        if (why) *why = std::move(text);
        return std::span<const uint8_t>();
    };
    if (unit.size() < 4) return fail("short frame of " + std::to_string(unit.size()) + " bytes");
    // Widening to int64_t keeps lengths of 2^31 and above positive, so they fail the upper limit.
    const int64_t n = int64_t((uint32_t(unit[0]) << 24) | (uint32_t(unit[1]) << 16) |
                              (uint32_t(unit[2]) << 8) | uint32_t(unit[3]));
    if (n < 1 || n > maxMessageSize) return fail("bad frame length " + std::to_string(n));
    // A 10-byte unit must declare 6; truncated or trailing bytes are refused.
    if (uint64_t(n) != unit.size() - 4)
        return fail("frame length " + std::to_string(n) + " but " +
                    std::to_string(unit.size() - 4) + " bytes follow");
    // Points into the caller's unit, so it lives only as long as those bytes.
    return unit.subspan(4);
}

}  // namespace karvoth
