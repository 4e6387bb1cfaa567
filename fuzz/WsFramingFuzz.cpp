// The WebSocket door's parsers of outside bytes: the HTTP upgrade request,
// the frame stream, and the two together as a connection's framing. The
// frame stream is decoded twice, whole and in pieces, and both must give
// the same events.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "net/wire/Endian.h"
#include "relay/SendQueue.h"
#include "relay/websocket/WsFrame.h"
#include "relay/websocket/WsFraming.h"
#include "relay/websocket/WsHandshake.h"

using namespace karvoth::relay::ws;

namespace {

constexpr std::size_t kLimit = 20004;

// Owns a copy of the payload bytes, so the events of two runs can be compared after both decoders
// are gone. The defaulted equality covers kind, payload and close code.
struct Seen {
    Decoder::Kind kind;
    std::vector<std::uint8_t> payload;
    std::uint16_t code;
    bool operator==(const Seen&) const = default;
};

// Feeds the bytes in pieces of chunk, which must be at least 1 for the loop to advance, and drains
// the decoder after each piece. Feeding goes on after a Close or Error event, so Next has to come
// back to NeedMore then too, or the inner loop would not end. Empty input still gets one Feed.
std::vector<Seen> Decode(Decoder::Role role, std::span<const std::uint8_t> bytes, std::size_t chunk) {
    Decoder d(role, kLimit);
    std::vector<Seen> seen;
    for (std::size_t at = 0; at < bytes.size() || at == 0; at += chunk) {
        d.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        Decoder::Event e;
        while (d.Next(e) != Decoder::Kind::NeedMore) {
            if (e.payload.size() > kLimit) std::abort();
            const bool control = e.kind == Decoder::Kind::Ping || e.kind == Decoder::Kind::Pong;
            if (control && e.payload.size() > kMaxControlPayload) std::abort();
            if ((e.kind == Decoder::Kind::Close || e.kind == Decoder::Kind::Error) && !d.finished()) std::abort();
            seen.push_back({e.kind, {e.payload.begin(), e.payload.end()}, e.closeCode});
        }
        if (bytes.empty()) break;
    }
    return seen;
}

void Frames(std::uint8_t flags, std::span<const std::uint8_t> bytes) {
    const auto role = (flags & 2) ? Decoder::Role::Client : Decoder::Role::Server;
    const std::size_t chunk = 1 + (flags >> 2) * 53;
    // A chunk of size + 1 takes the whole input in one Feed and is still 1 for empty input.
    if (Decode(role, bytes, bytes.size() + 1) != Decode(role, bytes, chunk)) std::abort();
}

void Handshake(std::uint8_t flags, std::span<const std::uint8_t> bytes) {
    HeadReader reader;
    const std::size_t chunk = 1 + (flags >> 2) * 31;
    std::size_t used = 0;
    // Stops as soon as the reader leaves NeedMore, so later pieces stay unfed; Feed reports how
    // many bytes it took.
    for (std::size_t at = 0; at < bytes.size() && reader.status() == HeadReader::Status::NeedMore; at += chunk) {
        used += reader.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
    }
    if (used > bytes.size() || reader.head().size() > kMaxHandshakeBytes) std::abort();
    if (reader.status() != HeadReader::Status::Complete) return;
    std::string error;
    static const OriginPolicy kList = *OriginPolicy::FromList({"https://play.example", "null"}, error);
    for (const OriginPolicy& policy : {OriginPolicy{}, kList}) {
        const HandshakeAnswer a = AnswerUpgrade(reader.head(), policy);
        if (a.response.rfind("HTTP/1.1 ", 0) != 0) std::abort();
        if (a.accepted != (a.status == 101)) std::abort();
        // An accepted answer must also pass the client-side check, made with the key from the same
        // request head.
        if (a.accepted && !CheckUpgradeResponse(a.response, HttpHead::Parse(reader.head(), error)->Get("sec-websocket-key"), error)) {
            std::abort();
        }
    }
    // The request head is read here as if it were a response; the result is ignored because only a
    // crash or sanitizer report counts.
    CheckUpgradeResponse(reader.head(), "dGhlIHNhbXBsZSBub25jZQ==", error);
}

// A whole connection as the event loop drives it: bytes in pieces, the
// relay's frames wrapped in between. Every message handed out must be one
// relay message, and nothing may come after the framing's last words.
void Connection(std::uint8_t flags, std::span<const std::uint8_t> bytes) {
    static const OriginPolicy kDefault;
    karvoth::relay::ws::WsFraming framing(kDefault);
    karvoth::relay::SendQueue out;
    const std::size_t chunk = 1 + (flags >> 2) * 41;
    const std::uint8_t greeting[] = {0, 0, 0, 6, 0xCE, 0x56, 0x10, 0x27, 0, 0};
    framing.Wrap(greeting, out);
    bool ended = false;
    for (std::size_t at = 0; at < bytes.size() && !ended; at += chunk) {
        framing.Feed(bytes.subspan(at, std::min(chunk, bytes.size() - at)));
        std::span<const std::uint8_t> message;
        std::string why;
        for (;;) {
            const auto status = framing.Next(message, out, why);
            if (status == karvoth::relay::Framing::Status::NeedMore) break;
            if (status != karvoth::relay::Framing::Status::Message) {
                if (why.empty()) std::abort();
                ended = true;
                break;
            }
            if (message.empty() || message.size() > karvoth::wire::kMaxFrameLength) std::abort();
            // The relay answers: a frame wrapped as the session would.
            framing.Wrap(greeting, out);
        }
    }
    // The queue is not drained here, so its growth shows what one Wrap adds. WrappedSize(10), for
    // the ten greeting bytes, must match that growth in whatever state the framing is, and once
    // the connection has ended both must be 0.
    const std::size_t before = out.pending();
    framing.Wrap(greeting, out);
    if (ended && out.pending() != before) std::abort();
    if (framing.WrappedSize(10) != out.pending() - before) std::abort();
}

}  // namespace

// The low two bits of the first byte pick the target: 3 is Connection, 1 is Handshake, 0 and 2 are
// Frames with bit 1 as the role. The upper six bits set the piece size, so a first byte of 7 runs
// Connection with 1 + 1 * 41 = 42 bytes at a time.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if ((data[0] & 3) == 3) {
        Connection(data[0], rest);
    } else if (data[0] & 1) {
        Handshake(data[0], rest);
    } else {
        Frames(data[0], rest);
    }
    return 0;
}
