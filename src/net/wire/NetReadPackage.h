#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "net/wire/WireError.h"

namespace karvoth {

// Positional little-endian payload reader. Does not own the payload: the
// caller keeps the array alive while reading. A read past the end throws
// WireReadPastEnd and leaves Position where it was.
class NetReadPackage {
public:
    std::int32_t Position = 0;
    std::uint16_t _UShort = 0;
    std::uint8_t _Byte = 0;
    float _Float = 0.0f;
    std::int32_t _Int = 0;
    std::vector<std::uint8_t> GetTextArray;
    std::span<const std::uint8_t> Array;
    std::uint8_t ByteLenght = 0;

    void StartRead(std::span<const std::uint8_t> _array);
    void StartRead(const std::vector<std::uint8_t>& _array) {
        StartRead(std::span<const std::uint8_t>(_array));
    }

    std::uint8_t ReadByte();
    bool ReadBool();  // true only for the byte 1
    std::uint16_t ReadUShort();
    std::int32_t ReadInt();
    float ReadFloat();
    std::string ReadString();    // ASCII, bytes above 127 become '?'
    std::string ReadStringRu();  // UTF-8, malformed sequences become U+FFFD

    void SkipByte() { Position += 1; }
    void SkipUShort() { Position += 2; }
    void SkipFloat() { Position += 4; }
    void SkipInt() { Position += 4; }

private:
    const std::uint8_t* Take(int count, const char* what);
    // The length byte and the bytes of a string, into GetTextArray.
    void ReadStringBytes();
};

}  // namespace karvoth
