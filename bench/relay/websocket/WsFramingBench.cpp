// What the WebSocket door adds per message on the relay's loop: unmasking
// and checking a client's message, and wrapping a frame for a browser.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "net/wire/Frame.h"
#include "relay/SendQueue.h"
#include "relay/websocket/WsFraming.h"

namespace {

using namespace karvoth;
using relay::ws::Opcode;

// A relay frame of `size` message bytes (a game message's size on the wire).
std::vector<std::uint8_t> RelayFrame(std::size_t size) {
    std::vector<std::uint8_t> message(size, 0x42);
    message[0] = 0xCE;
    message[1] = 0x56;
    return wire::EncodeFrame(message);
}

// An open door connection: the handshake done, its answer drained.
relay::ws::WsFraming OpenFraming(const relay::ws::OriginPolicy& origins) {
    relay::ws::WsFraming f(origins);
    const std::string request =
        relay::ws::UpgradeRequest("127.0.0.1", "/", "dGhlIHNhbXBsZSBub25jZQ==");
    f.Feed({reinterpret_cast<const std::uint8_t*>(request.data()), request.size()});
    relay::SendQueue out;
    std::span<const std::uint8_t> message;
    std::string why;
    f.Next(message, out, why);
    return f;
}

// Client messages in, one relay message out each: 32 per read, as a burst.
void BM_DoorDecode(benchmark::State& state) {
    const relay::ws::OriginPolicy origins;
    relay::ws::WsFraming f = OpenFraming(origins);
    const auto frame = RelayFrame(static_cast<std::size_t>(state.range(0)));
    const std::uint8_t key[4] = {0x12, 0x34, 0x56, 0x78};
    std::vector<std::uint8_t> burst;
    for (int i = 0; i < 32; ++i) relay::ws::AppendFrame(burst, Opcode::Binary, frame, true, key);
    relay::SendQueue out;
    std::string why;
    for (auto _ : state) {
        f.Feed(burst);
        std::span<const std::uint8_t> message;
        while (f.Next(message, out, why) == relay::Framing::Status::Message) benchmark::DoNotOptimize(message.data());
        f.ReleaseIfEmpty();
    }
    state.SetItemsProcessed(state.iterations() * 32);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(burst.size()));
}
BENCHMARK(BM_DoorDecode)->Arg(76)->Arg(1306)->Arg(20000);

// A frame wrapped for a browser's queue (what each recipient of a broadcast costs).
void BM_DoorWrap(benchmark::State& state) {
    const relay::ws::OriginPolicy origins;
    relay::ws::WsFraming f = OpenFraming(origins);
    const auto frame = RelayFrame(static_cast<std::size_t>(state.range(0)));
    relay::SendQueue out;
    for (auto _ : state) {
        f.Wrap(frame, out);
        out.Drained();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DoorWrap)->Arg(76)->Arg(1306);

}  // namespace

BENCHMARK_MAIN();
