// karvoth-relay-load: load generator for the relay server.
//
// Drives a relay on 127.0.0.1 with rooms of four players carrying the game's
// real traffic, over TCP or through the relay's WebSocket door (--transport;
// "both" runs the steps over TCP, then the same steps over WebSocket, against
// the same relay): every player sends its hero state (~70 bytes) to all others
// 10 times a second, and each room's host sends world messages of 100-1300
// bytes 40 times a second. The load grows in steps; for each step it prints
// sent and delivered messages per second, the forward latency (client send
// to client receipt through the relay) at p50/p99/p999, the relay's CPU and
// the generator's own CPU. Loopback only, or a test host of a lab
// (scripts/netlab.sh) from inside that lab; the whole run is bounded.
//
// The relay is either started in this process (the default), or the real
// karvoth-relay binary run as a process of its own (--relay PATH, pinned
// with --relay-cpus), or one already running (--connect). The players are
// driven either by threads of this process, or by --procs K generator
// processes (pinned with --gen-cpus, each under its own open-file limit)
// that share the rooms; this process then only coordinates: it moves every
// generator through the same steps and merges their latency histograms.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <filesystem>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/GameIdentity.h"
#include "net/wire/RelayTags.h"
#include "relay/RelayServer.h"
#include "relay/websocket/WsFrame.h"
#include "relay/websocket/WsHandshake.h"
#include "ProcessMemory.h"

namespace {

using namespace karvoth;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

// Steady-clock time in nanoseconds. Message stamps, measuring windows and the timers in
// Worker::Run all use this one scale, and main turns such values back into Clock::time_point, so
// they must not be mixed with wall-clock times.
std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Turns a thread's CPU clock into seconds used since that thread started. A clock that cannot be
// read counts as 0, so a sum over threads goes on without it.
double ThreadCpuSeconds(clockid_t cid) {
    timespec ts{};
    if (clock_gettime(cid, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

// Filled in by main before any generator exists and then only read. Workers and handles keep a
// reference to it, so it must outlive them; a forked generator process reads its own copy.
struct Options {
    // Must be ascending with at least 4 players per entry, because a worker can add rooms for a
    // larger step but has no way to give rooms up. ParseSteps checks this for a list from the
    // command line.
    std::vector<int> steps = {250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000, 12000, 16000, 20000, 24000};
    double warmupSeconds = 1.5;
    double measureSeconds = 4.0;
    double maxSeconds = 240;
    int threads = 8;        // client threads (per generator process with --procs)
    int relayThreads = 1;   // the relay's event loops
    int procs = 0;          // generator processes; 0: client threads in this process
    std::vector<int> genCpus;    // cores for the generators (empty: anywhere)
    std::string relayPath;       // run this relay binary as its own process
    std::vector<int> relayCpus;  // cores for that process (empty: anywhere)
    std::string connectHost;     // drive a relay already running
    // Zero also tells ConnectLoopback that it may bind a 127.0.0.x source address of its own,
    // which makes sense only towards a loopback relay.
    std::uint32_t connectAddress = 0;  // its IPv4 address, network order; 0: loopback
    std::uint16_t connectPort = 0;
    int relayPid = 0;            // its process, for its CPU
    int pollMicros = 0;          // 0: sleep in epoll (woken per delivery); else look every N us
    int heroRate = 10;
    int worldRate = 40;
    int heroBytes = 70;
    int worldMin = 100;
    int worldMax = 1300;
    double stopAboveP99Ms = 50;  // stop growing once the relay is clearly saturated
    int stopAfterFailures = 3;   // ... or after this many steps in a row over 5 ms
    std::string tcpCongestion;   // both ends; empty: the system's
    bool overTcp = true;         // --transport tcp|ws|both
    bool overWs = false;
    std::uint16_t connectWsPort = 0;  // the WebSocket door of a relay already running
};

// How the players of one generator reach the relay.
enum class Transport { Tcp, WebSocket };

const char* TransportName(Transport t) { return t == Transport::Tcp ? "TCP" : "WebSocket"; }

// One relay frame (4 + 20000 bytes) per WebSocket message.
constexpr std::size_t kWsMessageLimit = wire::kFrameHeaderSize + wire::kMaxFrameLength;

// Latency histogram: 10 us buckets up to 2 s, then one overflow bucket.
class Histogram {
public:
    static constexpr std::int64_t kBucketNs = 10'000;
    static constexpr std::size_t kBuckets = 200'000;

    // One slot more than kBuckets: index 200,000 is the overflow bucket for latencies of 2 s and
    // above.
    Histogram() : counts_(kBuckets + 1, 0) {}
    // Picks the bucket by whole division: 1,234,567 ns goes to bucket 123, which covers 1.23 to
    // 1.24 ms. A negative value counts in bucket 0, and an index past the end is cut to the
    // overflow bucket, so a very late message still weighs on the percentiles.
    void Add(std::int64_t ns) {
        std::size_t b = ns < 0 ? 0 : static_cast<std::size_t>(ns / kBucketNs);
        if (b > kBuckets) b = kBuckets;
        ++counts_[b];
        ++total_;
    }
    // Adds bucket by bucket, which works because the constructor gives each histogram the same
    // number of buckets. Percentiles must be taken after merging; those of separate threads cannot
    // be averaged.
    void Merge(const Histogram& o) {
        for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += o.counts_[i];
        total_ += o.total_;
    }
    void Clear() {
        std::fill(counts_.begin(), counts_.end(), 0);
        total_ = 0;
    }
    std::int64_t total() const { return total_; }
    // "index:count" pairs of the non-empty buckets, for another process.
    std::string Serialise() const {
        // Each pair starts with a space, such as " 12:3 40:1", so the text can be put straight
        // behind the error count of a "result" line. An empty histogram gives an empty string, and
        // that line then simply ends after the counts.
        std::string out;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            if (counts_[i] == 0) continue;
            out += ' ';
            out += std::to_string(i);
            out += ':';
            out += std::to_string(counts_[i]);
        }
        return out;
    }
    // Reads pairs up to the end of the stream and adds them to what is already counted, so several
    // processes can be merged into one histogram. A pair without a colon, with an index past the
    // overflow bucket or with a negative count ends the reading with false; pairs before it stay
    // added.
    bool AddSerialised(std::istream& in) {
        std::string item;
        while (in >> item) {
            const auto colon = item.find(':');
            if (colon == std::string::npos) return false;
            const std::size_t i = std::stoul(item.substr(0, colon));
            const std::int64_t n = std::stoll(item.substr(colon + 1));
            if (i >= counts_.size() || n < 0) return false;
            counts_[i] += n;
            total_ += n;
        }
        return true;
    }
    // Finds the sample of the wanted rank by adding up buckets from the fastest. With 1000 samples
    // and p = 0.99, 0.99 * 999 is cut to 989, so the 990th sample is wanted; if it lies in bucket
    // 123 the answer is that bucket's middle, 1.235 ms. An empty histogram gives 0, and a sample
    // in the overflow bucket reads as about 2000 ms whatever its real latency.
    double PercentileMs(double p) const {
        if (total_ == 0) return 0;
        const auto want = static_cast<std::int64_t>(p * static_cast<double>(total_ - 1)) + 1;
        std::int64_t seen = 0;
        for (std::size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen >= want) return (static_cast<double>(i) + 0.5) * kBucketNs / 1e6;
        }
        return static_cast<double>(kBuckets) * kBucketNs / 1e6;
    }

private:
    std::vector<std::int64_t> counts_;
    std::int64_t total_ = 0;
};

// One connection of one simulated player, used by the worker thread that made it. The transport
// decides which of the two decoders gets the received bytes; the other stays idle. The index is
// the player's place in the worker's list and is what epoll events and timers carry.
struct Player {
    int fd = -1;
    Transport transport = Transport::Tcp;
    std::size_t index = 0;
    std::int32_t id = 0;
    std::uint16_t room = 0;
    bool host = false;
    wire::FrameDecoder in;
    relay::ws::Decoder wsIn{relay::ws::Decoder::Role::Client, kWsMessageLimit};
    Bytes out;
    // Bytes at the front of `out` that the socket has already taken. New frames are appended
    // behind the unsent rest, so the order on the wire is kept; Flush sets both back once
    // everything is sent.
    std::size_t outOffset = 0;
    // Mirrors whether EPOLLOUT is registered for the socket. While it is true, sending is left to
    // the epoll event.
    bool wantWrite = false;
};

// Puts one relay frame on `out`: as it is over TCP; over WebSocket as one
// binary message, masked with a fresh key as a client must.
void WrapFrame(const Player& p, std::span<const std::uint8_t> frame, Bytes& out, std::mt19937& rng) {
    if (p.transport == Transport::Tcp) {
        // Appends rather than replaces, because `out` may still hold bytes of earlier frames that
        // the socket has not taken.
        out.insert(out.end(), frame.begin(), frame.end());
        return;
    }
    const std::uint32_t k = rng();
    std::uint8_t key[4];
    std::memcpy(key, &k, sizeof key);
    relay::ws::AppendFrame(out, relay::ws::Opcode::Binary, frame, true, key);
}

// None asks for more bytes from the socket first. Message means the span has been set. Broken
// means the stream cannot be decoded any further, so the caller must give the connection up.
enum class Next { None, Message, Broken };

// The next whole relay message the player has received (without its length
// word), valid until the next call; WebSocket pings are answered on `out`.
Next NextMessage(Player& p, std::span<const std::uint8_t>& message, Bytes& out, std::mt19937& rng,
                 std::string* why = nullptr) {
    if (p.transport == Transport::Tcp) {
        switch (p.in.Next(message)) {
            case wire::FrameDecoder::Status::NeedMore: return Next::None;
            case wire::FrameDecoder::Status::Frame: return Next::Message;
            // Leaves the switch for the failure code below it. Once a length word is wrong, the
            // start of the next frame cannot be found, so the stream is not tried again.
            case wire::FrameDecoder::Status::BadLength: break;
        }
        if (why) *why = "bad frame length from the relay";
        return Next::Broken;
    }
    relay::ws::Decoder::Event e;
    // Control frames are dealt with inside the loop, so the caller sees a game message, a lack of
    // bytes or a broken stream, and can treat both transports alike.
    for (;;) {
        switch (p.wsIn.Next(e)) {
            case relay::ws::Decoder::Kind::NeedMore: return Next::None;
            case relay::ws::Decoder::Kind::Pong: continue;
            // A pong carries the ping's own payload back, as the protocol demands, and is masked
            // like other client frames. It is only queued here: the caller has to send `out`, or
            // the relay gets no answer.
            case relay::ws::Decoder::Kind::Ping: {
                const std::uint32_t k = rng();
                std::uint8_t key[4];
                std::memcpy(key, &k, sizeof key);
                relay::ws::AppendFrame(out, relay::ws::Opcode::Pong, e.payload, true, key);
                continue;
            }
            case relay::ws::Decoder::Kind::Message:
                // Exactly one relay frame, its length word included.
                if (e.payload.size() < wire::kFrameHeaderSize + 1u ||
                    static_cast<std::size_t>(wire::GetBigEndian32(e.payload.data())) !=
                        e.payload.size() - wire::kFrameHeaderSize) {
                    if (why) *why = "a WebSocket message from the relay that is not one relay frame";
                    return Next::Broken;
                }
                // Cuts off the length word, so that the message starts with its tag as it does
                // over TCP. For example, a 25-byte payload passes the check above only if its
                // length word says 21, and those 21 bytes are handed on.
                message = e.payload.subspan(wire::kFrameHeaderSize);
                return Next::Message;
            // A close from the relay is treated like a decoding error, since in both cases no
            // further message can come over this connection.
            case relay::ws::Decoder::Kind::Close:
            case relay::ws::Decoder::Kind::Error:
                if (why) *why = "WebSocket closed (" + std::to_string(e.closeCode) + " " + e.reason + ")";
                return Next::Broken;
        }
    }
}

// Where the player's received bytes go.
std::span<std::uint8_t> ReadRoom(Player& p, std::size_t count) {
    // First half of a read: the caller receives into this space and then reports the count through
    // Received. The two must be used in turn and with the same transport, as the bytes count for
    // the decoder only after the commit.
    return p.transport == Transport::Tcp ? p.in.PrepareWrite(count) : p.wsIn.PrepareWrite(count);
}

void Received(Player& p, std::size_t count) {
    if (p.transport == Transport::Tcp) {
        p.in.Commit(count);
    } else {
        p.wsIn.Commit(count);
    }
}

// Blocking helpers for setting a room up.
void WriteAll(int fd, std::span<const std::uint8_t> b) {
    // Even a blocking send may take just part of the bytes, so this goes on until all are gone.
    // MSG_NOSIGNAL turns a closed connection into an error return and thus an exception. It is
    // meant for set-up, before AddRoom makes the socket non-blocking; afterwards a full socket
    // buffer would look like a failure here.
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

// Uses a buffer of its own rather than the player's `out`, since no epoll event would send that
// one before the player is registered.
void SendBlocking(Player& p, const Bytes& frame, std::mt19937& rng) {
    Bytes wrapped;
    WrapFrame(p, frame, wrapped, rng);
    WriteAll(p.fd, wrapped);
}

// Waits up to 10 s for bytes from the relay.
std::size_t RecvBlocking(int fd, std::uint8_t* into, std::size_t room) {
    // The socket is still blocking at this stage, so the poll is what bounds the wait. A recv
    // result of 0 means that the relay hung up, for instance because it refused the player.
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 10000) <= 0) throw std::runtime_error("relay did not answer in 10 s");
    const ssize_t r = ::recv(fd, into, room, 0);
    if (r <= 0) throw std::runtime_error("relay closed the connection during set-up");
    return static_cast<std::size_t>(r);
}

// Asks the decoder before the socket, because one recv may have brought several messages at once.
// Waiting on the socket first could run into the 10 s limit while the wanted message already lies
// in the buffer.
Bytes ReadMessageBlocking(Player& p, std::mt19937& rng) {
    for (;;) {
        std::span<const std::uint8_t> m;
        Bytes pongs;
        std::string why;
        const Next next = NextMessage(p, m, pongs, rng, &why);
        // Sent at once, before the message is even looked at, as nothing else would send these
        // pongs during set-up.
        if (!pongs.empty()) WriteAll(p.fd, pongs);
        // Returns a copy, because the span is valid only until the next NextMessage call.
        if (next == Next::Message) return Bytes(m.begin(), m.end());
        if (next == Next::Broken) throw std::runtime_error(why);
        auto room = ReadRoom(p, 65536);
        Received(p, RecvBlocking(p.fd, room.data(), room.size()));
    }
}

// Waits for one step of the joining dialogue. Pings and news of other players may arrive at any
// point in between and are skipped; another tag means that the relay took a different path, such
// as a refusal, and ends the set-up with an exception.
Bytes ExpectTag(Player& p, std::uint16_t tag, std::mt19937& rng) {
    for (;;) {
        Bytes m = ReadMessageBlocking(p, rng);
        wire::MessageReader r(m);
        if (r.tag() == tag) return m;
        if (r.tag() == RelayTag::Ping || r.tag() == RelayTag::PlayerEntered) continue;
        throw std::runtime_error("expected tag " + std::to_string(tag) + ", got " + std::to_string(r.tag()));
    }
}

// The WebSocket opening handshake, as a browser does it; bytes the relay
// sent behind its answer (its 10000) stay in the player's decoder.
void OpenWebSocket(Player& p, std::uint16_t port, std::mt19937& rng) {
    // The random nonce becomes the request's key, and CheckUpgradeResponse tests the relay's
    // answer against that same key.
    std::uint8_t nonce[16];
    for (auto& b : nonce) b = static_cast<std::uint8_t>(rng());
    const std::string key = relay::ws::EncodeClientKey(nonce);
    const std::string request = relay::ws::UpgradeRequest("127.0.0.1:" + std::to_string(port), "/", key);
    WriteAll(p.fd, std::span(reinterpret_cast<const std::uint8_t*>(request.data()), request.size()));
    relay::ws::HeadReader head;
    std::uint8_t buf[4096];
    while (head.status() == relay::ws::HeadReader::Status::NeedMore) {
        const std::size_t n = RecvBlocking(p.fd, buf, sizeof buf);
        // Feed tells how many bytes belonged to the HTTP head. If a read of 300 bytes ends a head
        // after 180 of them, the other 120 are already WebSocket data and go to the decoder;
        // dropping them would lose the relay's first message.
        const std::size_t used = head.Feed({buf, n});
        if (head.status() == relay::ws::HeadReader::Status::Complete) p.wsIn.Feed({buf + used, n - used});
    }
    // Used as it stands when the head never became complete, because the condition below then
    // stops before CheckUpgradeResponse can put its own reason here.
    std::string error = "the relay's answer to the upgrade is too long";
    if (head.status() != relay::ws::HeadReader::Status::Complete ||
        !relay::ws::CheckUpgradeResponse(head.head(), key, error)) {
        throw std::runtime_error("WebSocket handshake: " + error);
    }
}

// Builds one complete relay frame for the set-up dialogue. The callback writes the fields in wire
// order and runs before this function returns, so it may capture locals by reference; an empty one
// gives a frame with a tag and no fields.
Bytes Frame(std::uint16_t tag, const std::function<void(wire::FrameBuilder&)>& fields) {
    Bytes out;
    wire::FrameBuilder b(out, tag);
    if (fields) fields(b);
    b.Finish();
    return out;
}

// Connects from 127.0.0.<source> to the relay. One source address has
// about 28,000 ephemeral ports towards one destination, so each generator
// connects from an address of its own; the port is picked at connect. A
// relay on a test host (`to`, network order; 0 is loopback) is reached from
// this host's own address.
int ConnectLoopback(std::uint16_t port, const std::string& congestion, int source, std::uint32_t to = 0) {
    // The caller owns the returned descriptor. On the failure paths after this point the
    // descriptor is closed before the exception leaves.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    // Without this, Nagle's algorithm could hold small hero messages back until earlier data is
    // acknowledged, and that delay would be measured as latency of the relay.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (source != 1 && to == 0) {
        setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        sockaddr_in from{};
        from.sin_family = AF_INET;
        // The source becomes the last byte of the address: 2 gives 127.0.0.2. AddRoom passes 2 to
        // 251, so it does not spill into the next byte.
        from.sin_addr.s_addr = htonl((127u << 24) | static_cast<std::uint32_t>(source));
        if (::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) != 0) {
            // Saved first, because close may overwrite errno and the message would then name the
            // wrong cause.
            const int err = errno;
            ::close(fd);
            throw std::runtime_error(std::string("bind 127.0.0.") + std::to_string(source) + ": " + std::strerror(err));
        }
    }
    // Set before connecting, so the connection uses this algorithm from its first data on.
    if (!congestion.empty()) {
        setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, congestion.data(), static_cast<socklen_t>(congestion.size()));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = to != 0 ? to : htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("connect: ") + std::strerror(err));
    }
    return fd;
}

