/*
 * Writes typed values one after another into a buffer whose capacity is set up front. StartPackage
 * must come first, since Reserve measures against the array it allocates; the AddBytes overloads
 * then advance Position, and EndPackage trims the array to what was written.
 */
#include "net/wire/NetWritePackage.h"

#include <bit>
#include <cstring>

#include "net/wire/Endian.h"
#include "net/wire/TextCodec.h"

namespace karvoth {

void NetWritePackage::StartPackage(int SizeOfBuffer) {
    if (SizeOfBuffer < 0) throw WireWriteOverflow("NetWritePackage: negative capacity");
    SizeOfArray = SizeOfBuffer;
    // Drops any earlier contents and zero-fills, so reusing the object carries nothing over.
    Array.assign(static_cast<std::size_t>(SizeOfBuffer), 0);
    Position = 0;
}

// Throws before the caller stores anything. With capacity 4 and Position 1, an int would need 5
// bytes and is refused.
void NetWritePackage::Reserve(int count, const char* what) const {
    const auto capacity = static_cast<std::int64_t>(Array.size());
    if (Position < 0 || static_cast<std::int64_t>(Position) + count > capacity) {
        throw WireWriteOverflow(std::string("NetWritePackage: ") + what + " does not fit (position " +
                                std::to_string(Position) + ", capacity " +
                                std::to_string(capacity) + ")");
    }
}

void NetWritePackage::AddBytes(std::uint8_t Bytes) {
    Reserve(1, "byte");
    Array[Position++] = Bytes;
}

void NetWritePackage::AddBytes(bool Bytes) {
    Reserve(1, "bool");
    Array[Position++] = Bytes ? 1 : 0;
}

void NetWritePackage::AddBytes(std::uint16_t Bytes) {
    Reserve(2, "ushort");
    wire::PutLe16(&Array[Position], Bytes);
    Position += 2;
}

void NetWritePackage::AddBytes(std::int32_t Bytes) {
    Reserve(4, "int");
    wire::PutLe32(&Array[Position], static_cast<std::uint32_t>(Bytes));
    Position += 4;
}

void NetWritePackage::AddBytes(float Bytes) {
    Reserve(4, "float");
    wire::PutLe32(&Array[Position], std::bit_cast<std::uint32_t>(Bytes));
    Position += 4;
}

void NetWritePackage::WriteString(std::vector<std::uint8_t> encoded) {
    StringBytes = std::move(encoded);
    Reserve(1, "string length");
    Array[Position++] = static_cast<std::uint8_t>(StringBytes.size() & 0xFF);
    // The length byte stays even when the text does not fit.
    Reserve(static_cast<int>(StringBytes.size()), "string");
    if (!StringBytes.empty()) std::memcpy(&Array[Position], StringBytes.data(), StringBytes.size());
    Position += static_cast<std::int32_t>(StringBytes.size());
}

void NetWritePackage::AddBytes(std::string_view Text) { WriteString(wire::EncodeAscii(Text)); }

// Copies the bytes as they are, without checking that they are UTF-8. The length byte counts
// bytes, not characters, so a two-byte letter adds 2.
void NetWritePackage::AddBytesRu(std::string_view Text) {
    WriteString(std::vector<std::uint8_t>(Text.begin(), Text.end()));
}

void NetWritePackage::ChangeBytes(std::int32_t Bytes, int index) {
    // The bound is the array's size, not Position, so a placeholder can be patched before or after
    // EndPackage. In an 8-byte array, 4 is the last index accepted.
    if (index < 0 || static_cast<std::size_t>(index) + 4 > Array.size()) {
        throw WireWriteOverflow("NetWritePackage: ChangeBytes at " + std::to_string(index) +
                                " is outside the buffer");
    }
    wire::PutLe32(&Array[static_cast<std::size_t>(index)], static_cast<std::uint32_t>(Bytes));
}

// A byte and an int written into a capacity of 100 leave an Array of 5 bytes. Position is then 0
// and the capacity is those 5 bytes, so adding more would overwrite the finished payload; call
// StartPackage before the next one.
void NetWritePackage::EndPackage() {
    newarr.assign(Array.begin(), Array.begin() + Position);
    Array = newarr;
    Position = 0;
}

}  // namespace karvoth
