#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "net/wire/Frame.h"
#include "relay/SendQueue.h"

namespace karvoth::relay {

// How one connection carries relay frames over its byte stream. The event
// loop reads bytes into it and takes whole relay messages out; the session
// writes relay frames (4-byte length word included) and the framing puts
// them on the connection's queue in its own wrapping. Plain TCP carries the
// frames as they are (LengthFraming); another door (WebSocket, say) has a
// handshake first and wraps each frame in a message of its own: it holds
// what Wrap gives it during the handshake (the relay's 10000 comes first)
// and puts it out after its answer. The queue limits count wrapped bytes.
class Framing {
public:
    virtual ~Framing() = default;

    // Refused: the stream broke a rule and the framing has put its last
    // words on `out` (a close frame, an HTTP refusal); Ended: the peer said
    // goodbye in the framing's own terms and the answer is on `out`. Either
    // way the loop reads no more, sends what is queued, then closes (with
    // `why`; Refused counts as bad input).
    enum class Status { NeedMore, Message, Bad, Refused, Ended };

    virtual void Feed(std::span<const std::uint8_t> bytes) = 0;
    // Message: `message` is one whole relay message (without its length
    // word), valid until the next call. Bad: the stream is unusable and the
    // connection is closed; `why` says why. A framing may put bytes of its
    // own on `out` (a handshake answer, a pong); the loop sends them.
    virtual Status Next(std::span<const std::uint8_t>& message, SendQueue& out,
                        std::string& why) = 0;
    // Puts one relay frame on the queue.
    virtual void Wrap(std::span<const std::uint8_t> frame, SendQueue& out) = 0;
    // The bytes Wrap puts on the queue for a frame of `size` bytes.
    virtual std::size_t WrappedSize(std::size_t size) const = 0;
    // Idle connections stay small: called after each read is handled.
    virtual void ReleaseIfEmpty() = 0;
};

// Makes the framing of a connection accepted on a listener.
using FramingFactory = std::function<std::unique_ptr<Framing>()>;

// Plain TCP: the stream is the frames, nothing around them.
class LengthFraming final : public Framing {
public:
    static constexpr std::size_t kKeepInputBuffer = 16 * 1024;

    void Feed(std::span<const std::uint8_t> bytes) override { in_.Feed(bytes); }
    Status Next(std::span<const std::uint8_t>& message, SendQueue&, std::string& why) override {
        switch (in_.Next(message)) {
            case wire::FrameDecoder::Status::NeedMore:
                return Status::NeedMore;
            case wire::FrameDecoder::Status::Frame:
                return Status::Message;
            case wire::FrameDecoder::Status::BadLength:
                break;
        }
        why = "bad frame length " + std::to_string(in_.badLength());
        return Status::Bad;
    }
    void Wrap(std::span<const std::uint8_t> frame, SendQueue& out) override { out.Append(frame); }
    std::size_t WrappedSize(std::size_t size) const override { return size; }
    void ReleaseIfEmpty() override { in_.ReleaseIfEmpty(kKeepInputBuffer); }

    static std::unique_ptr<Framing> Make() { return std::make_unique<LengthFraming>(); }

private:
    wire::FrameDecoder in_;
};

}  // namespace karvoth::relay
