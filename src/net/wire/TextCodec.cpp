/*
 * Converts text between UTF-8 and the wire's ASCII, and cleans received UTF-8. EncodeAscii and
 * DecodeUtf8 walk their input by sequence: Utf8SequenceLength accepts a well-formed one, and when
 * it returns 0 MalformedPrefixLength says how many bytes one replacement covers. DecodeAscii needs
 * neither, since it maps byte by byte. No function here throws on bad text or keeps state between
 * calls.
 */
#include "net/wire/TextCodec.h"

namespace karvoth::wire {
namespace {

// Length of the well-formed UTF-8 sequence starting at s[i], or 0 when the
// bytes there are not one (overlong forms, surrogates and values past
// U+10FFFF included).
std::size_t Utf8SequenceLength(const std::uint8_t* s, std::size_t n, std::size_t i) {
    // The caller guarantees i < n, as this byte is read without a check. Later bytes go through
    // cont, which tests the bound first, so a sequence cut off by the end of input yields 0.
    const std::uint8_t b0 = s[i];
    if (b0 < 0x80) return 1;
    auto cont = [&](std::size_t k) { return i + k < n && (s[i + k] & 0xC0) == 0x80; };
    if (b0 >= 0xC2 && b0 <= 0xDF) return cont(1) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        if (!cont(1) || !cont(2)) return 0;
        const std::uint8_t b1 = s[i + 1];
        if (b0 == 0xE0 && b1 < 0xA0) return 0;  // overlong
        if (b0 == 0xED && b1 > 0x9F) return 0;  // surrogate
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3)) return 0;
        const std::uint8_t b1 = s[i + 1];
        if (b0 == 0xF0 && b1 < 0x90) return 0;  // overlong
        if (b0 == 0xF4 && b1 > 0x8F) return 0;  // past U+10FFFF
        return 4;
    }
    return 0;
}

// Bytes of the maximal prefix of an ill-formed sequence, replaced by one
// U+FFFD (at least 1).
std::size_t MalformedPrefixLength(const std::uint8_t* s, std::size_t n, std::size_t i) {
    const std::uint8_t b0 = s[i];
    std::size_t need = 0;
    // lo and hi narrow only the first continuation byte. For ED A0 80, A0 is above 9F, so the
    // prefix is 1 byte; A0 and 80 then count singly, giving three replacements. E2 82 41 gives a
    // prefix of 2 and leaves 41 to be read as 'A'.
    std::uint8_t lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        if (b0 == 0xE0) lo = 0xA0;
        if (b0 == 0xED) hi = 0x9F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        if (b0 == 0xF0) lo = 0x90;
        if (b0 == 0xF4) hi = 0x8F;
    } else {
        return 1;
    }
    std::size_t len = 1;
    for (std::size_t k = 0; k < need && i + len < n; ++k) {
        const std::uint8_t b = s[i + len];
        if (k == 0 ? (b < lo || b > hi) : (b & 0xC0) != 0x80) break;
        ++len;
    }
    return len;
}

}  // namespace

std::vector<std::uint8_t> EncodeAscii(std::string_view utf8) {
    std::vector<std::uint8_t> out;
    out.reserve(utf8.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(utf8.data());
    const std::size_t n = utf8.size();
    for (std::size_t i = 0; i < n;) {
        if (s[i] < 0x80) {
            out.push_back(s[i]);
            ++i;
            continue;
        }
        std::size_t len = Utf8SequenceLength(s, n, i);
        // The length is at least 1 here, so the loop advances even on bad input.
        if (len == 0) len = MalformedPrefixLength(s, n, i);
        out.push_back('?');
        i += len;
    }
    return out;
}

std::string DecodeAscii(std::span<const std::uint8_t> bytes) {
    std::string out(bytes.size(), '?');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] < 0x80) out[i] = static_cast<char>(bytes[i]);
    }
    return out;
}

std::string DecodeUtf8(std::span<const std::uint8_t> bytes) {
    std::string out;
    // Only a first estimate: one bad byte grows to the three bytes of U+FFFD.
    out.reserve(bytes.size());
    const std::uint8_t* s = bytes.data();
    const std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n;) {
        const std::size_t len = Utf8SequenceLength(s, n, i);
        if (len > 0) {
            out.append(reinterpret_cast<const char*>(s + i), len);
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += MalformedPrefixLength(s, n, i);
        }
    }
    return out;
}

}  // namespace karvoth::wire
