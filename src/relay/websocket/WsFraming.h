#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "relay/Framing.h"
#include "relay/websocket/WsFrame.h"
#include "relay/websocket/WsHandshake.h"

namespace karvoth::relay::ws {

// The relay's WebSocket door as a connection's framing: the opening
// handshake, then each binary message carries exactly one relay frame,
// byte for byte as on TCP (its 4-byte length word included), both ways.
// Client frames must be masked; a message may come in fragments but never
// holds more than one relay frame (4 + 20000 bytes). Pings are answered;
// what breaks a rule is answered with a close frame (or, during the
// handshake, an HTTP refusal) before the connection closes:
//   1002 protocol error (unmasked, reserved bits, bad fragments, ...)
//   1003 text frames (only binary is carried)
//   1007 a message that is not exactly one relay frame
//   1009 a message longer than one relay frame can be
class WsFraming final : public Framing {
public:
    static constexpr std::size_t kMaxMessage = wire::kFrameHeaderSize + wire::kMaxFrameLength;
    static constexpr std::size_t kKeepInputBuffer = 16 * 1024;

    // `origins` outlives the connection (the server owns it).
    explicit WsFraming(const OriginPolicy& origins);

    void Feed(std::span<const std::uint8_t> bytes) override;
    Status Next(std::span<const std::uint8_t>& message, SendQueue& out, std::string& why) override;
    void Wrap(std::span<const std::uint8_t> frame, SendQueue& out) override;
    std::size_t WrappedSize(std::size_t size) const override;
    void ReleaseIfEmpty() override { decoder_.ReleaseIfEmpty(kKeepInputBuffer); }

private:
    enum class State { Handshake, Open, Closed };

    Status Answer(SendQueue& out, std::string& why);
    Status CloseWith(std::uint16_t code, const std::string& reason, SendQueue& out, std::string& why);

    const OriginPolicy& origins_;
    State state_ = State::Handshake;
    HeadReader head_;
    Decoder decoder_{Decoder::Role::Server, kMaxMessage};
    // Messages the relay sent before the handshake was answered (its
    // 10000), wrapped: they go out right behind the answer.
    std::vector<std::uint8_t> held_;
    std::vector<std::uint8_t> scratch_;
};

}  // namespace karvoth::relay::ws
