#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/WireError.h"

namespace karvoth {

// One relay message: check number 22222, 16-bit size word (whole message),
// 16-bit tag, then the tag's fields, all little-endian. Strings and byte
// arrays carry 2-byte lengths. Outgoing messages are built in a fixed
// buffer (20000 bytes in the game); a write that does not fit throws
// WireWriteOverflow. Reads past the end throw WireReadPastEnd.
class Message {
public:
    static constexpr std::uint16_t kCheckNumber = 22222;
    static constexpr int kHeaderSize = 6;
    static constexpr int kMaxSize = 20000;

    std::vector<std::uint8_t> Bytes;
    std::uint16_t Tag = 0;
    std::vector<std::uint8_t> LocalBytes;
    std::int32_t Size = 0;
    std::vector<std::uint8_t> StringBytes;
    bool IsEnded = false;
    std::int32_t CheckNumb = 0;

    std::uint8_t _ByteVal = 0;
    std::uint16_t _UshortVal = 0;
    std::int32_t _IntVal = 0;
    std::string _StringVal;
    std::uint16_t _StringSize = 0;
    std::vector<std::uint8_t> _StringBytes;

    // Outgoing: a zero-filled buffer of _Size bytes with the header written.
    Message(std::uint16_t _Tag, int _Size);
    // Incoming: the received message bytes (copied). Check number and size
    // word are kept, not verified. Fewer than 6 bytes throws WireReadPastEnd.
    explicit Message(std::vector<std::uint8_t> _Bytes);
    explicit Message(std::span<const std::uint8_t> _Bytes);

    void Write(bool value);
    void Write(std::uint8_t value);
    void Write(std::uint16_t value);
    void Write(std::int32_t value);
    void Write(std::string_view value);  // 2-byte length + ASCII
    void Write(const std::string& value) { Write(std::string_view(value)); }
    void Write(const char* value) { Write(std::string_view(value)); }
    void Write(std::span<const std::uint8_t> value);  // 2-byte length + bytes
    void Write(const std::vector<std::uint8_t>& value) {
        Write(std::span<const std::uint8_t>(value));
    }

    // Bytes = the first Size bytes, with the size word patched in.
    void EndWriting();

    bool ReadBoolean();
    std::uint8_t ReadByte();
    std::uint16_t ReadUshort();
    std::int32_t ReadInt();
    std::string ReadString();
    std::vector<std::uint8_t> ReadBytes();

private:
    void Reserve(int count, const char* what) const;
    const std::uint8_t* Take(int count, const char* what);
};

}  // namespace karvoth
