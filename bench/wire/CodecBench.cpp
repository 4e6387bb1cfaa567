// Microbenchmarks of the wire codecs on the paths the game and the relay
// use every frame: hero-state payloads, relay messages, forwarding, framing.
#include <benchmark/benchmark.h>

#include <random>

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"
#include "net/wire/RelayTags.h"

namespace {

using namespace karvoth;
using Bytes = std::vector<std::uint8_t>;

// A hero state of about 70 bytes: ids, position, rotation, flags, a name.
void WriteHeroState(NetWritePackage& w) {
    w.StartPackage(70);
    w.AddBytes(std::int32_t{12});
    for (int i = 0; i < 10; ++i) w.AddBytes(1.25f * static_cast<float>(i));
    w.AddBytes(true);
    w.AddBytes(false);
    w.AddBytes(std::uint8_t{3});
    w.AddBytes(std::uint16_t{77});
    w.AddBytes("Player12");
}

void BM_WriteHeroState(benchmark::State& state) {
    NetWritePackage w;
    for (auto _ : state) {
        WriteHeroState(w);
        w.EndPackage();
        benchmark::DoNotOptimize(w.Array.data());
    }
}
BENCHMARK(BM_WriteHeroState);

void BM_ReadHeroState(benchmark::State& state) {
    NetWritePackage w;
    WriteHeroState(w);
    w.EndPackage();
    NetReadPackage r;
    for (auto _ : state) {
        r.StartRead(w.Array);
        std::int32_t id = r.ReadInt();
        float sum = 0;
        for (int i = 0; i < 10; ++i) sum += r.ReadFloat();
        bool a = r.ReadBool(), b = r.ReadBool();
        std::uint8_t c = r.ReadByte();
        std::uint16_t d = r.ReadUShort();
        std::string name = r.ReadString();
        benchmark::DoNotOptimize(id + sum + a + b + c + d + name.size());
    }
}
BENCHMARK(BM_ReadHeroState);

// Client side: a game message as the relay client builds it (20000-byte
// construction buffer, as the game does), framed for the socket.
void BM_BuildGameMessage(benchmark::State& state) {
    const Bytes payload(static_cast<std::size_t>(state.range(0)), 0x5A);
    for (auto _ : state) {
        Message m(RelayTag::GameMessage, 20000);
        m.Write(std::uint16_t{4});
        m.Write(RelayTag::AllOthers);
        m.Write(std::int32_t{2});
        m.Write(payload);
        m.EndWriting();
        Bytes frame = wire::EncodeFrame(m.Bytes);
        benchmark::DoNotOptimize(frame.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_BuildGameMessage)->Arg(70)->Arg(1300)->Arg(19000);

void BM_ParseGameMessage(benchmark::State& state) {
    Message out(RelayTag::GameMessage, 20000);
    out.Write(std::int32_t{2});
    out.Write(Bytes(static_cast<std::size_t>(state.range(0)), 0x5A));
    out.Write(std::int32_t{17});
    out.EndWriting();
    for (auto _ : state) {
        Message in(out.Bytes);
        std::int32_t c = in.ReadInt();
        Bytes payload = in.ReadBytes();
        std::int32_t sender = in.ReadInt();
        benchmark::DoNotOptimize(c + sender + payload.size());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ParseGameMessage)->Arg(70)->Arg(1300)->Arg(19000);

// Relay side: parse a 10006 request in place and build the forwarded frame
// into a reused buffer, as the server does for each message.
void BM_RelayForward(benchmark::State& state) {
    Message req(RelayTag::GameMessage, 20000);
    req.Write(std::uint16_t{4});
    req.Write(RelayTag::AllOthers);
    req.Write(std::int32_t{2});
    req.Write(Bytes(static_cast<std::size_t>(state.range(0)), 0x5A));
    req.EndWriting();
    Bytes out;
    out.reserve(20004);
    for (auto _ : state) {
        wire::MessageReader r(req.Bytes);
        const std::uint16_t room = r.ReadUshort();
        const std::int32_t target = r.ReadInt();
        const std::int32_t caseNumber = r.ReadInt();
        const auto payload = r.ReadBytesView();
        out.clear();
        wire::FrameBuilder b(out, RelayTag::GameMessage);
        b.Write(caseNumber).Write(payload).Write(std::int32_t{17});
        b.Finish();
        benchmark::DoNotOptimize(out.data() + room + target);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RelayForward)->Arg(70)->Arg(1300)->Arg(19000);

// Splitting a received stream of mixed game traffic, fed in 16 KiB reads.
void BM_FrameDecoderStream(benchmark::State& state) {
    std::mt19937 rng(7);
    Bytes stream;
    int frames = 0;
    while (stream.size() < 1 << 20) {
        const std::size_t n = rng() % 4 == 0 ? 100 + rng() % 1200 : 80;
        wire::AppendFrame(stream, Bytes(n, 1));
        ++frames;
    }
    for (auto _ : state) {
        wire::FrameDecoder d;
        int got = 0;
        for (std::size_t at = 0; at < stream.size(); at += 16384) {
            const std::size_t n = std::min<std::size_t>(16384, stream.size() - at);
            d.Feed({stream.data() + at, n});
            std::span<const std::uint8_t> f;
            while (d.Next(f) == wire::FrameDecoder::Status::Frame) ++got;
        }
        if (got != frames) state.SkipWithError("lost frames");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(stream.size()));
    state.SetItemsProcessed(state.iterations() * frames);
}
BENCHMARK(BM_FrameDecoderStream);

}  // namespace

BENCHMARK_MAIN();
