// Frames and relay requests as the relay server parses them.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "net/wire/Frame.h"
#include "relay/RelayRequest.h"

using namespace karvoth;

namespace {

void ParseOne(std::span<const std::uint8_t> message) {
    try {
        relay::Request r = relay::ParseRequest(message);
        if (auto* g = std::get_if<relay::GameMessageRequest>(&r)) {
            // The payload view must lie inside the message.
            if (g->payload.data() < message.data() ||
                g->payload.data() + g->payload.size() > message.data() + message.size()) {
                std::abort();
            }
        }
    } catch (const WireError&) {
        // Malformed: the server closes that connection.
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    if (data[0] & 1) {
        // One message without framing, to reach every field parser quickly.
        ParseOne(rest);
        return 0;
    }
    // A byte stream, fed in pieces whose sizes come from the first byte.
    wire::FrameDecoder decoder;
    const std::size_t chunk = 1 + (data[0] >> 1) * 97;
    for (std::size_t at = 0; at < rest.size(); at += chunk) {
        decoder.Feed(rest.subspan(at, std::min(chunk, rest.size() - at)));
        std::span<const std::uint8_t> frame;
        for (;;) {
            const auto status = decoder.Next(frame);
            if (status == wire::FrameDecoder::Status::NeedMore) break;
            if (status == wire::FrameDecoder::Status::BadLength) return 0;
            if (frame.size() < 1 || frame.size() > 20000) std::abort();
            ParseOne(frame);
        }
    }
    return 0;
}
