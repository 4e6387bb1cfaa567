#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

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
    // The bytes given to Feed are about to be reused (the next read): keep
    // what is left of them. A framing that copies in Feed has nothing to do.
    virtual void Keep() {}
    // Memory held for input not yet handed out (what the queue budget
    // counts of it): 0 when nothing waits.
    virtual std::size_t held() const { return 0; }
    // Puts one relay frame on the queue.
    virtual void Wrap(std::span<const std::uint8_t> frame, SendQueue& out) = 0;
    // The bytes Wrap puts on the queue for a frame of `size` bytes.
    virtual std::size_t WrappedSize(std::size_t size) const = 0;
    // Idle connections stay small: called after each read is handled.
    virtual void ReleaseIfEmpty() = 0;
};

// Makes the framing of a connection accepted on a listener.
using FramingFactory = std::function<std::unique_ptr<Framing>()>;

// Plain TCP: the stream is the frames, nothing around them. Whole frames
// are handed out straight from the bytes read, without a copy; only what a
// read cut off (the start of a frame) is kept, so a connection holds at most
// one partial frame between reads.
class LengthFraming final : public Framing {
public:
    static constexpr std::size_t kKeepInputBuffer = 16 * 1024;

    void Feed(std::span<const std::uint8_t> bytes) override;
    Status Next(std::span<const std::uint8_t>& message, SendQueue&, std::string& why) override;
    void Keep() override;
    std::size_t held() const override {
        return ownedBegin_ < owned_.size() ? owned_.capacity() : 0;
    }
    void Wrap(std::span<const std::uint8_t> frame, SendQueue& out) override { out.Append(frame); }
    std::size_t WrappedSize(std::size_t size) const override { return size; }
    void ReleaseIfEmpty() override;

    static std::unique_ptr<Framing> Make() { return std::make_unique<LengthFraming>(); }
    // Bytes held between reads (for tests).
    std::size_t buffered() const { return owned_.size() - ownedBegin_ + outside_.size(); }

private:
    Status Bad(std::int32_t length, std::string& why);

    std::span<const std::uint8_t> outside_;  // fed and not yet handed out; the caller's memory
    std::vector<std::uint8_t> owned_;        // kept bytes: a partial frame, or the rest of a read
    std::size_t ownedBegin_ = 0;
    bool handedOwned_ = false;  // the last message pointed into owned_
    std::int32_t badLength_ = 0;
    bool failed_ = false;
};

}  // namespace karvoth::relay
