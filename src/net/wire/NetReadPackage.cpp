#include "net/wire/NetReadPackage.h"

#include <bit>

#include "net/wire/TextCodec.h"

namespace karvoth {

void NetReadPackage::StartRead(std::span<const std::uint8_t> _array) {
    Array = _array;
    Position = 0;
}

const std::uint8_t* NetReadPackage::Take(int count, const char* what) {
    if (Position < 0 ||
        static_cast<std::int64_t>(Position) + count > static_cast<std::int64_t>(Array.size())) {
        throw WireReadPastEnd(std::string("NetReadPackage: ") + what + " past the end (position " +
                              std::to_string(Position) + ", length " +
                              std::to_string(Array.size()) + ")");
    }
    const std::uint8_t* p = Array.data() + Position;
    Position += count;
    return p;
}

std::uint8_t NetReadPackage::ReadByte() {
    _Byte = *Take(1, "byte");
    return _Byte;
}

bool NetReadPackage::ReadBool() {
    _Byte = *Take(1, "bool");
    return _Byte == 1;
}

std::uint16_t NetReadPackage::ReadUShort() {
    const std::uint8_t* p = Take(2, "ushort");
    _UShort = static_cast<std::uint16_t>(p[0] | (p[1] << 8));
    return _UShort;
}

std::int32_t NetReadPackage::ReadInt() {
    const std::uint8_t* p = Take(4, "int");
    _Int = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                     (static_cast<std::uint32_t>(p[2]) << 16) |
                                     (static_cast<std::uint32_t>(p[3]) << 24));
    return _Int;
}

float NetReadPackage::ReadFloat() {
    const std::uint8_t* p = Take(4, "float");
    const std::uint32_t u = static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                            (static_cast<std::uint32_t>(p[2]) << 16) |
                            (static_cast<std::uint32_t>(p[3]) << 24);
    _Float = std::bit_cast<float>(u);
    return _Float;
}

std::string NetReadPackage::ReadString() {
    const std::int32_t start = Position;
    ByteLenght = *Take(1, "string length");
    try {
        const std::uint8_t* p = Take(ByteLenght, "string");
        GetTextArray.assign(p, p + ByteLenght);
    } catch (...) {
        Position = start;
        throw;
    }
    return wire::DecodeAscii(GetTextArray);
}

std::string NetReadPackage::ReadStringRu() {
    const std::int32_t start = Position;
    ByteLenght = *Take(1, "string length");
    try {
        const std::uint8_t* p = Take(ByteLenght, "string");
        GetTextArray.assign(p, p + ByteLenght);
    } catch (...) {
        Position = start;
        throw;
    }
    return wire::DecodeUtf8(GetTextArray);
}

}  // namespace karvoth