// What was counted for one measuring window. A message belongs to the window by the time it was
// sent, on both the sending and the receiving side, so `delivered` can be compared with
// `expected`. With 100 messages sent, 300 deliveries are expected; 298 received make a loss of
// about 0.7%.
struct StepResult {
    Histogram latency;
    std::int64_t delivered = 0;
    std::int64_t sent = 0;
    std::int64_t expected = 0;  // deliveries the sent messages should make
    std::int64_t errors = 0;
};

// One client thread with its own epoll set, players and timers, which no other thread touches
// while it runs. The coordinator steers it through the atomics, raising targetRooms and setting
// the window, and fetches the counts through Collect under the mutex. Rooms are added and kept
// until the destructor closes the sockets.
class Worker {
public:
    // `gen` tells the generator processes apart (room names stay distinct).
    Worker(int gen, int index, std::uint16_t port, Transport transport, const Options& opt)
        : gen_(gen), index_(index), port_(port), transport_(transport), opt_(opt) {
        epfd_ = epoll_create1(EPOLL_CLOEXEC);
        // A fixed seed makes the sizes and phases repeatable from run to run, while threads differ
        // from each other: generator 1, thread 3 gets 2237. The seeds stay distinct as long as a
        // generator has fewer than 1000 threads.
        rng_.seed(static_cast<unsigned>(1234 + 1000 * gen + index));
    }
    // The thread is joined before its descriptors are closed; otherwise it could still read or
    // write a number that had meanwhile been given to another file. The running loop sees the flag
    // within about 5 ms, but a room being set up is finished or fails first.
    ~Worker() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& p : players_) ::close(p->fd);
        ::close(epfd_);
    }

    void Start() { thread_ = std::thread([this] { Run(); }); }

    // Set by the coordinator as a total, not as an increase. A value below the present number of
    // rooms changes nothing.
    std::atomic<int> targetRooms{0};
    std::atomic<int> readyRooms{0};
    // Messages stamped in [windowStart, windowEnd) are counted. Both start at 0, an empty range,
    // so the traffic before the first window is not counted.
    std::atomic<std::int64_t> windowStart{0}, windowEnd{0};
    std::atomic<bool> failed{false};
    // A plain string: the thread writes it before setting `failed`, and others read it only after
    // they have seen `failed`. Swapping these steps would make it a data race.
    std::string failure;

    // Hands over what was counted since the last call and starts again from zero, so main can
    // throw away the counts of the warm-up by collecting once.
    StepResult Collect() {
        std::lock_guard lock(mutex_);
        StepResult r = std::move(result_);
        // Needed after the move, which leaves the old histogram without buckets; the next Add
        // would write past its end.
        result_ = StepResult{};
        return r;
    }
    // Gives 0 until the thread has stored its clock, which haveCpu_ announces.
    double CpuSeconds() const { return haveCpu_ ? ThreadCpuSeconds(cpu_) : 0; }

