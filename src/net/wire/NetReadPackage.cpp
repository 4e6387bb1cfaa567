/*
 * Reads typed values one after another from a borrowed byte array. StartRead points the reader at
 * a payload, and each read then takes its bytes through Take, which checks bounds and moves
 * Position. The last value of each kind also stays in a member field.
 */
#include "net/wire/NetReadPackage.h"

#include <bit>

#include "net/wire/Endian.h"
#include "net/wire/TextCodec.h"

namespace karvoth {

void NetReadPackage::StartRead(std::span<const std::uint8_t> _array) {
    Array = _array;
    Position = 0;
}

const std::uint8_t* NetReadPackage::Take(int count, const char* what) {
    // The skip methods move Position unchecked, so a skip past the end only shows here, at the
    // next read.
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
    _UShort = wire::GetLe16(Take(2, "ushort"));
    return _UShort;
}

std::int32_t NetReadPackage::ReadInt() {
    _Int = static_cast<std::int32_t>(wire::GetLe32(Take(4, "int")));
    return _Int;
}

float NetReadPackage::ReadFloat() {
    // Reinterprets the 32 bits as a float; no numeric conversion takes place.
    _Float = std::bit_cast<float>(wire::GetLe32(Take(4, "float")));
    return _Float;
}

// The one-byte length limits a string to 255 bytes. Both string readers share this step and differ
// only in decoding.
void NetReadPackage::ReadStringBytes() {
    const std::int32_t start = Position;
    ByteLenght = *Take(1, "string length");
    try {
        const std::uint8_t* p = Take(ByteLenght, "string");
        GetTextArray.assign(p, p + ByteLenght);
    } catch (...) {
        // Undoes the length byte, so a string that is cut short consumes nothing.
        Position = start;
        throw;
    }
}

std::string NetReadPackage::ReadString() {
    ReadStringBytes();
    return wire::DecodeAscii(GetTextArray);
}

std::string NetReadPackage::ReadStringRu() {
    ReadStringBytes();
    return wire::DecodeUtf8(GetTextArray);
}

}  // namespace karvoth
