#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/WireError.h"

namespace karvoth {

// Positional little-endian payload writer for numbered game messages.
// Capacity is fixed by StartPackage; a write that does not fit throws
// WireWriteOverflow and nothing is written past the end.
class NetWritePackage {
public:
    std::int32_t Position = 0;
    std::int32_t SizeOfArray = 0;
    std::vector<std::uint8_t> Array;
    std::vector<std::uint8_t> newarr;
    std::vector<std::uint8_t> StringBytes;

    void StartPackage(int SizeOfBuffer);

    void AddBytes(std::uint8_t Bytes);
    void AddBytes(bool Bytes);
    void AddBytes(std::uint16_t Bytes);
    void AddBytes(std::int32_t Bytes);
    void AddBytes(float Bytes);
    // Short ASCII string: one length byte (count mod 256), then the bytes.
    void AddBytes(std::string_view Text);
    void AddBytes(const std::string& Text) { AddBytes(std::string_view(Text)); }
    void AddBytes(const char* Text) { AddBytes(std::string_view(Text)); }
    // Short UTF-8 string (chat text).
    void AddBytesRu(std::string_view Text);

    // Overwrites 4 bytes at index; Position is unchanged.
    void ChangeBytes(std::int32_t Bytes, int index);

    // Array becomes exactly the bytes written; Position back to 0.
    void EndPackage();

private:
    void Reserve(int count, const char* what) const;
    void WriteString(std::vector<std::uint8_t> encoded);
};

}  // namespace karvoth