private:
    // A message to be sent at a given time. With std::greater the queue keeps the earliest one on
    // top, and that is what operator> is for.
    struct Due {
        std::int64_t at;
        std::size_t player;
        bool world;
        bool operator>(const Due& o) const { return at > o.at; }
    };

    void Run() {
        // The clock has to be stored before the flag is set, since another thread reads cpu_ as
        // soon as haveCpu_ is true.
        pthread_getcpuclockid(pthread_self(), &cpu_);
        haveCpu_ = true;
        std::vector<epoll_event> events(512);
        while (!stop_) {
            // Missing rooms go before everything else: until the target is reached, this thread's
            // present players neither send nor read. That is why the warm-up comes after the
            // set-up and before the window.
            if (readyRooms < targetRooms) {
                try {
                    AddRoom();
                } catch (const std::exception& e) {
                    failure = e.what();
                    failed = true;
                    // Ends the thread for good. WaitReady sees the flag and reports the reason, so
                    // the step is not waited for until the deadline.
                    return;
                }
                continue;
            }
            std::int64_t now = NowNs();
            // At most 5 ms pass before the loop looks at stop_ and targetRooms again, even when no
            // socket is busy. With the next message due in 2 ms the wait is 2 ms, due in 20 ms it
            // is 5 ms, and for an overdue one it is 0.
            std::int64_t waitNs = 5'000'000;
            if (!due_.empty()) waitNs = std::clamp<std::int64_t>(due_.top().at - now, 0, waitNs);
            if (opt_.pollMicros > 0) {
                // Harvest mode: look at the sockets every pollMicros instead
                // of sleeping in epoll, so a delivery does not wake this
                // thread (a remote client's wake-up is not the relay's cost;
                // on loopback the relay's send would pay for it).
                if (!lastPollEmpty_) waitNs = 0;
                if (waitNs > 0) {
                    // The shorter of the polling interval and the time to the next message. With
                    // 200 us set, a message due in 1.5 ms gives a sleep of 200 us, one due in 50
                    // us a sleep of 50 us.
                    const std::int64_t wake = now + std::min<std::int64_t>(waitNs, opt_.pollMicros * 1000LL);
                    const timespec at{static_cast<time_t>(wake / 1'000'000'000), static_cast<long>(wake % 1'000'000'000)};
                    // Sleeps to an absolute time, so starting again after a signal does not make
                    // the sleep longer.
                    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) == EINTR) {
                    }
                }
                waitNs = 0;
            }
            const timespec timeout{0, static_cast<long>(waitNs)};
            // Takes its timeout in nanoseconds. With the whole milliseconds of epoll_wait, a
            // message due in 0.3 ms would go out late or the loop would spin.
            const int n = epoll_pwait2(epfd_, events.data(), static_cast<int>(events.size()), &timeout, nullptr);
            // A full batch suggests that more sockets are ready, and then polling mode skips its
            // next sleep. An error return of -1 also counts as fewer, and the loop below handles
            // no event for it.
            lastPollEmpty_ = n < static_cast<int>(events.size());
            for (int i = 0; i < n; ++i) {
                // The index stays valid because players are only ever appended to the list while
                // the thread runs.
                Player& p = *players_[events[i].data.u64];
                // Errors and hang-ups go to Read as well: its recv brings the cause to light, and
                // it takes the socket out of the epoll set.
                if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) Read(p);
                if (events[i].events & EPOLLOUT) Flush(p);
            }
            now = NowNs();
            while (!due_.empty() && due_.top().at <= now) {
                Due d = due_.top();
                due_.pop();
                SendGame(d.player, d.world, NowNs());  // stamped at its own send, not the batch's start
                // 100 ms for ten hero messages a second, 25 ms for forty world messages.
                const std::int64_t period = 1'000'000'000LL / (d.world ? opt_.worldRate : opt_.heroRate);
                // Keep the schedule; if this thread fell behind, do not burst.
                d.at = std::max(d.at + period, now - period);
                // Put back with its new time, so each player keeps one hero entry and each host
                // one world entry. A world entry found 200 ms late returns as 25 ms late, then as
                // due now, and then 25 ms ahead: three sends in place of the nine that a strict
                // schedule would make.
                due_.push(d);
            }
        }
    }

    // Sets up four connected players with blocking calls, and only then turns them into
    // epoll-driven ones. The first player creates the room and the others join it by name, so they
    // have to come one after the other. An exception from any step ends the worker's run.
    void AddRoom() {
        // The name must be unique on the relay. Generator 3, thread 0 makes "load-3-0-12" as its
        // thirteenth room; the other prefix for WebSocket is needed because generators of both
        // transports have the same numbers and use the same relay.
        const std::string name = std::string(transport_ == Transport::Tcp ? "load-" : "load-ws-") +
                                 std::to_string(gen_) + "-" + std::to_string(index_) + "-" +
                                 std::to_string(readyRooms.load());
        std::vector<std::unique_ptr<Player>> room;
        for (int k = 0; k < 4; ++k) {
            auto p = std::make_unique<Player>();
            p->transport = transport_;
            p->fd = ConnectLoopback(port_, opt_.tcpCongestion, 2 + gen_ % 250, opt_.connectAddress);
            if (transport_ == Transport::WebSocket) OpenWebSocket(*p, port_, rng_);
            // The relay speaks first with Identify, is answered with the game's id and then
            // accepts. The create and join requests are sent only after that.
            ExpectTag(*p, RelayTag::Identify, rng_);
            SendBlocking(*p, Frame(RelayTag::Identify, [](wire::FrameBuilder& b) { b.Write(kDefaultGameId); }), rng_);
            ExpectTag(*p, RelayTag::Accepted, rng_);
            if (k == 0) {
                SendBlocking(*p, Frame(RelayTag::CreateRoom, [&](wire::FrameBuilder& b) {
                                 b.Write(name).Write("load").Write("Level1").Write(std::int32_t{4}).Write(false);
                             }), rng_);
            } else {
                SendBlocking(*p, Frame(RelayTag::ConnectRoom,
                                       [&](wire::FrameBuilder& b) { b.Write(name).Write("load"); }), rng_);
            }
            Bytes entered = ExpectTag(*p, RelayTag::RoomEntered, rng_);
            // The fields must be read in the order in which they were written: three strings, an
            // int and a boolean are passed over to reach the room number and the player's id. Game
            // messages need the room number.
            wire::MessageReader r(entered);
            r.ReadString();
            r.ReadString();
            r.ReadString();
            r.ReadInt();
            r.ReadBoolean();
            p->room = r.ReadUshort();
            p->id = r.ReadInt();
            p->host = k == 0;
            room.push_back(std::move(p));
        }
        const std::int64_t now = NowNs();
        // A random start spreads the players over the 100 ms hero period. Starting all of them at
        // once would send their messages in bursts, and the latency would show the queues of those
        // bursts. The host's world messages use a quarter of it, up to 25 ms, their own period at
        // the default rate.
        std::uniform_int_distribution<std::int64_t> phase(0, 100'000'000);
        for (auto& p : room) {
            // Done only now, as the set-up helpers count on a blocking socket. From here on one
            // full socket must not hold up the other players of this thread.
            const int fl = fcntl(p->fd, F_GETFL);
            fcntl(p->fd, F_SETFL, fl | O_NONBLOCK);
            // The place the player takes when it is appended at the end of this pass. The epoll
            // data and the timers use this number, so nothing else may be appended in between.
            const std::size_t index = players_.size();
            p->index = index;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.u64 = index;
            epoll_ctl(epfd_, EPOLL_CTL_ADD, p->fd, &ev);
            due_.push({now + phase(rng_), index, false});
            if (p->host) due_.push({now + phase(rng_) / 4, index, true});
            players_.push_back(std::move(p));
        }
        // Raised last, so a waiting coordinator counts only rooms whose four players are
        // registered and have their timers.
        ++readyRooms;
    }

    void SendGame(std::size_t index, bool world, std::int64_t now) {
        Player& p = *players_[index];
        int size = opt_.heroBytes;
        if (world) size = std::uniform_int_distribution<int>(opt_.worldMin, opt_.worldMax)(rng_);
        // Filled anew for each message, since the last one may have had another size. The send
        // time goes into the first eight bytes, so the size must be at least 8; Read takes the
        // stamp from the same place, in this machine's own byte order.
        payload_.assign(static_cast<std::size_t>(size), 0x42);
        std::memcpy(payload_.data(), &now, sizeof now);
        // Over TCP the frame is built in place; over WebSocket it is wrapped.
        Bytes& into = p.transport == Transport::Tcp ? p.out : frame_;
        // Only the scratch frame is emptied. For TCP the builder writes behind whatever `out`
        // still holds, and clearing that would cut an earlier frame in two.
        frame_.clear();
        wire::FrameBuilder b(into, RelayTag::GameMessage);
        b.Write(p.room).Write(RelayTag::AllOthers).Write(std::int32_t{world ? 3 : 2});
        b.Write(std::span<const std::uint8_t>(payload_));
        b.Finish();
        if (p.transport == Transport::WebSocket) WrapFrame(p, frame_, p.out, rng_);
        // Judged by the stamp inside the message, the same value the receivers compare with the
        // window. Judging by arrival would count messages as lost or extra at both edges.
        if (now >= windowStart.load(std::memory_order_relaxed) && now < windowEnd.load(std::memory_order_relaxed)) {
            std::lock_guard lock(mutex_);
            ++result_.sent;
            // AllOthers in a room of four makes three deliveries.
            result_.expected += 3;
        }
        // While EPOLLOUT is registered the socket is known to be full, so another send would most
        // likely fail; the appended bytes go out with the event.
        if (!p.wantWrite) Flush(p);
    }

    // Sends from outOffset until the buffer is empty or the socket is full. If 600 of 1000 bytes
    // are taken, the offset stays at 600 and EPOLLOUT is requested; the event calls this again for
    // the other 400. When all is sent, the buffer and the offset start over together.
    void Flush(Player& p) {
        while (p.outOffset < p.out.size()) {
            const ssize_t n = ::send(p.fd, p.out.data() + p.outOffset, p.out.size() - p.outOffset, MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    SetWrite(p, true);
                    return;
                }
                if (errno == EINTR) continue;
                Error();
                return;
            }
            p.outOffset += static_cast<std::size_t>(n);
        }
        p.out.clear();
        p.outOffset = 0;
        SetWrite(p, false);
    }

    // Returns early when nothing changes, which saves a system call on most sends. EPOLLOUT has to
    // be taken off again once the buffer is empty, because a writable socket would otherwise wake
    // the loop without end.
    void SetWrite(Player& p, bool on) {
        if (p.wantWrite == on) return;
        epoll_event ev{};
        ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
        ev.data.u64 = p.index;
        epoll_ctl(epfd_, EPOLL_CTL_MOD, p.fd, &ev);
        p.wantWrite = on;
    }

    // Takes the mutex itself, so it must not be called where the mutex is already held; Read
    // raises the counter directly in those places.
    void Error() {
        std::lock_guard lock(mutex_);
        ++result_.errors;
    }

    void Read(Player& p) {
        for (;;) {
            auto room = ReadRoom(p, 65536);
            const ssize_t n = ::recv(p.fd, room.data(), room.size(), 0);
            // The end of the stream or a real error takes the socket out of the epoll set. It
            // would otherwise be reported as ready again and again. The descriptor itself stays
            // open until the worker is destroyed.
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                epoll_ctl(epfd_, EPOLL_CTL_DEL, p.fd, nullptr);
                Error();
                return;
            }
            // Nothing to read now, or a signal came in between. Epoll reports the socket again as
            // long as data is waiting.
            if (n < 0) break;
            Received(p, static_cast<std::size_t>(n));
            // One arrival time for everything this recv brought, taken before decoding, so the
            // generator's own work on earlier messages is not added to the latency of later ones.
            const std::int64_t now = NowNs();
            const std::int64_t ws = windowStart.load(std::memory_order_relaxed);
            const std::int64_t we = windowEnd.load(std::memory_order_relaxed);
            std::span<const std::uint8_t> frame;
            // Taken once for the whole batch instead of once per message. It stays held to the end
            // of this pass, including the branch for a broken stream.
            std::lock_guard lock(mutex_);
            Next next;
            while ((next = NextMessage(p, frame, p.out, rng_)) == Next::Message) {
                wire::MessageReader r(frame);
                if (r.tag() == RelayTag::GameMessage) {
                    // An int stands before the payload in a relayed message and is not needed
                    // here. The payload is the one SendGame built, with the stamp in front.
                    r.ReadInt();
                    auto body = r.ReadBytesView();
                    std::int64_t sentAt = 0;
                    std::memcpy(&sentAt, body.data(), sizeof sentAt);
                    if (sentAt >= ws && sentAt < we) {
                        ++result_.delivered;
                        result_.latency.Add(now - sentAt);
                    }
                } else if (r.tag() == RelayTag::Ping) {
                    // Built in the scratch buffer for both transports and then added to `out` by
                    // WrapFrame; it leaves with the Flush at the end of this function.
                    frame_.clear();
                    wire::FrameBuilder b(frame_, RelayTag::Ping);
                    b.Finish();
                    WrapFrame(p, frame_, p.out, rng_);
                } else if (r.tag() == RelayTag::PlayerLeft) {
                    // Players stay connected through all steps, so a departure means that a
                    // connection was lost. The counter is raised directly because the mutex is
                    // held here.
                    ++result_.errors;
                }
            }
            if (next == Next::Broken) {
                // The bytes after a decoding failure cannot be read as messages, so the socket is
                // not listened to any more.
                epoll_ctl(epfd_, EPOLL_CTL_DEL, p.fd, nullptr);
                ++result_.errors;
                return;
            }
            if (p.transport == Transport::Tcp) {
                // Comes after the message loop, when no span into the decoder's buffer is in use
                // any more.
                p.in.ReleaseIfEmpty(16 * 1024);
            } else {
                p.wsIn.ReleaseIfEmpty(16 * 1024);
            }
            // A read that did not fill the space has emptied the socket, which saves one more recv
            // just to be told so. A full one goes round again.
            if (static_cast<std::size_t>(n) < room.size()) break;
        }
        // Sends the answers to pings that were queued above. With EPOLLOUT already registered they
        // go out with the next event.
        if (!p.out.empty() && !p.wantWrite) Flush(p);
    }

    int gen_;
    int index_;
    std::uint16_t port_;
    Transport transport_;
    const Options& opt_;
    int epfd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    clockid_t cpu_{};
    std::atomic<bool> haveCpu_{false};
    std::vector<std::unique_ptr<Player>> players_;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
    std::mt19937 rng_;
    bool lastPollEmpty_ = true;  // the last look found fewer events than it could take
    Bytes payload_;
    Bytes frame_;  // a frame to wrap (WebSocket)
    // Guards result_, which the thread fills and Collect takes away. The other members belong to
    // the thread or are atomic.
    std::mutex mutex_;
    StepResult result_;
};

