/*
 * Encodes and decodes WebSocket frames in memory, without doing any I/O. The append functions
 * build a header, an optional mask key and the payload at the end of a caller's buffer. The
 * decoder works on bytes gathered in its input buffer: Next parses from the front, removes a frame
 * once the whole of it is there, and returns a message, a control frame, an error or a request for
 * more bytes. Fragments are joined in a separate buffer, so control frames may arrive between
 * them. After a close frame or an error the decoder is finished and yields no more events.
 */
#include "relay/websocket/WsFrame.h"

#include <algorithm>
#include <cstring>

namespace karvoth::relay::ws {
namespace {

std::uint16_t GetBe16(const std::uint8_t* p) { return static_cast<std::uint16_t>((p[0] << 8) | p[1]); }

std::uint64_t GetBe64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | p[i];
    return v;
}

bool IsKnownOpcode(std::uint8_t op) {
    switch (static_cast<Opcode>(op)) {
        case Opcode::Continuation:
        case Opcode::Text:
        case Opcode::Binary:
        case Opcode::Close:
        case Opcode::Ping:
        case Opcode::Pong: return true;
    }
    return false;
}

}  // namespace

// Leaves out 1004 to 1006 and 1015, which may not appear in a close frame; 1005, for one, stands
// for a frame that carried no code.
bool IsValidCloseCode(std::uint16_t code) {
    // 1012-1014 were registered after the RFC (restart, try again later,
    // bad gateway); browsers send them.
    return (code >= 1000 && code <= 1003) || (code >= 1007 && code <= 1014) ||
           (code >= 3000 && code <= 4999);
}

