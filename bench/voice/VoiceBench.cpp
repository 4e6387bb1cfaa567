// Voice chat costs, in one run:
//  - coding one 20 ms frame of speech (encode, decode, conceal a lost one);
//    the CPU column over 20 ms is the share of a core one voice takes;
//  - the relay's load with rooms of four players playing (hero states ten
//    times a second each, the host's world forty times) when nobody talks,
//    and when all four talk (a voice frame each 50 times a second).
// The relay runs in this process on its own threads; everything is on
// loopback. Run it pinned to the cores kept quiet for measurements:
//     flock /work/coord/bench.lock taskset -c 11-14 build/release/bench/karvoth_bench_voice
// The relay's threads then share cores 11-13 and the players' generator
// (this thread) has core 14 to itself, when those are the cores given.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/audio/VoiceCodec.h"
#include "protocol/GameMessages.h"
#include "relay/RelayServer.h"
#include "tests/support/RelayTestClient.h"

using namespace karvoth;

namespace {

constexpr int kFrame = VoiceEncoder::kFrameSamples;

std::vector<int16_t> Speech(int frames) {
    std::vector<int16_t> out(size_t(frames) * kFrame);
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = double(i) / 48000.0;
        double v = 0;
        for (int h = 1; 140.0 * h < 4000.0; ++h) v += std::sin(2 * M_PI * 140.0 * h * t) / h;
        out[i] = int16_t(std::lround(3000.0 * v * (0.55 + 0.45 * std::sin(2 * M_PI * 4.0 * t))));
    }
    return out;
}


void BM_VoiceEncodeFrame(benchmark::State& state) {
    auto enc = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, nullptr);
    const auto pcm = Speech(50);
    uint8_t out[VoiceEncoder::kMaxPacket];
    size_t f = 0, bytes = 0;
    for (auto _ : state) {
        const int n = enc->Encode({pcm.data() + (f++ % 50) * kFrame, size_t(kFrame)}, out);
        bytes += size_t(n);
        benchmark::DoNotOptimize(out);
    }
    state.counters["kbit/s"] = double(bytes) * 8.0 / 1000.0 / (double(state.iterations()) * 0.02);
}
BENCHMARK(BM_VoiceEncodeFrame);

std::vector<std::vector<uint8_t>> Packets() {
    auto enc = VoiceEncoder::Create(VoiceEncoder::kDefaultBitrate, nullptr);
    const auto pcm = Speech(50);
    std::vector<std::vector<uint8_t>> packets;
    for (int f = 0; f < 50; ++f) {
        uint8_t out[VoiceEncoder::kMaxPacket];
        const int n = enc->Encode({pcm.data() + size_t(f) * kFrame, size_t(kFrame)}, out);
        packets.emplace_back(out, out + n);
    }
    return packets;
}

void BM_VoiceDecodeFrame(benchmark::State& state) {
    const auto packets = Packets();
    auto dec = VoiceDecoder::Create(nullptr);
    int16_t out[kFrame];
    size_t f = 0;
    for (auto _ : state) {
        dec->Decode(packets[f++ % packets.size()], out);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VoiceDecodeFrame);

void BM_VoiceConcealFrame(benchmark::State& state) {
    const auto packets = Packets();
    auto dec = VoiceDecoder::Create(nullptr);
    int16_t out[kFrame];
    size_t f = 0;
    for (auto _ : state) {
        // Every other frame lost, rebuilt from the packet after it.
        if (f % 2) dec->Conceal(packets[f % packets.size()], out);
        else dec->Decode(packets[f % packets.size()], out);
        ++f;
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_VoiceConcealFrame);

double ThreadCpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec * 1e-9;
}
double ProcessCpu() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// The cores this process may use, the last one kept for this thread.
std::vector<int> Cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof set, &set);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) cores.push_back(c);
    return cores;
}
void Pin(const std::vector<int>& cores) {
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cores) CPU_SET(c, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Args: rooms, talkers per room (0 or 4).
void BM_RelayRooms(benchmark::State& state) {
    const int rooms = int(state.range(0));
    const int talkers = int(state.range(1));
    const std::vector<int> all = Cores();
    // The relay's threads take every core but the last; this thread the last.
    if (all.size() > 1) Pin({all.begin(), all.end() - 1});
    relay::RelayConfig config;
    config.port = 0;
    config.statsInterval = std::chrono::milliseconds(0);
    config.logLevel = relay::LogLevel::Error;
    relay::RelayServer server(config);
    server.Start();
    if (all.size() > 1) Pin({all.back()});

    std::vector<std::unique_ptr<testing::TestClient>> players;
    for (int r = 0; r < rooms; ++r)
        for (int p = 0; p < 4; ++p) {
            auto c = std::make_unique<testing::TestClient>(server.port());
            c->Identify();
            const std::string name = "room" + std::to_string(r);
            if (p == 0) c->Create(name); else c->Join(name);
            fcntl(c->fd(), F_SETFL, fcntl(c->fd(), F_GETFL) | O_NONBLOCK);
            players.push_back(std::move(c));
        }
    const std::vector<uint8_t> hero(70, 1), world(300, 2);
    std::vector<uint8_t> voice = protocol::Encode(protocol::VoiceFrame{1, 0, std::vector<uint8_t>(60, 3)});
    std::vector<uint8_t> sink(1 << 16);
    auto drain = [&] {
        for (auto& c : players)
            while (::recv(c->fd(), sink.data(), sink.size(), 0) > 0) {
            }
    };
    // One second of play: 50 ticks of 20 ms.
    auto second = [&] {
        const auto start = std::chrono::steady_clock::now();
        for (int tick = 0; tick < 50; ++tick) {
            for (size_t i = 0; i < players.size(); ++i) {
                auto& c = *players[i];
                const bool host = i % 4 == 0;
                if (tick % 5 == int(i % 5)) c.SendGame(65000, 2, hero);
                if (host && tick % 5 < 2) c.SendGame(65000, 3, world);  // 20 of the 40 a second
                if (host && tick % 5 >= 3) c.SendGame(65000, 6, world);  // and the other 20
                if (int(i % 4) < talkers) c.SendGame(65000, 20, voice);
            }
            drain();
            std::this_thread::sleep_until(start + std::chrono::milliseconds(20 * (tick + 1)));
            drain();
        }
    };
    second();  // warm-up
    const relay::RelayStats before = server.stats();
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double p0 = ProcessCpu(), t0 = ThreadCpu();
        const auto w0 = std::chrono::steady_clock::now();
        second();
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - w0).count();
        cpu += (ProcessCpu() - p0) - (ThreadCpu() - t0);
        state.SetIterationTime(1.0);
    }
    const relay::RelayStats after = server.stats();
    state.counters["players"] = double(players.size());
    state.counters["relay_cpu_%"] = 100.0 * cpu / wall;
    state.counters["msgs_in/s"] = double(after.messagesIn - before.messagesIn) / wall;
    state.counters["msgs_out/s"] = double(after.messagesOut - before.messagesOut) / wall;
    state.counters["MB_out/s"] = double(after.bytesOut - before.bytesOut) / wall / 1e6;
    players.clear();
    server.Stop();
    Pin(all);
}
BENCHMARK(BM_RelayRooms)
    ->ArgNames({"rooms", "talkers"})
    ->Args({25, 0})
    ->Args({25, 4})
    ->Args({100, 0})
    ->Args({100, 4})
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
