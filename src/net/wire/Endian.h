#pragma once
// Byte order of the wire: message fields are little-endian, the TCP frame
// length is big-endian. Every reader and writer of src/net and src/relay
// goes through these, so a layout is written down once.
#include <cstdint>

namespace karvoth::wire {

inline std::uint16_t GetLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline void PutLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

inline std::uint32_t GetLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<std::uint8_t>(v >> (8 * k));
}

inline void PutBigEndian32(std::uint8_t* at, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    at[0] = static_cast<std::uint8_t>(u >> 24);
    at[1] = static_cast<std::uint8_t>(u >> 16);
    at[2] = static_cast<std::uint8_t>(u >> 8);
    at[3] = static_cast<std::uint8_t>(u);
}

inline std::int32_t GetBigEndian32(const std::uint8_t* at) {
    return static_cast<std::int32_t>(
        (static_cast<std::uint32_t>(at[0]) << 24) | (static_cast<std::uint32_t>(at[1]) << 16) |
        (static_cast<std::uint32_t>(at[2]) << 8) | static_cast<std::uint32_t>(at[3]));
}

}  // namespace karvoth::wire