// Raises the soft (and, with the privilege, the hard) open-file limit to
// `want`; returns the limit in force afterwards.
rlim_t RaiseFdLimit(rlim_t want) {
    // Tries to raise both limits and falls back to as much as the hard limit allows. With a soft
    // limit of 1024, a hard limit of 4096 and a wish for 20,256, an unprivileged process ends up
    // with 4096, so callers must compare the result with what they asked for. A limit that is
    // already high enough is left alone.
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur >= want) return lim.rlim_cur;
    rlimit raised = lim;
    raised.rlim_cur = want;
    if (raised.rlim_max < want) raised.rlim_max = want;  // needs privileges
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised.rlim_max = lim.rlim_max;
        raised.rlim_cur = std::min(want, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    getrlimit(RLIMIT_NOFILE, &lim);
    return lim.rlim_cur;
}

// Descriptors a generator needs for `players` sockets, with room for its
// epoll instances and the standard streams.
rlim_t FdsFor(int players) { return static_cast<rlim_t>(players) + 256; }

// "0-3,8,10-11" -> {0,1,2,3,8,10,11}
std::vector<int> ParseCpuList(const std::string& s) {
    std::vector<int> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        const auto dash = item.find('-');
        // Without a dash substr takes the whole item, and "5" becomes the range 5 to 5. The upper
        // bound checked below is needed because PinTo puts these numbers into a cpu_set_t of fixed
        // size.
        const int a = std::stoi(item.substr(0, dash));
        const int b = dash == std::string::npos ? a : std::stoi(item.substr(dash + 1));
        if (a < 0 || b < a || b >= CPU_SETSIZE) throw std::invalid_argument("cpu list");
        for (int c = a; c <= b; ++c) out.push_back(c);
    }
    if (out.empty()) throw std::invalid_argument("cpu list");
    return out;
}

// The reverse of ParseCpuList: runs of consecutive numbers are joined, so {0,1,2,3,8,10,11} gives
// "0-3,8,10-11". The list is taken in its given order and not sorted.
std::string CpuListText(const std::vector<int>& cpus) {
    std::string out;
    for (std::size_t i = 0; i < cpus.size(); ++i) {
        std::size_t j = i;
        while (j + 1 < cpus.size() && cpus[j + 1] == cpus[j] + 1) ++j;
        if (!out.empty()) out += ',';
        out += std::to_string(cpus[i]);
        if (j > i) out += "-" + std::to_string(cpus[j]);
        i = j;
    }
    return out;
}

// Pins the calling process (and the threads it starts afterwards).
bool PinTo(const std::vector<int>& cpus) {
    if (cpus.empty()) return true;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int c : cpus) CPU_SET(c, &set);
    // Process id 0 means the calling thread, and threads started later inherit its cores. This
    // must therefore run before the threads it is meant for; on failure errno tells the reason.
    return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Players per step: "250,500,1500:3000:250" (a:b:s is a to b in steps of s).
std::vector<int> ParseSteps(const std::string& s) {
    // "250,500,1500:3000:250" gives nine steps: 250, 500 and then 1500 to 3000 by 250. The end of
    // a range is included only if the stride hits it, so 4:10:4 gives 4 and 8. A malformed list
    // throws, and main reports it as a bad value.
    std::vector<int> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) {
        if (item.empty()) continue;
        const auto c1 = item.find(':');
        if (c1 == std::string::npos) {
            out.push_back(std::stoi(item));
            continue;
        }
        const auto c2 = item.find(':', c1 + 1);
        if (c2 == std::string::npos) throw std::invalid_argument("steps");
        const int a = std::stoi(item.substr(0, c1));
        const int b = std::stoi(item.substr(c1 + 1, c2 - c1 - 1));
        const int by = std::stoi(item.substr(c2 + 1));
        if (by <= 0 || b < a) throw std::invalid_argument("steps");
        for (int v = a; v <= b; v += by) out.push_back(v);
    }
    for (int v : out) {
        if (v < 4) throw std::invalid_argument("steps");
    }
    // Rooms can only be added between steps, so a list that goes down is refused here.
    if (out.empty() || !std::is_sorted(out.begin(), out.end())) throw std::invalid_argument("steps");
    return out;
}

// CPU seconds (user, system) of a whole process, every thread included.
struct ProcCpu {
    // Totals since the process began; a load is the difference of two readings divided by the time
    // between them.
    double user = 0, sys = 0;
    double total() const { return user + sys; }
};

std::optional<ProcCpu> ReadProcCpu(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return std::nullopt;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // The name (field 2) may hold spaces; the fields after it follow its ')'.
    const char* p = std::strrchr(buf, ')');
    if (!p) return std::nullopt;
    // Skips the parenthesis and the space after it, so the first word read is field 3, the process
    // state. In "123 (a b) S 1 ..." that is "S". Counting from 3 makes the loop's numbers agree
    // with the documented field numbers.
    std::istringstream in(p + 2);
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && in >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    // The kernel counts these times in clock ticks. At 100 ticks a second, 250 ticks are 2.5 s,
    // and over a window of 4 s one tick is a quarter of a percent of a core.
    const double tick = static_cast<double>(sysconf(_SC_CLK_TCK));
    return ProcCpu{static_cast<double>(utime) / tick, static_cast<double>(stime) / tick};
}

// A process's soft open-file limit from /proc/PID/limits (0 if unknown).
long ReadFileLimit(int pid) {
    long soft = 0;
    ScanProcFile(pid, "limits", [&](const char* line) {
        char value[32] = "";
        // Other lines do not match and let the scan go on. From "Max open files 1024 4096 files"
        // the first value, the soft limit, is taken. "unlimited" becomes the largest long, which
        // main treats as no limit.
        if (std::sscanf(line, "Max open files %31s", value) != 1) return false;
        soft = std::strcmp(value, "unlimited") == 0 ? std::numeric_limits<long>::max() : std::atol(value);
        return true;
    });
    return soft;
}

