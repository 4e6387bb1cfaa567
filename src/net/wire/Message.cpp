/*
 * Builds and parses a single relay message, with Size as the running offset in both directions. An
 * outgoing message is written into LocalBytes, where each Write checks the room first, and
 * EndWriting then produces the sendable copy in Bytes. An incoming message starts out in Bytes,
 * and each read goes through Take, which checks the bounds and advances Size. Fields carry no type
 * marks, so they must be read in the order and with the types they were written.
 */
#include "net/wire/Message.h"

#include <cstring>

#include "net/wire/Endian.h"
#include "net/wire/TextCodec.h"

namespace karvoth {

using wire::GetLe16;
using wire::GetLe32;
using wire::PutLe16;
using wire::PutLe32;

Message::Message(std::uint16_t _Tag, int _Size) {
    if (_Size < kHeaderSize) {
        throw WireWriteOverflow("Message: buffer of " + std::to_string(_Size) +
                                " bytes cannot hold the header");
    }
    LocalBytes.assign(static_cast<std::size_t>(_Size), 0);
    // The size word at offset 2 stays zero here; EndWriting fills it in, and only in Bytes.
    PutLe16(&LocalBytes[0], kCheckNumber);
    PutLe16(&LocalBytes[4], _Tag);
    Tag = _Tag;
    Size = kHeaderSize;
}

Message::Message(std::vector<std::uint8_t> _Bytes) : Bytes(std::move(_Bytes)) {
    if (Bytes.size() < static_cast<std::size_t>(kHeaderSize)) {
        throw WireReadPastEnd("Message: " + std::to_string(Bytes.size()) +
                              " bytes are shorter than the header");
    }
    CheckNumb = GetLe16(&Bytes[0]);
    Tag = GetLe16(&Bytes[4]);
    // Reading starts at the first field, just behind the header.
    Size = kHeaderSize;
}

// Delegates to the vector constructor, so the length check and header parsing exist once.
Message::Message(std::span<const std::uint8_t> _Bytes)
    : Message(std::vector<std::uint8_t>(_Bytes.begin(), _Bytes.end())) {}

// Called before any byte is stored, so a write that does not fit leaves Size and LocalBytes as
// they were. In a 10-byte buffer the header takes 6 and an int fills it to 10; a further bool
// would need 11 and throws.
void Message::Reserve(int count, const char* what) const {
    if (static_cast<std::int64_t>(Size) + count > static_cast<std::int64_t>(LocalBytes.size())) {
        throw WireWriteOverflow(std::string("Message: ") + what + " does not fit (size " +
                                std::to_string(Size) + ", buffer " +
                                std::to_string(LocalBytes.size()) + ")");
    }
}

void Message::Write(bool value) {
    Reserve(1, "bool");
    LocalBytes[Size++] = value ? 1 : 0;
}

void Message::Write(std::uint8_t value) {
    Reserve(1, "byte");
    LocalBytes[Size++] = value;
}

void Message::Write(std::uint16_t value) {
    Reserve(2, "ushort");
    PutLe16(&LocalBytes[Size], value);
    Size += 2;
}

void Message::Write(std::int32_t value) {
    Reserve(4, "int");
    PutLe32(&LocalBytes[Size], static_cast<std::uint32_t>(value));
    Size += 4;
}

void Message::Write(std::string_view value) {
    StringBytes = wire::EncodeAscii(value);
    // Bounds the length before it is narrowed to the 16-bit prefix, which counts encoded bytes.
    // "abc" becomes 03 00 61 62 63.
    if (StringBytes.size() > 0xFFFF) throw WireWriteOverflow("Message: string longer than 65535 bytes");
    Reserve(2 + static_cast<int>(StringBytes.size()), "string");
    PutLe16(&LocalBytes[Size], static_cast<std::uint16_t>(StringBytes.size()));
    Size += 2;
    // An empty string may end exactly at the buffer's end, where LocalBytes[Size] would not be a
    // valid element.
    if (!StringBytes.empty()) std::memcpy(&LocalBytes[Size], StringBytes.data(), StringBytes.size());
    Size += static_cast<std::int32_t>(StringBytes.size());
}

void Message::Write(std::span<const std::uint8_t> value) {
    if (value.size() > 0xFFFF) throw WireWriteOverflow("Message: byte array longer than 65535 bytes");
    Reserve(2 + static_cast<int>(value.size()), "byte array");
    PutLe16(&LocalBytes[Size], static_cast<std::uint16_t>(value.size()));
    Size += 2;
    if (!value.empty()) std::memcpy(&LocalBytes[Size], value.data(), value.size());
    Size += static_cast<std::int32_t>(value.size());
}

// Size and LocalBytes are left alone, so more fields can be added and EndWriting called again to
// rebuild Bytes. Size also stays at the end, not at the first field.
void Message::EndWriting() {
    Bytes.assign(LocalBytes.begin(), LocalBytes.begin() + Size);
    PutLe16(&Bytes[2], static_cast<std::uint16_t>(Size));
}

const std::uint8_t* Message::Take(int count, const char* what) {
    // The sum is taken in 64 bits so it cannot overflow; Size is a public field, hence the test
    // for negative values.
    if (Size < 0 || static_cast<std::int64_t>(Size) + count > static_cast<std::int64_t>(Bytes.size())) {
        throw WireReadPastEnd(std::string("Message: ") + what + " past the end (offset " +
                              std::to_string(Size) + ", length " + std::to_string(Bytes.size()) +
                              ")");
    }
    const std::uint8_t* p = Bytes.data() + Size;
    Size += count;
    return p;
}

bool Message::ReadBoolean() {
    _ByteVal = *Take(1, "bool");
    return _ByteVal == 1;
}

std::uint8_t Message::ReadByte() {
    _ByteVal = *Take(1, "byte");
    return _ByteVal;
}

std::uint16_t Message::ReadUshort() {
    _UshortVal = GetLe16(Take(2, "ushort"));
    return _UshortVal;
}

std::int32_t Message::ReadInt() {
    _IntVal = static_cast<std::int32_t>(GetLe32(Take(4, "int")));
    return _IntVal;
}

std::string Message::ReadString() {
    const std::int32_t start = Size;
    _StringSize = GetLe16(Take(2, "string length"));
    try {
        const std::uint8_t* p = Take(_StringSize, "string");
        _StringBytes.assign(p, p + _StringSize);
    } catch (...) {
        // Take has already moved past the prefix, so the offset is put back to let a failed read
        // consume nothing. _StringSize still keeps the length that was read.
        Size = start;
        throw;
    }
    _StringVal = wire::DecodeAscii(_StringBytes);
    return _StringVal;
}

// Same rewind as ReadString, but the result goes straight to the caller without passing through
// the scratch fields.
std::vector<std::uint8_t> Message::ReadBytes() {
    const std::int32_t start = Size;
    const std::uint16_t len = GetLe16(Take(2, "byte array length"));
    try {
        const std::uint8_t* p = Take(len, "byte array");
        return std::vector<std::uint8_t>(p, p + len);
    } catch (...) {
        Size = start;
        throw;
    }
}

}  // namespace karvoth
