#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace karvoth {

// A message carried whole in one datagram-like unit (a WebSocket binary
// message): the same bytes as on the TCP stream, the 4-byte big-endian
// length N followed by the N bytes of the message.

// The frame of one message (1..maxMessageSize bytes; the caller checks).
std::vector<uint8_t> FrameWhole(std::span<const uint8_t> message);

// The message inside one whole frame, or an empty span with `why` set when
// the unit is not exactly one frame of 1..maxMessageSize bytes.
std::span<const uint8_t> UnframeWhole(std::span<const uint8_t> unit, int maxMessageSize,
                                      std::string* why);

}  // namespace karvoth