// The client threads of one generator (this process's, or a generator
// process's): rooms are spread over its threads.
class Generator {
public:
    Generator(int gen, std::uint16_t port, Transport transport, const Options& opt) {
        for (int t = 0; t < opt.threads; ++t) {
            workers_.push_back(std::make_unique<Worker>(gen, t, port, transport, opt));
        }
        // Started in a second loop, once all workers exist. The threads have no rooms to build
        // until SetRooms gives them a target.
        for (auto& w : workers_) w->Start();
    }
    void SetRooms(int rooms) {
        const int n = static_cast<int>(workers_.size());
        // The first threads take the remainder: 10 rooms on 4 threads become 3, 3, 2 and 2. As
        // `rooms` grows, no thread's share gets smaller, which matters because workers keep their
        // rooms.
        for (int t = 0; t < n; ++t) workers_[t]->targetRooms = rooms / n + (t < rooms % n ? 1 : 0);
    }
    // Empty once every thread holds its rooms; else what went wrong.
    std::string WaitReady(Clock::time_point deadline) {
        // Waiting for one thread after another costs no extra time, because they all work at once
        // and share the deadline. A failure is reported right away, without waiting for the
        // remaining threads.
        for (auto& w : workers_) {
            while (w->readyRooms < w->targetRooms && !w->failed && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            if (w->failed) return "set-up failed: " + w->failure;
            if (w->readyRooms < w->targetRooms) return "set-up did not finish within the run's time bound";
        }
        return {};
    }
    void SetWindow(std::int64_t start, std::int64_t end) {
        for (auto& w : workers_) {
            w->windowEnd = end;
            w->windowStart = start;
        }
    }
    // Collecting also sets each worker's counts to zero, so a result can be fetched only once.
    StepResult Collect() {
        StepResult total;
        for (auto& w : workers_) {
            StepResult r = w->Collect();
            total.latency.Merge(r.latency);
            total.delivered += r.delivered;
            total.sent += r.sent;
            total.expected += r.expected;
            total.errors += r.errors;
        }
        return total;
    }
    double CpuSeconds() const {
        double s = 0;
        for (const auto& w : workers_) s += w->CpuSeconds();
        return s;
    }

private:
    std::vector<std::unique_ptr<Worker>> workers_;
};

// ------------------------------------------------------------ generator processes
//
// A generator process is told what to do in text lines over a socket pair:
//   port P T      -> "ok"                start the client threads against port P, over
//                                        transport T (tcp or ws)
//   rooms N       -> "ready" | "fail why" hold N rooms
//   window S E    -> "ok"                count messages sent in [S, E) (steady-clock ns)
//   collect       -> "result sent expected delivered errors i:n i:n ..."
//   quit          -> exits

// True when this process runs in a named network namespace (one that
// `ip netns` made, as a lab's test host is) that has no default route, so
// that nothing beyond the lab's own links can be reached from it.
bool InLabNamespace() {
    // A network namespace is recognised by the inode and device of its file. This process's own is
    // compared with those under /run/netns, where `ip netns` keeps the named ones.
    struct stat self{};
    if (::stat("/proc/self/ns/net", &self) != 0) return false;
    bool named = false;
    std::error_code ec;
    // With the error code passed in, a missing directory gives an empty loop instead of an
    // exception, and the answer is then false.
    for (const auto& e : std::filesystem::directory_iterator("/run/netns", ec)) {
        struct stat ns{};
        if (::stat(e.path().c_str(), &ns) == 0 && ns.st_ino == self.st_ino && ns.st_dev == self.st_dev) named = true;
    }
    if (!named) return false;
    std::ifstream routes("/proc/net/route");  // this namespace's IPv4 routes
    std::string line;
    std::getline(routes, line);  // header
    while (std::getline(routes, line)) {
        std::istringstream f(line);
        std::string iface, destination;
        // The second column is the destination in hex; eight zeros mark the default route, over
        // which hosts outside the lab could be reached.
        f >> iface >> destination;
        if (destination == "00000000") return false;
    }
    return true;
}

// Returns one line without its newline, and false on timeout, end of file or error. The buffer
// belongs to the descriptor and has to be passed again each time: after reading "ok\nresult 5" it
// still holds "result 5", the start of the next line. A negative timeout waits without limit.
bool ReadLine(int fd, std::string& buffer, std::string& line, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto nl = buffer.find('\n');
        if (nl != std::string::npos) {
            line = buffer.substr(0, nl);
            buffer.erase(0, nl + 1);
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (timeoutMs >= 0 && left <= 0) return false;
        pollfd pf{fd, POLLIN, 0};
        const int r = ::poll(&pf, 1, timeoutMs < 0 ? -1 : static_cast<int>(left));
        // The time left is worked out anew on each pass, so signals do not stretch the timeout.
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        char chunk[65536];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

// Repeats partial writes until the line is out. A closed other end gives false rather than killing
// the process, because main ignores SIGPIPE before it forks.
bool WriteLine(int fd, const std::string& line) {
    const std::string s = line + "\n";
    std::size_t done = 0;
    while (done < s.size()) {
        const ssize_t n = ::write(fd, s.data() + done, s.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The whole life of a forked generator process. Each command except quit gets exactly one line in
// reply, which the parent relies on to match answers with questions. The loop also ends when the
// parent's end is closed, and the function leaves through _exit instead of returning into the
// parent's copied stack.
[[noreturn]] void GeneratorProcess(int fd, int gen, const Options& opt, const std::vector<int>& cpus,
                                   std::chrono::steady_clock::time_point deadline) {
    // Comes before any Generator is built, so that the client threads inherit the cores. A failure
    // is reported but does not stop the run.
    if (!PinTo(cpus)) {
        std::fprintf(stderr, "generator %d: cannot pin to cores %s: %s\n", gen, CpuListText(cpus).c_str(),
                     std::strerror(errno));
    }
    // Empty until "port" arrives. The commands that need it test for it, and fall through to the
    // "unexpected command" reply if they come too early.
    std::unique_ptr<Generator> g;
    std::string buffer, line;
    while (ReadLine(fd, buffer, line, -1)) {
        std::istringstream in(line);
        std::string cmd;
        in >> cmd;
        if (cmd == "port") {
            int port = 0;
            std::string transport;
            in >> port >> transport;
            g = std::make_unique<Generator>(gen, static_cast<std::uint16_t>(port),
                                            transport == "ws" ? Transport::WebSocket : Transport::Tcp, opt);
            WriteLine(fd, "ok");
        } else if (cmd == "rooms" && g) {
            int rooms = 0;
            in >> rooms;
            // Four sockets per room. The number of rooms is the total for the step, so the limit
            // is raised further from step to step.
            const rlim_t want = FdsFor(rooms * 4);
            const rlim_t have = RaiseFdLimit(want);
            if (have < want) {
                WriteLine(fd, "fail generator " + std::to_string(gen) + ": open-file limit " + std::to_string(have) +
                                  " is below the " + std::to_string(want) + " needed for " +
                                  std::to_string(rooms * 4) +
                                  " players; raise the hard limit (ulimit -Hn) or use more generator processes");
                // The reply has been sent and no rooms were asked for, yet the process stays ready
                // for further commands, in particular for quit.
                continue;
            }
            g->SetRooms(rooms);
            const std::string why = g->WaitReady(deadline);
            WriteLine(fd, why.empty() ? "ready" : "fail generator " + std::to_string(gen) + ": " + why);
        } else if (cmd == "window" && g) {
            std::int64_t s = 0, e = 0;
            in >> s >> e;
            g->SetWindow(s, e);
            WriteLine(fd, "ok");
        } else if (cmd == "collect" && g) {
            const StepResult r = g->Collect();
            // The order must match what ProcessHandle::Collect reads. There is no separator before
            // the histogram because its text brings its own leading space.
            WriteLine(fd, "result " + std::to_string(r.sent) + " " + std::to_string(r.expected) + " " +
                              std::to_string(r.delivered) + " " + std::to_string(r.errors) + r.latency.Serialise());
        } else if (cmd == "quit") {
            break;
        } else {
            WriteLine(fd, "fail generator " + std::to_string(gen) + ": unexpected command \"" + line + "\"");
        }
    }
    // Joins the client threads and closes their sockets before the process ends. The flush after
    // it is needed because _exit does not write out buffered stdio text.
    g.reset();
    std::fflush(nullptr);
    _exit(0);
}

// The coordinator's view of one generator, in this process or another.
class GeneratorHandle {
public:
    // Main first calls Start once, and then for each step asks for rooms, awaits them, collects
    // and drops the warm-up counts, sets a window and collects again. Asking and awaiting are
    // separate so that all generators can connect at the same time. Each AskRooms needs one
    // AwaitReady, as a process sends one reply for it.
    virtual ~GeneratorHandle() = default;
    virtual std::string Start(std::uint16_t port, Transport transport) = 0;
    virtual void AskRooms(int rooms) = 0;
    virtual std::string AwaitReady(Clock::time_point deadline) = 0;
    virtual void SetWindow(std::int64_t start, std::int64_t end) = 0;
    virtual std::string Collect(StepResult& into) = 0;
    virtual double CpuSeconds() const = 0;
};

class LocalHandle : public GeneratorHandle {
public:
    explicit LocalHandle(const Options& opt) : opt_(opt) {}
    std::string Start(std::uint16_t port, Transport transport) override {
        g_ = std::make_unique<Generator>(0, port, transport, opt_);
        return {};
    }
    void AskRooms(int rooms) override {
        want_ = rooms;
        // An in-process relay holds the other end of each connection under the same limit, and
        // extraFds makes room for that.
        const rlim_t need = FdsFor(rooms * 4) + extraFds;
        const rlim_t have = RaiseFdLimit(need);
        if (have < need) {
            // Kept for AwaitReady, because AskRooms has no return value. Main thus learns of it in
            // the same way as from a generator process.
            limitError_ = "open-file limit " + std::to_string(have) + " is below the " + std::to_string(need) +
                          " this process needs for " + std::to_string(rooms * 4) +
                          " players; raise it (ulimit -n) or use --procs";
            return;
        }
        limitError_.clear();
        g_->SetRooms(rooms);
    }
    std::string AwaitReady(Clock::time_point deadline) override {
        if (!limitError_.empty()) return limitError_;
        return g_->WaitReady(deadline);
    }
    void SetWindow(std::int64_t start, std::int64_t end) override { g_->SetWindow(start, end); }
    std::string Collect(StepResult& into) override {
        StepResult r = g_->Collect();
        // Adds to the counts already in `into`, so main can run one result through all its
        // generators.
        into.latency.Merge(r.latency);
        into.sent += r.sent;
        into.expected += r.expected;
        into.delivered += r.delivered;
        into.errors += r.errors;
        return {};
    }
    double CpuSeconds() const override { return g_ ? g_->CpuSeconds() : 0; }
    // Has to be set before the first AskRooms.
    rlim_t extraFds = 0;  // an in-process relay's sockets share this process's limit

private:
    const Options& opt_;
    std::unique_ptr<Generator> g_;
    int want_ = 0;
    std::string limitError_;
};

class ProcessHandle : public GeneratorHandle {
public:
    ProcessHandle(int gen, const Options& opt, const std::vector<int>& cpus, Clock::time_point deadline) : gen_(gen) {
        int sv[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) {
            throw std::runtime_error(std::string("socketpair: ") + std::strerror(errno));
        }
        // Text still in the stdio buffers would be copied by the fork and could be printed twice.
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            ::close(sv[0]);
            // Later generators inherit this end of earlier ones' pairs, so
            // an orphan would never read an end of file: die with the parent.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            // If the parent died before prctl took effect, its death signal will not come; a
            // parent id of 1 shows that the child was already handed to init.
            if (getppid() == 1) _exit(1);
            GeneratorProcess(sv[1], gen, opt, cpus, deadline);
        }
        ::close(sv[1]);
        fd_ = sv[0];
    }
    // Asks the process to quit, waits up to 5 s (500 times 10 ms) and then kills it. In both cases
    // waitpid collects it, so no zombie stays behind.
    ~ProcessHandle() override {
        WriteLine(fd_, "quit");
        ::close(fd_);
        // Its sockets close as it exits; give it a moment, then insist.
        for (int i = 0; i < 500; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    std::string Start(std::uint16_t port, Transport transport) override {
        std::string reply;
        const std::string line = "port " + std::to_string(port) + (transport == Transport::Tcp ? " tcp" : " ws");
        if (!WriteLine(fd_, line) || !ReadLine(fd_, buffer_, reply, 10000)) {
            return "generator " + std::to_string(gen_) + " did not start";
        }
        return reply == "ok" ? "" : reply;
    }
    void AskRooms(int rooms) override { WriteLine(fd_, "rooms " + std::to_string(rooms)); }
    std::string AwaitReady(Clock::time_point deadline) override {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::string reply;
        // The generator works to the same deadline and answers by itself when that passes; 2 s
        // more let its reason arrive. The lower bound of 0 matters, since a negative timeout would
        // make ReadLine wait without limit.
        if (!ReadLine(fd_, buffer_, reply, static_cast<int>(std::max<long long>(ms, 0) + 2000))) {
            return "generator " + std::to_string(gen_) + " gave no answer";
        }
        if (reply == "ready") return {};
        // Cuts off the five characters of "fail " and leaves the reason for main to print.
        return reply.rfind("fail ", 0) == 0 ? reply.substr(5) : reply;
    }
    void SetWindow(std::int64_t start, std::int64_t end) override {
        std::string reply;
        WriteLine(fd_, "window " + std::to_string(start) + " " + std::to_string(end));
        // The "ok" has to be taken off the socket, or it would be read as the answer to the next
        // command.
        ReadLine(fd_, buffer_, reply, 10000);
    }
    std::string Collect(StepResult& into) override {
        std::string reply;
        if (!WriteLine(fd_, "collect") || !ReadLine(fd_, buffer_, reply, 10000)) {
            return "generator " + std::to_string(gen_) + " gave no result";
        }
        std::istringstream in(reply);
        std::string word;
        long long sent = 0, expected = 0, delivered = 0, errors = 0;
        // The numbers are read first, then the rest of the line as histogram pairs. The counts are
        // added only when everything could be read; otherwise main prints the returned text and
        // counts an error for the step.
        if (!(in >> word >> sent >> expected >> delivered >> errors) || word != "result" ||
            !into.latency.AddSerialised(in)) {
            return "generator " + std::to_string(gen_) + ": bad result \"" + reply.substr(0, 80) + "\"";
        }
        into.sent += sent;
        into.expected += expected;
        into.delivered += delivered;
        into.errors += errors;
        return {};
    }
    // Covers the whole process, while a local generator sums just its client threads.
    double CpuSeconds() const override {
        const auto cpu = ReadProcCpu(pid_);
        return cpu ? cpu->total() : 0;
    }

private:
    int gen_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

// The real relay binary as a process of its own: pinned, under a file limit
// that fits the run, its log lines passed on to stderr.
class RelayProcess {
public:
    // Starts the relay on ports picked by the kernel and learns them from its log, which reaches
    // this process through a pipe in place of its stderr. The constructor returns once the needed
    // ports are known; after that a thread keeps reading the log.
    RelayProcess(const Options& opt, int maxPlayers) {
        int pipefd[2];
        if (pipe2(pipefd, O_CLOEXEC) != 0) throw std::runtime_error(std::string("pipe: ") + std::strerror(errno));
        const std::vector<std::string> args = {
            opt.relayPath,
            "--listen", "127.0.0.1:0",
            "--threads", std::to_string(opt.relayThreads),
            "--max-connections", std::to_string(maxPlayers + 256),
            "--max-rooms", "65536",
            "--stats-interval", "1",  // its send calls per message, read from the stats lines
            "--log-level", "info",
        };
        std::vector<std::string> all = args;
        if (!opt.tcpCongestion.empty()) {
            all.push_back("--tcp-congestion");
            all.push_back(opt.tcpCongestion);
        }
        if (opt.overWs) {
            all.push_back("--ws-listen");
            all.push_back("127.0.0.1:0");
        }
        // These pointers go into the strings of `all`, so nothing may be added to that vector
        // after this point. They are prepared before the fork, which leaves the child little to do
        // before execv.
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        const rlim_t want = FdsFor(maxPlayers) + 256;
        std::fflush(nullptr);
        pid_ = fork();
        if (pid_ < 0) throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
        if (pid_ == 0) {
            // The copy made by dup2 does not have the close-on-exec flag, so the relay keeps its
            // stderr while the pipe's original descriptors close at execv.
            dup2(pipefd[1], 2);
            // Limits and pinned cores survive execv. Setting them in the child applies them to the
            // relay and leaves this process as it was.
            if (const rlim_t have = RaiseFdLimit(want); have < want) {
                std::fprintf(stderr,
                             "load: the relay's open-file limit stays at %llu, below the %llu this run asks for "
                             "(raising the hard limit needs privilege: CAP_SYS_RESOURCE)\n",
                             static_cast<unsigned long long>(have), static_cast<unsigned long long>(want));
            }
            if (!PinTo(opt.relayCpus)) std::fprintf(stderr, "load: cannot pin the relay: %s\n", std::strerror(errno));
            execv(argv[0], argv.data());
            std::fprintf(stderr, "load: cannot run %s: %s\n", argv[0], std::strerror(errno));
            // Reached only if execv failed. The end of the child closes the pipe, so the parent's
            // ReadLine returns false without waiting out its time.
            _exit(127);
        }
        ::close(pipefd[1]);
        fd_ = pipefd[0];
        // Its first lines say where it listens (the WebSocket door's line says so).
        std::string line;
        // Goes on until the TCP port and, if asked for, the WebSocket port are known. The 10 s
        // apply to each line, not to the whole start.
        while ((port_ == 0 || (opt.overWs && wsPort_ == 0)) && ReadLine(fd_, buffer_, line, 10000)) {
            std::fprintf(stderr, "[relay] %s\n", line.c_str());
            const auto at = line.find("listening on 127.0.0.1:");
            if (at == std::string::npos) continue;
            const auto port = static_cast<std::uint16_t>(std::stoi(line.substr(at + 23)));
            (line.find("(WebSocket)") != std::string::npos ? wsPort_ : port_) = port;
        }
        if (port_ == 0 || (opt.overWs && wsPort_ == 0)) {
            // Called by hand, because the destructor does not run when a constructor throws; the
            // relay would be left running.
            Stop();
            throw std::runtime_error("the relay did not start (see its lines above)");
        }
        // The pipe must be read for as long as the relay runs. Once it was full, the relay would
        // block on writing its log, and that would spoil the measurement. From here on buffer_
        // belongs to this thread alone.
        drain_ = std::thread([this] {
            std::string l;
            while (ReadLine(fd_, buffer_, l, -1)) {
                const auto at = l.find("stats: ");
                if (at == std::string::npos) {
                    std::fprintf(stderr, "[relay] %s\n", l.c_str());
                    continue;
                }
                // Takes the number behind a name, searching from the "stats: " part on, and gives
                // -1 if the name is missing. The space at the start of each name keeps it from
                // matching the tail of a longer one.
                const auto field = [&](const char* name) {
                    const auto f = l.find(name, at);
                    return f == std::string::npos ? -1.0 : std::atof(l.c_str() + f + std::strlen(name));
                };
                const double out = field(" out/s="), sends = field(" sends/s=");
                if (out < 0 || sends < 0) continue;
                std::lock_guard lock(statsMutex_);
                stats_.push_back({NowNs(), out, sends});
            }
        });
    }
    ~RelayProcess() { Stop(); }
    // SIGTERM, and the exit status it gave (0: a clean stop).
    int Stop() {
        // A second call, such as the destructor's after main has stopped the relay, just returns
        // the stored status.
        if (pid_ <= 0) return status_;
        kill(pid_, SIGTERM);
        int st = 0;
        waitpid(pid_, &st, 0);
        pid_ = -1;
        // A relay killed by a signal gives 128 plus the signal's number, as a shell does; SIGKILL
        // gives 137.
        status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        // The relay's exit closes the writing end of the pipe, which ends the thread's last
        // ReadLine. The descriptor is closed after the join, so that it is not taken away from a
        // reading thread.
        if (drain_.joinable()) drain_.join();
        ::close(fd_);
        return status_;
    }
    std::uint16_t port() const { return port_; }
    std::uint16_t wsPort() const { return wsPort_; }
    int pid() const { return pid_; }
    // Send calls per message queued, from the stats lines (one a second,
    // each over the second before it) that fall wholly inside [start, end].
    std::optional<double> SendsPerMessage(std::int64_t start, std::int64_t end) {
        // A line describes the second before it, so one that arrives less than a second after the
        // start still covers time outside the window. For a window from 0 to 4 s, lines arriving
        // between 1.05 and 4.05 s are used. Dividing the sums gives busy seconds more weight than
        // averaging the ratios would.
        std::lock_guard lock(statsMutex_);
        double out = 0, sends = 0;
        for (const StatsLine& l : stats_) {
            if (l.at >= start + 1'050'000'000 && l.at <= end + 50'000'000) {
                out += l.out;
                sends += l.sends;
            }
        }
        // Starts afresh for the next step, so this can be asked once per window.
        stats_.clear();
        if (out <= 0) return std::nullopt;
        return sends / out;
    }

private:
    struct StatsLine {
        std::int64_t at;
        double out, sends;
    };
    // Guards stats_, which the reading thread fills while main takes values out.
    std::mutex statsMutex_;
    std::vector<StatsLine> stats_;
    pid_t pid_ = -1;
    int fd_ = -1;
    std::uint16_t port_ = 0;
    std::uint16_t wsPort_ = 0;
    int status_ = 0;
    std::string buffer_;
    std::thread drain_;
};

void Usage() {
    std::puts(
        "Usage: karvoth-relay-load [OPTION VALUE]...\n"
        "Drives a relay on 127.0.0.1 with rooms of 4 players (the game's traffic) and reports, per\n"
        "load step, sent and delivered messages/s, forward latency p50/p99/p999, the relay's CPU and\n"
        "the generator's CPU.\n"
        "  --steps LIST           players per step, rounded to rooms of 4; a:b:s is a to b by s\n"
        "                         (default 250,500,750,1000,1500,2000,3000,4000,6000,...,24000)\n"
        "  --warmup SECONDS       time after each step's set-up before measuring (default 1.5)\n"
        "  --measure SECONDS      measured time per step (default 4)\n"
        "  --max-seconds SECONDS  bound on the whole run (default 240)\n"
        "  --stop-above-p99 MS    stop once a step's p99 passes this (default 50)\n"
        "  --stop-after-failures N  stop after N steps in a row at p99 >= 5 ms (default 3)\n"
        "Relay:\n"
        "  --relay-threads N      the relay's event loops (default 1)\n"
        "  --relay PATH           run this karvoth-relay binary as its own process (default: a relay\n"
        "                         in this process)\n"
        "  --relay-cpus LIST      pin that process to these cores, e.g. 0-3 (default: anywhere)\n"
        "  --connect HOST:PORT    drive a relay already running instead: on 127.0.0.1, or on a test\n"
        "                         host of a lab when run inside the lab's namespace (scripts/netlab.sh)\n"
        "  --connect-ws HOST:PORT its WebSocket door (with --connect and --transport ws or both)\n"
        "  --relay-pid PID        its process, to read its CPU from /proc (with --connect)\n"
        "Generator:\n"
        "  --transport T          tcp, ws (through the relay's WebSocket door, as browsers) or both\n"
        "                         (the steps over TCP, then over WebSocket, same relay; default tcp)\n"
        "  --ws                   the same as --transport ws\n"
        "  --threads N            client threads (per generator process; default 8)\n"
        "  --procs K              K generator processes share the rooms; each raises its own\n"
        "                         open-file limit (default 0: the client threads run in this process)\n"
        "  --gen-cpus LIST        cores for the generators; with --procs each process gets its share\n"
        "  --poll-us N            look at the sockets every N microseconds instead of sleeping in\n"
        "                         epoll, so deliveries do not wake the client threads (default 0:\n"
        "                         woken per delivery; on loopback the relay pays for those wake-ups)\n"
        "  --tcp-congestion NAME  congestion control on both ends, e.g. cubic (default: system's)\n"
        "  --help");
}

}  // namespace

// Runs in a fixed order: options, generators, relay, then the growing steps for each transport,
// and last the shutdown. It returns 0 after a complete run, 1 when something could not be started
// or a step or the relay failed, and 2 for bad options.
int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Takes the following argument as this option's value and moves the loop past it. A
        // missing value ends the program with status 2.
        auto next = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "%s needs a value\n", a.c_str());
                std::exit(2);
            }
            return argv[++i];
        };
        try {
            if (a == "--help") {
                Usage();
                return 0;
            } else if (a == "--steps") {
                opt.steps = ParseSteps(next());
            } else if (a == "--warmup") {
                opt.warmupSeconds = std::stod(next());
            } else if (a == "--measure") {
                opt.measureSeconds = std::stod(next());
                // The rates divide by this time, so zero is refused.
                if (opt.measureSeconds <= 0) throw std::invalid_argument("measure");
            } else if (a == "--threads") {
                opt.threads = std::max(1, std::stoi(next()));
            } else if (a == "--relay-threads") {
                opt.relayThreads = std::clamp(std::stoi(next()), 1, 64);
            } else if (a == "--relay") {
                opt.relayPath = next();
            } else if (a == "--relay-cpus") {
                opt.relayCpus = ParseCpuList(next());
            } else if (a == "--connect") {
                const std::string v = next();
                const auto colon = v.rfind(':');
                if (colon == std::string::npos) throw std::invalid_argument("connect");
                opt.connectHost = v.substr(0, colon);
                opt.connectPort = static_cast<std::uint16_t>(std::stoi(v.substr(colon + 1)));
                // Zero stands for "no --connect given" further down, so it cannot be accepted as a
                // port.
                if (opt.connectPort == 0) throw std::invalid_argument("connect");
                if (opt.connectHost != "127.0.0.1") {
                    // Only a test host: from inside a network namespace of
                    // the lab's, where nothing but the lab can be reached.
                    in_addr a{};
                    // Accepts a numeric IPv4 address only, so no name is looked up, and asks for
                    // the namespace check on top of it.
                    if (::inet_pton(AF_INET, opt.connectHost.c_str(), &a) != 1 || !InLabNamespace()) {
                        std::fprintf(stderr, "--connect: 127.0.0.1, or a test host's address from inside a "
                                             "network namespace of its lab (scripts/netlab.sh)\n");
                        return 2;
                    }
                    // Already in network byte order, as ConnectLoopback puts it into the address
                    // unchanged.
                    opt.connectAddress = a.s_addr;
                }
            } else if (a == "--connect-ws") {
                const std::string v = next();
                const auto colon = v.rfind(':');
                if (colon == std::string::npos || v.substr(0, colon) != "127.0.0.1") throw std::invalid_argument("connect");
                opt.connectWsPort = static_cast<std::uint16_t>(std::stoi(v.substr(colon + 1)));
            } else if (a == "--transport") {
                const std::string v = next();
                if (v != "tcp" && v != "ws" && v != "both") throw std::invalid_argument("transport");
                // "tcp" leaves only the first flag true, "ws" only the second, and "both" sets the
                // two.
                opt.overTcp = v != "ws";
                opt.overWs = v != "tcp";
            } else if (a == "--ws") {
                opt.overTcp = false;
                opt.overWs = true;
            } else if (a == "--relay-pid") {
                opt.relayPid = std::stoi(next());
            } else if (a == "--procs") {
                opt.procs = std::clamp(std::stoi(next()), 0, 256);
            } else if (a == "--gen-cpus") {
                opt.genCpus = ParseCpuList(next());
            } else if (a == "--poll-us") {
                opt.pollMicros = std::clamp(std::stoi(next()), 0, 100000);
            } else if (a == "--max-seconds") {
                opt.maxSeconds = std::stod(next());
            } else if (a == "--tcp-congestion") {
                opt.tcpCongestion = next();
            } else if (a == "--stop-above-p99") {
                opt.stopAboveP99Ms = std::stod(next());
            } else if (a == "--stop-after-failures") {
                opt.stopAfterFailures = std::max(1, std::stoi(next()));
            } else {
                std::fprintf(stderr, "unknown option %s (see --help)\n", a.c_str());
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "bad value for %s\n", a.c_str());
            return 2;
        }
    }
    if (!opt.relayPath.empty() && opt.connectPort != 0) {
        std::fprintf(stderr, "--relay and --connect exclude each other\n");
        return 2;
    }
    if (opt.connectPort != 0 && opt.overWs && opt.connectWsPort == 0) {
        std::fprintf(stderr, "--connect with WebSocket players needs --connect-ws\n");
        return 2;
    }
    // WriteLine uses plain write, which would end this process if a generator had died. The
    // generator processes inherit the setting with the fork.
    signal(SIGPIPE, SIG_IGN);
    // The largest step decides the connection and file limits that are asked for, even if the run
    // stops earlier.
    const int maxPlayers = *std::max_element(opt.steps.begin(), opt.steps.end());
    const auto runStart = Clock::now();
    const Clock::time_point deadline =
        runStart + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(opt.maxSeconds));

    // Generator processes are forked first, while this process has no
    // other thread: a set for each transport, each set run in turn.
    std::vector<Transport> transports;
    if (opt.overTcp) transports.push_back(Transport::Tcp);
    if (opt.overWs) transports.push_back(Transport::WebSocket);
    std::vector<std::vector<std::unique_ptr<GeneratorHandle>>> gensOf(transports.size());
    // Borrowed pointers to handles owned by gensOf. They serve to pass on the extra descriptors of
    // an in-process relay before the first step.
    std::vector<LocalHandle*> locals;
    // Without generator processes the client threads belong to this process, so it is pinned
    // itself; threads started later, those of an in-process relay included, inherit the cores.
    if (opt.procs == 0 && !PinTo(opt.genCpus)) {
        std::fprintf(stderr, "cannot pin the generator: %s\n", std::strerror(errno));
    }
    try {
        for (auto& gens : gensOf) {
            if (opt.procs > 0) {
                for (int g = 0; g < opt.procs; ++g) {
                    std::vector<int> cpus;
                    const int n = static_cast<int>(opt.genCpus.size());
                    // With 10 cores and 4 processes, the whole divisions give shares of 2, 3, 2
                    // and 3 cores, with none left out or used twice.
                    if (n >= opt.procs) {
                        // Contiguous shares: process g gets cores [g*n/K, (g+1)*n/K).
                        for (int c = g * n / opt.procs; c < (g + 1) * n / opt.procs; ++c) cpus.push_back(opt.genCpus[c]);
                    } else if (n > 0) {
                        // Fewer cores than processes: they take turns, so with 3 cores the fourth
                        // process shares the first core.
                        cpus.push_back(opt.genCpus[g % n]);
                    }
                    gens.push_back(std::make_unique<ProcessHandle>(g, opt, cpus, deadline));
                }
            } else {
                auto h = std::make_unique<LocalHandle>(opt);
                locals.push_back(h.get());
                gens.push_back(std::move(h));
            }
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start the generators: %s\n", e.what());
        return 1;
    }

    std::unique_ptr<relay::RelayServer> server;
    std::unique_ptr<RelayProcess> relayProcess;
    std::uint16_t port = 0;
    std::uint16_t wsPort = 0;
    int relayPid = 0;
    std::string relayWhere;
    try {
        if (!opt.relayPath.empty()) {
            relayProcess = std::make_unique<RelayProcess>(opt, maxPlayers);
            port = relayProcess->port();
            wsPort = relayProcess->wsPort();
            relayPid = relayProcess->pid();
            relayWhere = "relay process " + std::to_string(relayPid) +
                         (opt.relayCpus.empty() ? "" : " on cores " + CpuListText(opt.relayCpus));
        } else if (opt.connectPort != 0) {
            port = opt.connectPort;
            wsPort = opt.connectWsPort;
            relayPid = opt.relayPid;
            relayWhere = "relay at " + (opt.connectHost.empty() ? std::string("127.0.0.1") : opt.connectHost) + ":" + std::to_string(port) +
                         (relayPid ? " (process " + std::to_string(relayPid) + ")" : " (its CPU unknown)");
        } else {
            // Its sockets share this process's open-file limit.
            for (LocalHandle* local : locals) local->extraFds = static_cast<rlim_t>(maxPlayers) + 256;
            // With local client threads, both ends of each connection count here: 24,000 players
            // ask for 48,256 descriptors. With generator processes only the relay's ends do.
            RaiseFdLimit(FdsFor(maxPlayers) + (locals.empty() ? 0 : static_cast<rlim_t>(maxPlayers)));
            relay::RelayConfig config;
            config.host = "127.0.0.1";
            config.port = 0;
            config.maxConnections = maxPlayers + 64;
            config.maxRooms = 65536;
            config.statsInterval = std::chrono::milliseconds(0);
            config.logLevel = relay::LogLevel::Warn;
            config.tcpCongestion = opt.tcpCongestion;
            config.threads = opt.relayThreads;
            config.wsEnabled = opt.overWs;
            config.wsHost = "127.0.0.1";
            server = std::make_unique<relay::RelayServer>(config);
            server->Start();
            port = server->port();
            wsPort = server->wsPort();
            relayWhere = "relay in this process";
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot start: %s\n", e.what());
        return 1;
    }
    {
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        std::printf("%d relay loop(s), %s; %s%s; open-file limit here %llu\n", opt.relayThreads, relayWhere.c_str(),
                    opt.procs > 0 ? (std::to_string(opt.procs) + " generator processes x " +
                                     std::to_string(opt.threads) + " threads" +
                                     (opt.genCpus.empty() ? "" : " on cores " + CpuListText(opt.genCpus)))
                                        .c_str()
                                  : (std::to_string(opt.threads) + " generator threads in this process" +
                                     (opt.genCpus.empty() ? "" : " on cores " + CpuListText(opt.genCpus)))
                                        .c_str(),
                    transports.size() > 1 ? " per transport" : "", static_cast<unsigned long long>(lim.rlim_cur));
    }

    // A relay process holds one descriptor per player: past its open-file
    // limit it cannot take more, so larger steps would measure refusals.
    int relayCapacity = std::numeric_limits<int>::max();
    if (!server && relayPid > 0) {
        // The upper check also filters out "unlimited", which ReadFileLimit gives as the largest
        // long, and keeps the conversion to int below in range.
        if (const long limit = ReadFileLimit(relayPid); limit > 0 && limit < std::numeric_limits<int>::max()) {
            // Leaves some descriptors for the relay's own use and then rounds down to whole rooms:
            // a limit of 1024 with one loop gives 958, which becomes 956.
            relayCapacity = static_cast<int>(limit) - 64 - 2 * opt.relayThreads;
            relayCapacity -= relayCapacity % 4;
        }
    }
    if (relayCapacity < maxPlayers) {
        std::printf("the relay's open-file limit holds at most %d players (raise its hard limit to run more); "
                    "larger steps are cut to that\n",
                    relayCapacity);
    }
    std::vector<int> steps;
    for (int players : opt.steps) {
        const int p = std::min(players, relayCapacity);
        // Steps beyond the capacity shrink to it and are kept once: with a capacity of 956, the
        // list 250, 500, 750, 1000, 1500 becomes 250, 500, 750, 956.
        if (steps.empty() || p > steps.back()) steps.push_back(p);
    }
    // An in-process relay reports one total, which is put under `user`; its split is therefore not
    // printed. An unknown relay gives zeros, and the columns show n/a.
    const auto relayCpu = [&]() -> ProcCpu {
        if (server) return ProcCpu{server->cpuSeconds(), 0};
        if (relayPid > 0) {
            if (auto c = ReadProcCpu(relayPid)) return *c;
        }
        return {};
    };
    int exitCode = 0;
    for (std::size_t t = 0; t < transports.size() && exitCode == 0; ++t) {
        const Transport transport = transports[t];
        auto& gens = gensOf[t];
        {
            std::string why;
            for (auto& g : gens) {
                why = g->Start(transport == Transport::Tcp ? port : wsPort, transport);
                if (!why.empty()) break;
            }
            if (!why.empty()) {
                std::fprintf(stderr, "cannot start the %s generators: %s\n", TransportName(transport), why.c_str());
                exitCode = 1;
                break;
            }
        }
        std::printf("players over %s%s\n", TransportName(transport),
                    transport == Transport::WebSocket ? " (through the relay's WebSocket door)" : "");
        std::printf("%8s %6s %10s %11s %8s %8s %8s %9s %11s %12s %8s %6s %9s %9s\n", "players", "rooms", "sent/s",
                    "delivered/s", "p50 ms", "p99 ms", "p999 ms", "relay CPU", "usr/sys", "CPU/1000 pl.", "gen CPU",
                    "errors", "sends/msg", "relay RSS");
        std::fflush(stdout);
        int heldUnder5 = 0;
        double cpuPer1000AtHeld = 0;
        int failuresInRow = 0;
        bool cappedByFiles = false;
        for (int players : steps) {
            // Whole rooms only: 250 players become 62 rooms with 248 players, and the table shows
            // that real number.
            const int rooms = std::max(1, players / 4);
            if (players == relayCapacity) cappedByFiles = true;
            if (Clock::now() > deadline) {
                std::printf("time bound reached; stopping\n");
                break;
            }
            const int k = static_cast<int>(gens.size());
            // Totals for this step, not increases, shared as evenly as possible: 62 rooms on 4
            // generators are 16, 16, 15 and 15.
            for (int g = 0; g < k; ++g) gens[g]->AskRooms(rooms / k + (g < rooms % k ? 1 : 0));
            std::string failed;
            for (auto& g : gens) {
                // All generators are awaited even after one has failed, so that no reply is left
                // over to be mistaken for a later one. The first reason is the one printed.
                const std::string why = g->AwaitReady(deadline);
                if (!why.empty() && failed.empty()) failed = why;
            }
            if (!failed.empty()) {
                std::printf("step of %d players not run: %s\n", rooms * 4, failed.c_str());
                exitCode = 1;
                break;
            }

            std::this_thread::sleep_for(std::chrono::duration<double>(opt.warmupSeconds));
            {
                // Empties the counters before the window opens. They may hold errors from the
                // set-up, or deliveries of the last window that came after it was collected.
                StepResult discard;
                for (auto& g : gens) g->Collect(discard);
            }
            // The steady clock is the same in every process on this machine, so
            // one window serves every generator.
            const std::int64_t start = NowNs() + 20'000'000;
            const std::int64_t end = start + static_cast<std::int64_t>(opt.measureSeconds * 1e9);
            for (auto& g : gens) g->SetWindow(start, end);
            // The CPU readings are taken as close to the edges of the window as possible, because
            // their difference is divided by its length.
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(start)));
            const ProcCpu cpu0 = relayCpu();
            const auto relay0 = server ? server->stats() : relay::RelayStats{};
            double gen0 = 0;
            for (auto& g : gens) gen0 += g->CpuSeconds();
            std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(end)));
            const ProcCpu cpu1 = relayCpu();
            const auto relay1 = server ? server->stats() : relay::RelayStats{};
            double gen1 = 0;
            for (auto& g : gens) gen1 += g->CpuSeconds();
            // Late deliveries of messages sent inside the window still count.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            StepResult total;
            for (auto& g : gens) {
                const std::string why = g->Collect(total);
                if (!why.empty()) {
                    std::fprintf(stderr, "%s\n", why.c_str());
                    // A generator without a result counts as an error, so the step cannot pass as
                    // held on the numbers of the others.
                    ++total.errors;
                }
            }
            const double secs = opt.measureSeconds;
            const int actualPlayers = rooms * 4;
            // CPU seconds per second, that is, cores in use: 2 s of CPU in a window of 4 s is 0.5
            // and is printed as 50.0%. With 2000 players that makes 25.00% per 1000.
            const double relayCores = (cpu1.total() - cpu0.total()) / secs;
            const bool haveRelayCpu = server || relayPid > 0;
            const double p99 = total.latency.PercentileMs(0.99);
            const double lost = total.expected > 0 ? 1.0 - static_cast<double>(total.delivered) / total.expected : 0;
            char cpuText[16] = "n/a", splitText[24] = "n/a", per1000Text[16] = "n/a", sendsText[16] = "n/a";
            if (haveRelayCpu) {
                std::snprintf(cpuText, sizeof cpuText, "%.1f%%", relayCores * 100);
                std::snprintf(per1000Text, sizeof per1000Text, "%.2f%%", relayCores * 100 * 1000 / actualPlayers);
                if (!server) {
                    std::snprintf(splitText, sizeof splitText, "%.0f/%.0f%%", (cpu1.user - cpu0.user) / secs * 100,
                                  (cpu1.sys - cpu0.sys) / secs * 100);
                }
            }
            if (relayProcess) {
                // Lines of the last second of the window come just after it.
                std::this_thread::sleep_for(std::chrono::milliseconds(relayProcess ? 800 : 0));
                if (const auto spm = relayProcess->SendsPerMessage(start, end)) {
                    std::snprintf(sendsText, sizeof sendsText, "%.2f", *spm);
                }
            }
            // The in-process relay's counters are read directly, as differences over the window.
            // The test also keeps the division away from zero messages.
            if (server && relay1.messagesOut > relay0.messagesOut) {
                std::snprintf(sendsText, sizeof sendsText, "%.2f",
                              static_cast<double>(relay1.sendCalls - relay0.sendCalls) /
                                  static_cast<double>(relay1.messagesOut - relay0.messagesOut));
            }
            // The relay process's resident memory (the in-process relay shares
            // this process's, so it is not told apart).
            char rssText[16] = "n/a";
            if (!server && relayPid > 0) {
                if (const long kib = ReadRssKiB(relayPid); kib > 0) std::snprintf(rssText, sizeof rssText, "%.1fM", kib / 1024.0);
            }
            std::printf("%8d %6d %10.0f %11.0f %8.3f %8.3f %8.3f %9s %11s %12s %7.1f%% %6lld %9s %9s%s\n", actualPlayers,
                        rooms, total.sent / secs, total.delivered / secs, total.latency.PercentileMs(0.5), p99,
                        total.latency.PercentileMs(0.999), cpuText, splitText, per1000Text, (gen1 - gen0) / secs * 100,
                        static_cast<long long>(total.errors), sendsText, rssText,
                        lost > 0.01 ? "  (deliveries short of expected)" : "");
            std::fflush(stdout);
            // A good p99 is not enough: a lost message has no latency and would make a failing
            // relay look fast. So the losses must stay within 1% and no error may have occurred.
            const bool held = p99 < 5.0 && lost <= 0.01 && total.errors == 0;
            if (held) {
                heldUnder5 = actualPlayers;
                cpuPer1000AtHeld = relayCores * 100 * 1000 / actualPlayers;
                failuresInRow = 0;
            } else {
                // Counts steps in a row, since a held step sets it back to 0. One poor step among
                // good ones therefore does not end the run.
                ++failuresInRow;
            }
            if (p99 > opt.stopAboveP99Ms) {
                std::printf("p99 above %.0f ms; not growing further\n", opt.stopAboveP99Ms);
                break;
            }
            if (failuresInRow >= opt.stopAfterFailures) {
                std::printf("%d steps in a row not held at p99 < 5 ms; not growing further\n", failuresInRow);
                break;
            }
        }
        double load1 = 0, load5 = 0, load15 = 0;
        // Printed beside the result to show how busy the machine was altogether, as other work on
        // it would affect the latencies. Values that cannot be read appear as zeros.
        if (FILE* f = std::fopen("/proc/loadavg", "r")) {
            if (std::fscanf(f, "%lf %lf %lf", &load1, &load5, &load15) != 3) load1 = load5 = load15 = 0;
            std::fclose(f);
        }
        std::printf("largest load held with p99 < 5 ms over %s: %d players on %d relay loop(s) (relay CPU %.2f%% of "
                    "one core per 1000 players); load average %.2f %.2f %.2f%s\n",
                    TransportName(transport), heldUnder5, opt.relayThreads, cpuPer1000AtHeld, load1, load5, load15,
                    cappedByFiles && heldUnder5 == relayCapacity ? "; capped by the relay's open-file limit" : "");
        std::fflush(stdout);
        // Its players leave before the next transport's arrive.
        gens.clear();
        // Gives the relay a moment to notice the closed connections, so that their clean-up does
        // not fall into the first step of the next transport.
        if (t + 1 < transports.size()) std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    // Also ends generators that are still there after an early stop, such as the unused set of a
    // second transport. The clients go before the relay is stopped.
    gensOf.clear();
    if (server) server->Stop();
    if (relayProcess) {
        const int status = relayProcess->Stop();
        // The relay is expected to end with 0 when asked to stop. Another status makes the whole
        // run fail, even if its measurements were complete.
        if (status != 0) {
            std::printf("the relay exited with status %d on SIGTERM\n", status);
            exitCode = 1;
        }
    }
    return exitCode;
}