// The lead byte gives the number of continuation bytes (n), the first bits of the code point and
// the smallest value that needs this length. E2 82 AC has n = 2 and starts from 2, then becomes
// 0x82 and 0x20AC, which is at least 0x800 and so accepted. C0 80 decodes to 0, below its minimum
// of 0x80, and is refused.
bool IsValidUtf8(std::span<const std::uint8_t> s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const std::uint8_t c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t n = 0;
        std::uint32_t cp = 0;
        std::uint32_t min = 0;
        if ((c & 0xE0) == 0xC0) {
            n = 1, cp = c & 0x1F, min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2, cp = c & 0x0F, min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3, cp = c & 0x07, min = 0x10000;
        } else {
            return false;
        }
        // The sequence takes n + 1 bytes, so a text that ends in the middle of a character is
        // refused before reading past its end.
        if (s.size() - i <= n) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

// XORs in place, so a second pass with the same key and phase restores the bytes. The phase is the
// offset of the first byte within the masked data: with phase 1 the keys used are key[1], key[2],
// key[3], key[0] and so on.
void ApplyMask(std::span<std::uint8_t> bytes, const std::uint8_t key[4], std::size_t phase) {
    std::uint8_t k8[8];
    for (std::size_t i = 0; i < 8; ++i) k8[i] = key[(phase + i) & 3];
    std::uint64_t k64;
    std::memcpy(&k64, k8, sizeof k64);
    std::uint8_t* p = bytes.data();
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    // Eight bytes at a time: the key repeats every four, so the phase holds.
    for (; i + 8 <= n; i += 8) {
        std::uint64_t v;
        // memcpy allows any alignment, and as key and data are loaded alike, the result does not
        // depend on byte order.
        std::memcpy(&v, p + i, sizeof v);
        v ^= k64;
        std::memcpy(p + i, &v, sizeof v);
    }
    for (; i < n; ++i) p[i] ^= key[(phase + i) & 3];
}

std::size_t AppendFrameHeader(std::vector<std::uint8_t>& out, Opcode opcode, std::size_t length, bool fin) {
    std::uint8_t h[10];
    const std::size_t n = EncodeFrameHeader(h, opcode, length, fin);
    out.insert(out.end(), h, h + n);
    return n;
}

// Picks the shortest length form, as the protocol demands: 125 fits in the second byte, 126
// already takes the 16-bit form, and 300 is written as 126, 0x01, 0x2C. The mask bit stays clear;
// AppendFrame sets it when there is a key.
std::size_t EncodeFrameHeader(std::uint8_t (&h)[10], Opcode opcode, std::size_t length, bool fin) {
    std::size_t n = 2;
    h[0] = static_cast<std::uint8_t>((fin ? 0x80 : 0x00) | static_cast<std::uint8_t>(opcode));
    if (length < 126) {
        h[1] = static_cast<std::uint8_t>(length);
    } else if (length <= 0xFFFF) {
        h[1] = 126;
        h[2] = static_cast<std::uint8_t>(length >> 8);
        h[3] = static_cast<std::uint8_t>(length);
        n = 4;
    } else {
        h[1] = 127;
        for (int i = 0; i < 8; ++i) h[2 + i] = static_cast<std::uint8_t>(static_cast<std::uint64_t>(length) >> (56 - 8 * i));
        n = 10;
    }
    return n;
}

void AppendFrame(std::vector<std::uint8_t>& out, Opcode opcode, std::span<const std::uint8_t> payload, bool fin,
                 const std::uint8_t* maskKey) {
    // Kept as an index, since the inserts may move the buffer. For the same reason payload must
    // not point into out.
    const std::size_t head = out.size();
    AppendFrameHeader(out, opcode, payload.size(), fin);
    if (maskKey) {
        out[head + 1] |= 0x80;
        out.insert(out.end(), maskKey, maskKey + 4);
    }
    const std::size_t at = out.size();
    out.insert(out.end(), payload.begin(), payload.end());
    if (maskKey) ApplyMask(std::span(out).subspan(at), maskKey);
}

void AppendClose(std::vector<std::uint8_t>& out, std::uint16_t code, std::string_view reason,
                 const std::uint8_t* maskKey) {
    std::uint8_t body[kMaxControlPayload];
    body[0] = static_cast<std::uint8_t>(code >> 8);
    body[1] = static_cast<std::uint8_t>(code);
    // Two bytes of the control payload go to the code, which leaves 123 for the reason. If a
    // two-byte character starts at index 122 of a longer reason, byte 123 is a continuation byte
    // and the cut moves back to 122.
    std::size_t n = std::min(reason.size(), kMaxControlPayload - 2);
    // Cut on a character boundary so the reason stays UTF-8.
    while (n > 0 && n < reason.size() && (static_cast<std::uint8_t>(reason[n]) & 0xC0) == 0x80) --n;
    std::memcpy(body + 2, reason.data(), n);
    AppendFrame(out, Opcode::Close, std::span<const std::uint8_t>(body, n + 2), true, maskKey);
}

Decoder::Decoder(Role role, std::size_t maxMessage) : role_(role), maxMessage_(maxMessage) {}

// Call this once the last event's payload is no longer needed, as it may point into message_. A
// message still being joined keeps its buffer; the swap is what gives the memory back, since
// clearing a vector keeps its capacity.
void Decoder::ReleaseIfEmpty(std::size_t keep) {
    if (in_.size() != 0) return;
    in_.ReleaseIfEmpty(keep);
    if (!inMessage_ && message_.capacity() > keep) std::vector<std::uint8_t>().swap(message_);
}

// Drops the remaining input and ends the decoder, so an error is reported once and later calls to
// Next return NeedMore.
Decoder::Kind Decoder::Fail(Event& event, std::uint16_t code, std::string reason) {
    finished_ = true;
    in_.Clear();
    event.kind = Kind::Error;
    event.payload = {};
    event.closeCode = code;
    event.reason = std::move(reason);
    return Kind::Error;
}

Decoder::Kind Decoder::Next(Event& event) {
    event = Event{};
    while (!finished_) {
        const std::size_t avail = in_.size();
        if (avail < 2) return Kind::NeedMore;
        std::uint8_t* p = in_.data();
        const bool fin = (p[0] & 0x80) != 0;
        const std::uint8_t op = p[0] & 0x0F;
        const bool masked = (p[1] & 0x80) != 0;
        const std::size_t len7 = p[1] & 0x7F;
        const bool control = (op & 0x08) != 0;

        // What the first two bytes show is checked before anything is
        // buffered, so a bad stream fails at once.
        if (p[0] & 0x70) return Fail(event, CloseCode::ProtocolError, "reserved bits set (no extension was agreed)");
        if (!IsKnownOpcode(op)) return Fail(event, CloseCode::ProtocolError, "unknown opcode " + std::to_string(op));
        if (control && !fin) return Fail(event, CloseCode::ProtocolError, "fragmented control frame");
        // Also refuses the markers 126 and 127, so a control frame never reaches the extended
        // lengths below.
        if (control && len7 > kMaxControlPayload) {
            return Fail(event, CloseCode::ProtocolError, "control frame longer than 125 bytes");
        }
        if (role_ == Role::Server && !masked) return Fail(event, CloseCode::ProtocolError, "unmasked client frame");
        if (role_ == Role::Client && masked) return Fail(event, CloseCode::ProtocolError, "masked server frame");
        if (static_cast<Opcode>(op) == Opcode::Text) {
            return Fail(event, CloseCode::Unsupported, "text frames are not accepted; send binary frames");
        }
        if (static_cast<Opcode>(op) == Opcode::Continuation && !inMessage_) {
            return Fail(event, CloseCode::ProtocolError, "continuation frame outside a fragmented message");
        }
        if (static_cast<Opcode>(op) == Opcode::Binary && inMessage_) {
            return Fail(event, CloseCode::ProtocolError, "new message inside a fragmented one");
        }

        std::size_t header = 2;
        std::uint64_t length = len7;
        if (len7 == 126) {
            if (avail < 4) return Kind::NeedMore;
            length = GetBe16(p + 2);
            header = 4;
            if (length < 126) return Fail(event, CloseCode::ProtocolError, "frame length not in its shortest form");
        } else if (len7 == 127) {
            if (avail < 10) return Kind::NeedMore;
            length = GetBe64(p + 2);
            header = 10;
            // With this bit ruled out, adding the header size or the bytes already joined cannot
            // wrap around.
            if (length >> 63) return Fail(event, CloseCode::ProtocolError, "frame length with its top bit set");
            if (length <= 0xFFFF) return Fail(event, CloseCode::ProtocolError, "frame length not in its shortest form");
        }
        // Control frames do not count towards the message limit. For data the announced length is
        // enough to refuse it before the payload arrives: with a limit of 1000 and 600 bytes
        // joined, a frame of 500 fails at 1100.
        if (!control) {
            const std::uint64_t sofar = inMessage_ ? message_.size() : 0;
            if (length > maxMessage_ || sofar + length > maxMessage_) {
                return Fail(event, CloseCode::TooBig,
                            "message of at least " + std::to_string(sofar + length) + " bytes passes the limit of " +
                                std::to_string(maxMessage_));
            }
        }
        if (masked) header += 4;
        // Nothing has been consumed or unmasked yet, so the next call can parse the same header
        // again from its first byte.
        if (avail < header + length) return Kind::NeedMore;

        const std::span<std::uint8_t> payload(p + header, static_cast<std::size_t>(length));
        // The key is the last four bytes of the header.
        if (masked) ApplyMask(payload, p + header - 4);
        // payload is still read after this, so Consume must leave those bytes where they are.
        in_.Consume(header + static_cast<std::size_t>(length));

        switch (static_cast<Opcode>(op)) {
            case Opcode::Ping:
                event.kind = Kind::Ping;
                event.payload = payload;
                return event.kind;
            case Opcode::Pong:
                event.kind = Kind::Pong;
                event.payload = payload;
                return event.kind;
            case Opcode::Close: {
                if (payload.size() == 1) return Fail(event, CloseCode::ProtocolError, "close frame with a one-byte body");
                std::uint16_t code = CloseCode::NoStatus;
                if (payload.size() >= 2) {
                    code = GetBe16(payload.data());
                    if (!IsValidCloseCode(code)) {
                        return Fail(event, CloseCode::ProtocolError, "close code " + std::to_string(code) + " is not allowed");
                    }
                    if (!IsValidUtf8(payload.subspan(2))) {
                        return Fail(event, CloseCode::InvalidData, "close reason is not UTF-8");
                    }
                }
                finished_ = true;
                event.kind = Kind::Close;
                event.closeCode = code;
                // The reason is copied out before Clear drops the input it comes from.
                if (payload.size() > 2) event.reason.assign(payload.begin() + 2, payload.end());
                in_.Clear();
                return event.kind;
            }
            case Opcode::Binary:
                // An unfragmented message is handed out straight from the input buffer, without a
                // copy.
                if (fin) {
                    event.kind = Kind::Message;
                    event.payload = payload;
                    return event.kind;
                }
                inMessage_ = true;
                message_.assign(payload.begin(), payload.end());
                continue;
            case Opcode::Continuation:
                message_.insert(message_.end(), payload.begin(), payload.end());
                if (!fin) continue;
                inMessage_ = false;
                event.kind = Kind::Message;
                // This view holds until the next fragmented message starts or ReleaseIfEmpty frees
                // the buffer.
                event.payload = message_;
                return event.kind;
            case Opcode::Text: break;  // refused above
        }
    }
    return Kind::NeedMore;
}

}  // namespace karvoth::relay::ws
