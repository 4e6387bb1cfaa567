/*
 * Turns one client's byte stream into relay frames and wraps the relay's own frames for the way
 * back. Feed only stores bytes; Next does the work, answering the handshake once the request head
 * is whole and then draining the decoder until a relay frame, an end or a lack of bytes. The state
 * goes from Handshake to Open or Closed and from Open to Closed, never back, and decides what
 * Feed, Next and Wrap still do.
 */
#include "relay/websocket/WsFraming.h"

#include "net/wire/Endian.h"

namespace karvoth::relay::ws {
namespace {

std::span<const std::uint8_t> AsBytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

WsFraming::WsFraming(const OriginPolicy& origins) : origins_(origins) {}

void WsFraming::Feed(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Handshake && head_.status() == HeadReader::Status::NeedMore) {
        // `used` falls short of the chunk when the head ends inside it: of 300 bytes with a
        // 260-byte head, the last 40 go to the decoder.
        const std::size_t used = head_.Feed(bytes);
        // A client may send its first frames right behind the request.
        if (head_.status() == HeadReader::Status::Complete) decoder_.Feed(bytes.subspan(used));
        return;
    }
    if (state_ == State::Open) decoder_.Feed(bytes);
}

Framing::Status WsFraming::Answer(SendQueue& out, std::string& why) {
    // Next calls this once the head is no longer NeedMore. A head that is too large has no end to
    // parse up to, so it is refused before AnswerUpgrade sees it.
    if (head_.status() == HeadReader::Status::TooLarge) {
        out.Append(AsBytes(RefusalResponse(431, "request head over " + std::to_string(kMaxHandshakeBytes) + " bytes")));
        state_ = State::Closed;
        why = "WebSocket handshake refused (431): request head over " + std::to_string(kMaxHandshakeBytes) + " bytes";
        return Status::Refused;
    }
    const HandshakeAnswer answer = AnswerUpgrade(head_.head(), origins_);
    out.Append(AsBytes(answer.response));
    if (!answer.accepted) {
        state_ = State::Closed;
        why = "WebSocket handshake refused (" + std::to_string(answer.status) + "): " + answer.why;
        return Status::Refused;
    }
    state_ = State::Open;
    // What the relay said before the answer (its 10000) follows it.
    out.Append(held_);
    // Swapping with a temporary gives the memory back, which clear() would not. Nothing is held
    // again, as Wrap writes straight to the queue once the state is Open.
    std::vector<std::uint8_t>().swap(held_);
    head_ = HeadReader();
    // NeedMore stands for "not refused" here: Next then goes on to the decoder in the same call.
    return Status::NeedMore;
}

Framing::Status WsFraming::CloseWith(std::uint16_t code, const std::string& reason, SendQueue& out,
                                     std::string& why) {
    // The state becomes Closed behind the close frame, so a later Wrap adds nothing after it.
    scratch_.clear();
    AppendClose(scratch_, code, reason);
    out.Append(scratch_);
    state_ = State::Closed;
    why = "WebSocket: " + reason + " (close " + std::to_string(code) + ")";
    return Status::Refused;
}

Framing::Status WsFraming::Next(std::span<const std::uint8_t>& message, SendQueue& out, std::string& why) {
    if (state_ == State::Handshake) {
        if (head_.status() == HeadReader::Status::NeedMore) return Status::NeedMore;
        if (const Status s = Answer(out, why); s != Status::NeedMore) return s;
    }
    if (state_ != State::Open) return Status::NeedMore;
    Decoder::Event e;
    for (;;) {
        switch (decoder_.Next(e)) {
            case Decoder::Kind::NeedMore:
                return Status::NeedMore;
            case Decoder::Kind::Ping:
                scratch_.clear();
                // The pong copies the payload into scratch_ before the loop calls the decoder
                // again, which ends the payload's validity.
                AppendFrame(scratch_, Opcode::Pong, e.payload);
                out.Append(scratch_);
                continue;
            case Decoder::Kind::Pong:
                continue;
            case Decoder::Kind::Message: {
                // Exactly one relay frame, its length word agreeing with the
                // message's size; the relay's limits then apply as on TCP.
                const std::size_t size = e.payload.size();
                const std::int32_t n = size >= 4 ? wire::GetBigEndian32(e.payload.data()) : -1;
                // The range is tested before the cast, so a negative length cannot turn into a
                // huge unsigned one. A 104-byte message passes the last test only if its length
                // word says 100.
                if (size < 4 || n < wire::kMinFrameLength || n > wire::kMaxFrameLength ||
                    static_cast<std::size_t>(n) != size - 4) {
                    return CloseWith(CloseCode::InvalidData,
                                     "a message of " + std::to_string(size) +
                                         " bytes is not one relay frame (4-byte length, then that many bytes)",
                                     out, why);
                }
                // A view into the decoder's memory, without the length word: the caller must be
                // done with it before the next call here.
                message = e.payload.subspan(4);
                return Status::Message;
            }
            case Decoder::Kind::Close: {
                // Answered with the same code, as the protocol asks.
                const std::uint16_t code = e.closeCode == CloseCode::NoStatus ? CloseCode::Normal : e.closeCode;
                scratch_.clear();
                AppendClose(scratch_, code, "");
                out.Append(scratch_);
                state_ = State::Closed;
                // Reports the code as decoded, so a close without one reads 1005 here although the
                // answer carried 1000.
                why = "WebSocket closed by the client (" + std::to_string(e.closeCode) +
                      (e.reason.empty() ? "" : " " + e.reason) + ")";
                return Status::Ended;
            }
            case Decoder::Kind::Error:
                return CloseWith(e.closeCode, e.reason, out, why);
        }
    }
}

void WsFraming::Wrap(std::span<const std::uint8_t> frame, SendQueue& out) {
    if (state_ == State::Closed) return;  // nothing may follow a close frame
    std::uint8_t header[10];
    const std::size_t n = EncodeFrameHeader(header, Opcode::Binary, frame.size());
    if (state_ == State::Handshake) {
        // Header and frame are kept ready for the wire, so Answer can append everything held in
        // one piece.
        held_.insert(held_.end(), header, header + n);
        held_.insert(held_.end(), frame.begin(), frame.end());
        return;
    }
    out.Append({header, n});
    out.Append(frame);
}

std::size_t WsFraming::WrappedSize(std::size_t size) const {
    // Held frames are counted when the answer puts them on the queue.
    if (state_ != State::Open) return 0;
    // Matches what Wrap appends: 100 bytes count as 2 + 100 = 102, 200 bytes as 4 + 200 = 204.
    return FrameHeaderSize(size) + size;
}

}  // namespace karvoth::relay::ws
