#pragma once

// WebSocket framing (RFC 6455), written for the relay's WebSocket door.
//
// A small codec of our own rather than a library: the WebSocket stacks
// Debian offers either own the sockets and the event loop (libwebsockets)
// or keep their own queue of outgoing messages (wslay), and the relay needs
// every outgoing byte in its own per-client queue, under its budgets, sent in
// its batched writes. Framing is a few rules; they are unit-tested split at
// every byte and fuzzed (fuzz/WsFramingFuzz.cpp).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "net/wire/InputBuffer.h"

namespace karvoth::relay::ws {

enum class Opcode : std::uint8_t {
    Continuation = 0x0,
    Text = 0x1,
    Binary = 0x2,
    Close = 0x8,
    Ping = 0x9,
    Pong = 0xA,
};

// Close status codes the door sends.
namespace CloseCode {
inline constexpr std::uint16_t Normal = 1000;
inline constexpr std::uint16_t GoingAway = 1001;
inline constexpr std::uint16_t ProtocolError = 1002;
inline constexpr std::uint16_t Unsupported = 1003;  // text frames: only binary is carried
inline constexpr std::uint16_t NoStatus = 1005;     // never on the wire: a close without a code
inline constexpr std::uint16_t InvalidData = 1007;  // a message that is not one relay frame
inline constexpr std::uint16_t PolicyViolation = 1008;
inline constexpr std::uint16_t TooBig = 1009;
inline constexpr std::uint16_t InternalError = 1011;
}  // namespace CloseCode

// True for a code a peer may put in a close frame (1000-1003, 1007-1011,
// 3000-4999); 1004-1006, 1015 and the unassigned ranges are protocol errors.
bool IsValidCloseCode(std::uint16_t code);
// Whether the bytes are well-formed UTF-8 (close reasons must be).
bool IsValidUtf8(std::span<const std::uint8_t> bytes);

inline constexpr std::size_t kMaxControlPayload = 125;
inline constexpr std::size_t kMaxFrameHeader = 14;  // 2 + 8 (length) + 4 (mask)

// Appends one frame. A server's frames go out unmasked; a client passes a
// masking key and the payload is masked as it is copied. `fin` false starts
// or continues a fragmented message (for tests and the load generator).
void AppendFrame(std::vector<std::uint8_t>& out, Opcode opcode, std::span<const std::uint8_t> payload,
                 bool fin = true, const std::uint8_t* maskKey = nullptr);
// Just the header of an unmasked frame of `length` payload bytes, so a
// caller can copy the payload itself: 2, 4 or 10 bytes.
std::size_t AppendFrameHeader(std::vector<std::uint8_t>& out, Opcode opcode, std::size_t length,
                              bool fin = true);
std::size_t EncodeFrameHeader(std::uint8_t (&out)[10], Opcode opcode, std::size_t length, bool fin = true);
constexpr std::size_t FrameHeaderSize(std::size_t length) {
    return length < 126 ? 2 : length <= 0xFFFF ? 4 : 10;
}
// A close frame with a status code and a short reason (cut to fit 125 bytes).
void AppendClose(std::vector<std::uint8_t>& out, std::uint16_t code, std::string_view reason,
                 const std::uint8_t* maskKey = nullptr);

// XORs `bytes` with the 4-byte key, the key's phase starting at `phase`.
void ApplyMask(std::span<std::uint8_t> bytes, const std::uint8_t key[4], std::size_t phase = 0);

// Incremental decoder of a received byte stream into messages and control
// frames. Bytes can come in any chunking; the buffer holds at most one
// partial frame plus the last chunk, and a fragmented message is gathered
// up to maxMessage bytes. Fragments are reassembled; a control frame may
// come between them. Text messages are refused (1003): only binary is
// carried.
class Decoder {
public:
    // Server: the peer is a client, whose frames must be masked. Client: the
    // peer is a server, whose frames must not be.
    enum class Role { Server, Client };

    enum class Kind {
        NeedMore,  // nothing whole yet
        Message,   // a whole binary message in `payload`
        Ping,      // answer with a pong carrying `payload`
        Pong,
        Close,     // the peer closes: `closeCode` (NoStatus if it gave none), `reason`
        Error,     // the stream broke a rule: close with `closeCode`, `reason` says why
    };

    struct Event {
        Kind kind = Kind::NeedMore;
        std::span<const std::uint8_t> payload;  // valid until the next call on the decoder
        std::uint16_t closeCode = 0;
        std::string reason;
    };

    Decoder(Role role, std::size_t maxMessage);

    // Room to read straight into the buffer; Commit the bytes stored.
    std::span<std::uint8_t> PrepareWrite(std::size_t count) { return in_.PrepareWrite(count); }
    void Commit(std::size_t count) {
        if (!finished_) in_.Commit(count);
    }
    void Feed(std::span<const std::uint8_t> bytes) {
        if (!finished_) in_.Feed(bytes);
    }

    // The next event. After Close or Error the decoder is finished: it
    // returns NeedMore from then on and ignores further bytes.
    Kind Next(Event& event);

    bool finished() const { return finished_; }
    std::size_t buffered() const { return in_.size(); }
    // Gives the memory back when nothing is buffered and the buffers grew
    // past `keep` bytes, so idle connections stay small.
    void ReleaseIfEmpty(std::size_t keep);

private:
    Kind Fail(Event& event, std::uint16_t code, std::string reason);

    Role role_;
    std::size_t maxMessage_;
    wire::InputBuffer in_;
    // A fragmented message in progress: its fragments so far, unmasked.
    std::vector<std::uint8_t> message_;
    bool inMessage_ = false;
    bool finished_ = false;
};

}  // namespace karvoth::relay::ws
