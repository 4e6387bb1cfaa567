#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace karvoth::wire {

// Text on the wire is ASCII: every character (UTF-8 code point) outside
// 0..127 becomes one '?', and so does every byte of a malformed sequence.
std::vector<std::uint8_t> EncodeAscii(std::string_view utf8);
// Bytes above 127 decode to '?'.
std::string DecodeAscii(std::span<const std::uint8_t> bytes);
// UTF-8 as received; malformed sequences become U+FFFD.
std::string DecodeUtf8(std::span<const std::uint8_t> bytes);

}  // namespace karvoth::wire
