// karvoth-relay-load: load generator for the relay server.
//
// Starts a relay in this process on 127.0.0.1 and drives it with rooms of
// four players carrying the game's real traffic: every player sends its hero
// state (~70 bytes) to all others 10 times a second, and each room's host
// sends world messages of 100-1300 bytes 40 times a second. The load grows in
// steps; for each step it prints delivered messages per second, the forward
// latency (client send to client receipt through the relay) at p50/p99/p999,
// and the relay thread's CPU. Loopback only; the whole run is bounded.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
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

namespace {

using namespace karvoth;
using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;

std::int64_t NowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

double ThreadCpuSeconds(clockid_t cid) {
    timespec ts{};
    if (clock_gettime(cid, &ts) != 0) return 0;
    return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
}

struct Options {
    std::vector<int> steps = {250, 500, 750, 1000, 1500, 2000, 3000, 4000, 6000, 8000, 10000, 12000, 16000, 20000, 24000};
    double warmupSeconds = 1.5;
    double measureSeconds = 4.0;
    double maxSeconds = 240;
    int threads = 8;
    int relayThreads = 1;  // the relay's event loops
    int heroRate = 10;
    int worldRate = 40;
    int heroBytes = 70;
    int worldMin = 100;
    int worldMax = 1300;
    double stopAboveP99Ms = 50;  // stop growing once the relay is clearly saturated
    std::string tcpCongestion;    // both ends; empty: the system's
    // An external server instead of the in-process relay (e.g. one pinned to
    // a core of its own, or the send-per-message forwarder); its CPU is read
    // from /proc/<serverPid>/stat when given.
    std::string connectHost;
    std::uint16_t connectPort = 0;
    int serverPid = 0;
};

// Total CPU (all threads) of another process, in seconds; 0 if unreadable.
double ProcessCpuSeconds(int pid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    char buf[1024];
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
    std::fclose(f);
    buf[n] = 0;
    // Fields after the command name, which is in parentheses and may hold spaces.
    const char* p = std::strrchr(buf, ')');
    if (!p) return 0;
    unsigned long long utime = 0, stime = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &utime, &stime) != 2) return 0;
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Latency histogram: 10 us buckets up to 2 s, then one overflow bucket.
class Histogram {
public:
    static constexpr std::int64_t kBucketNs = 10'000;
    static constexpr std::size_t kBuckets = 200'000;

    Histogram() : counts_(kBuckets + 1, 0) {}
    void Add(std::int64_t ns) {
        std::size_t b = ns < 0 ? 0 : static_cast<std::size_t>(ns / kBucketNs);
        if (b > kBuckets) b = kBuckets;
        ++counts_[b];
        ++total_;
    }
    void Merge(const Histogram& o) {
        for (std::size_t i = 0; i < counts_.size(); ++i) counts_[i] += o.counts_[i];
        total_ += o.total_;
    }
    void Clear() {
        std::fill(counts_.begin(), counts_.end(), 0);
        total_ = 0;
    }
    std::int64_t total() const { return total_; }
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

// Blocking helpers for setting a room up.
void WriteAll(int fd, const Bytes& b) {
    std::size_t done = 0;
    while (done < b.size()) {
        const ssize_t n = ::send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error(std::string("send: ") + std::strerror(errno));
        done += static_cast<std::size_t>(n);
    }
}

Bytes ReadFrameBlocking(int fd) {
    auto readExact = [fd](std::uint8_t* p, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            pollfd pf{fd, POLLIN, 0};
            if (::poll(&pf, 1, 10000) <= 0) throw std::runtime_error("relay did not answer in 10 s");
            const ssize_t r = ::recv(fd, p + got, n - got, 0);
            if (r <= 0) throw std::runtime_error("relay closed the connection during set-up");
            got += static_cast<std::size_t>(r);
        }
    };
    std::uint8_t head[4];
    readExact(head, 4);
    const std::int32_t n = wire::GetBigEndian32(head);
    if (n < 1 || n > wire::kMaxFrameLength) throw std::runtime_error("bad frame from relay");
    Bytes msg(static_cast<std::size_t>(n));
    readExact(msg.data(), msg.size());
    return msg;
}

Bytes ExpectTag(int fd, std::uint16_t tag) {
    for (;;) {
        Bytes m = ReadFrameBlocking(fd);
        wire::MessageReader r(m);
        if (r.tag() == tag) return m;
        if (r.tag() == RelayTag::Ping || r.tag() == RelayTag::PlayerEntered) continue;
        throw std::runtime_error("expected tag " + std::to_string(tag) + ", got " + std::to_string(r.tag()));
    }
}

Bytes Frame(std::uint16_t tag, const std::function<void(wire::FrameBuilder&)>& fields) {
    Bytes out;
    wire::FrameBuilder b(out, tag);
    if (fields) fields(b);
    b.Finish();
    return out;
}

int ConnectLoopback(const std::string& host, std::uint16_t port, const std::string& congestion) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string("socket: ") + std::strerror(errno));
    const int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (!congestion.empty()) {
        setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, congestion.data(), static_cast<socklen_t>(congestion.size()));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (!host.empty() && inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) {
        ::close(fd);
        throw std::runtime_error("not a numeric IPv4 address: " + host);
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        const int err = errno;
        ::close(fd);
        throw std::runtime_error(std::string("connect: ") + std::strerror(err));
    }
    return fd;
}

struct Player {
    int fd = -1;
    std::size_t index = 0;
    std::int32_t id = 0;
    std::uint16_t room = 0;
    bool host = false;
    wire::FrameDecoder in;
    Bytes out;
    std::size_t outOffset = 0;
    bool wantWrite = false;
};

struct StepResult {
    Histogram latency;
    std::int64_t delivered = 0;
    std::int64_t sent = 0;
    std::int64_t expected = 0;  // deliveries the sent messages should make
    std::int64_t errors = 0;
};

class Worker {
public:
    Worker(int index, std::uint16_t port, const Options& opt) : index_(index), port_(port), opt_(opt) {
        epfd_ = epoll_create1(EPOLL_CLOEXEC);
        rng_.seed(static_cast<unsigned>(1234 + index));
    }
    ~Worker() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        for (auto& p : players_) ::close(p->fd);
        ::close(epfd_);
    }

    void Start() { thread_ = std::thread([this] { Run(); }); }

    std::atomic<int> targetRooms{0};
    std::atomic<int> readyRooms{0};
    std::atomic<std::int64_t> windowStart{0}, windowEnd{0};
    std::atomic<bool> failed{false};
    std::string failure;

    StepResult Collect() {
        std::lock_guard lock(mutex_);
        StepResult r = std::move(result_);
        result_ = StepResult{};
        return r;
    }
    double CpuSeconds() const { return haveCpu_ ? ThreadCpuSeconds(cpu_) : 0; }

private:
    struct Due {
        std::int64_t at;
        std::size_t player;
        bool world;
        bool operator>(const Due& o) const { return at > o.at; }
    };

    void Run() {
        pthread_getcpuclockid(pthread_self(), &cpu_);
        haveCpu_ = true;
        std::vector<epoll_event> events(512);
        while (!stop_) {
            if (readyRooms < targetRooms) {
                try {
                    AddRoom();
                } catch (const std::exception& e) {
                    failure = e.what();
                    failed = true;
                    return;
                }
                continue;
            }
            std::int64_t now = NowNs();
            std::int64_t waitNs = 5'000'000;
            if (!due_.empty()) waitNs = std::clamp<std::int64_t>(due_.top().at - now, 0, waitNs);
            const timespec timeout{0, static_cast<long>(waitNs)};
            const int n = epoll_pwait2(epfd_, events.data(), static_cast<int>(events.size()), &timeout, nullptr);
            for (int i = 0; i < n; ++i) {
                Player& p = *players_[events[i].data.u64];
                if (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) Read(p);
                if (events[i].events & EPOLLOUT) Flush(p);
            }
            now = NowNs();
            while (!due_.empty() && due_.top().at <= now) {
                Due d = due_.top();
                due_.pop();
                SendGame(d.player, d.world, now);
                const std::int64_t period = 1'000'000'000LL / (d.world ? opt_.worldRate : opt_.heroRate);
                // Keep the schedule; if this thread fell behind, do not burst.
                d.at = std::max(d.at + period, now - period);
                due_.push(d);
            }
        }
    }

    void AddRoom() {
        const std::string name = "load-" + std::to_string(index_) + "-" + std::to_string(readyRooms.load());
        std::vector<std::unique_ptr<Player>> room;
        for (int k = 0; k < 4; ++k) {
            auto p = std::make_unique<Player>();
            p->fd = ConnectLoopback(opt_.connectHost, port_, opt_.tcpCongestion);
            ExpectTag(p->fd, RelayTag::Identify);
            WriteAll(p->fd, Frame(RelayTag::Identify, [](wire::FrameBuilder& b) { b.Write(kDefaultGameId); }));
            ExpectTag(p->fd, RelayTag::Accepted);
            if (k == 0) {
                WriteAll(p->fd, Frame(RelayTag::CreateRoom, [&](wire::FrameBuilder& b) {
                             b.Write(name).Write("load").Write("Level1").Write(std::int32_t{4}).Write(false);
                         }));
            } else {
                WriteAll(p->fd, Frame(RelayTag::ConnectRoom,
                                      [&](wire::FrameBuilder& b) { b.Write(name).Write("load"); }));
            }
            Bytes entered = ExpectTag(p->fd, RelayTag::RoomEntered);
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
        std::uniform_int_distribution<std::int64_t> phase(0, 100'000'000);
        for (auto& p : room) {
            const int fl = fcntl(p->fd, F_GETFL);
            fcntl(p->fd, F_SETFL, fl | O_NONBLOCK);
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
        ++readyRooms;
    }

    void SendGame(std::size_t index, bool world, std::int64_t now) {
        Player& p = *players_[index];
        int size = opt_.heroBytes;
        if (world) size = std::uniform_int_distribution<int>(opt_.worldMin, opt_.worldMax)(rng_);
        payload_.assign(static_cast<std::size_t>(size), 0x42);
        std::memcpy(payload_.data(), &now, sizeof now);
        wire::FrameBuilder b(p.out, RelayTag::GameMessage);
        b.Write(p.room).Write(RelayTag::AllOthers).Write(std::int32_t{world ? 3 : 2});
        b.Write(std::span<const std::uint8_t>(payload_));
        b.Finish();
        if (now >= windowStart.load(std::memory_order_relaxed) && now < windowEnd.load(std::memory_order_relaxed)) {
            std::lock_guard lock(mutex_);
            ++result_.sent;
            result_.expected += 3;
        }
        if (!p.wantWrite) Flush(p);
    }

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

    void SetWrite(Player& p, bool on) {
        if (p.wantWrite == on) return;
        epoll_event ev{};
        ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
        ev.data.u64 = p.index;
        epoll_ctl(epfd_, EPOLL_CTL_MOD, p.fd, &ev);
        p.wantWrite = on;
    }

    void Error() {
        std::lock_guard lock(mutex_);
        ++result_.errors;
    }

    void Read(Player& p) {
        for (;;) {
            auto room = p.in.PrepareWrite(65536);
            const ssize_t n = ::recv(p.fd, room.data(), room.size(), 0);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                epoll_ctl(epfd_, EPOLL_CTL_DEL, p.fd, nullptr);
                Error();
                return;
            }
            if (n < 0) break;
            p.in.Commit(static_cast<std::size_t>(n));
            const std::int64_t now = NowNs();
            const std::int64_t ws = windowStart.load(std::memory_order_relaxed);
            const std::int64_t we = windowEnd.load(std::memory_order_relaxed);
            std::span<const std::uint8_t> frame;
            std::lock_guard lock(mutex_);
            while (p.in.Next(frame) == wire::FrameDecoder::Status::Frame) {
                wire::MessageReader r(frame);
                if (r.tag() == RelayTag::GameMessage) {
                    r.ReadInt();
                    auto body = r.ReadBytesView();
                    std::int64_t sentAt = 0;
                    std::memcpy(&sentAt, body.data(), sizeof sentAt);
                    if (sentAt >= ws && sentAt < we) {
                        ++result_.delivered;
                        result_.latency.Add(now - sentAt);
                    }
                } else if (r.tag() == RelayTag::Ping) {
                    wire::FrameBuilder b(p.out, RelayTag::Ping);
                    b.Finish();
                } else if (r.tag() == RelayTag::PlayerLeft) {
                    ++result_.errors;
                }
            }
            p.in.ReleaseIfEmpty(16 * 1024);
            if (static_cast<std::size_t>(n) < room.size()) break;
        }
        if (!p.out.empty() && !p.wantWrite) Flush(p);
    }

    int index_;
    std::uint16_t port_;
    const Options& opt_;
    int epfd_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    clockid_t cpu_{};
    std::atomic<bool> haveCpu_{false};
    std::vector<std::unique_ptr<Player>> players_;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> due_;
    std::mt19937 rng_;
    Bytes payload_;
    std::mutex mutex_;
    StepResult result_;
};

void RaiseFdLimit(rlim_t want) {
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    if (lim.rlim_cur >= want) return;
    rlimit raised = lim;
    raised.rlim_cur = want;
    if (raised.rlim_max < want) raised.rlim_max = want;  // needs privileges
    if (setrlimit(RLIMIT_NOFILE, &raised) != 0) {
        raised.rlim_max = lim.rlim_max;
        raised.rlim_cur = std::min(want, lim.rlim_max);
        setrlimit(RLIMIT_NOFILE, &raised);
    }
    getrlimit(RLIMIT_NOFILE, &lim);
    std::fprintf(stderr, "file descriptor limit: %llu\n", static_cast<unsigned long long>(lim.rlim_cur));
}

std::vector<int> ParseList(const std::string& s) {
    std::vector<int> out;
    std::stringstream ss(s);
    std::string item;
    while (std::getline(ss, item, ',')) out.push_back(std::stoi(item));
    return out;
}

void Usage() {
    std::puts(
        "Usage: karvoth-relay-load [OPTION VALUE]...\n"
        "Drives an in-process relay on 127.0.0.1 with rooms of 4 players and reports, per load\n"
        "step, delivered messages/s, forward latency p50/p99/p999 and relay CPU.\n"
        "  --steps N,N,...        players per step, rounded to rooms of 4 (default 250,500,...,10000)\n"
        "  --warmup SECONDS       time after each step's set-up before measuring (default 1.5)\n"
        "  --measure SECONDS      measured time per step (default 4)\n"
        "  --threads N            client threads (default 8)\n"
        "  --relay-threads N      the relay's event loops (default 1)\n"
        "  --max-seconds SECONDS  bound on the whole run (default 240)\n"
        "  --stop-above-p99 MS    stop once a step's p99 passes this (default 50)\n"
        "  --tcp-congestion NAME  congestion control on both ends, e.g. cubic (default: system's)\n"
        "  --connect HOST:PORT    drive a server already running there instead of an in-process relay\n"
        "  --server-pid PID       with --connect: read that process's CPU for the relay CPU columns\n"
        "  --help");
}

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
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
                opt.steps = ParseList(next());
            } else if (a == "--warmup") {
                opt.warmupSeconds = std::stod(next());
            } else if (a == "--measure") {
                opt.measureSeconds = std::stod(next());
            } else if (a == "--threads") {
                opt.threads = std::max(1, std::stoi(next()));
            } else if (a == "--relay-threads") {
                opt.relayThreads = std::clamp(std::stoi(next()), 1, 64);
            } else if (a == "--max-seconds") {
                opt.maxSeconds = std::stod(next());
            } else if (a == "--tcp-congestion") {
                opt.tcpCongestion = next();
            } else if (a == "--connect") {
                const std::string v = next();
                const auto colon = v.rfind(':');
                if (colon == std::string::npos) throw std::invalid_argument(v);
                opt.connectHost = v.substr(0, colon);
                opt.connectPort = static_cast<std::uint16_t>(std::stoi(v.substr(colon + 1)));
            } else if (a == "--server-pid") {
                opt.serverPid = std::stoi(next());
            } else if (a == "--stop-above-p99") {
                opt.stopAboveP99Ms = std::stod(next());
            } else {
                std::fprintf(stderr, "unknown option %s (see --help)\n", a.c_str());
                return 2;
            }
        } catch (const std::exception&) {
            std::fprintf(stderr, "bad value for %s\n", a.c_str());
            return 2;
        }
    }
    signal(SIGPIPE, SIG_IGN);
    const int maxPlayers = *std::max_element(opt.steps.begin(), opt.steps.end());
    RaiseFdLimit(static_cast<rlim_t>(maxPlayers) * 2 + 256);

    relay::RelayConfig config;
    config.host = "127.0.0.1";
    config.port = 0;
    config.maxConnections = maxPlayers + 64;
    config.maxRooms = 65536;
    config.statsInterval = std::chrono::milliseconds(0);
    config.logLevel = relay::LogLevel::Warn;
    config.tcpCongestion = opt.tcpCongestion;
    config.threads = opt.relayThreads;
    std::optional<relay::RelayServer> server;
    if (opt.connectPort == 0) {
        server.emplace(config);
        server->Start();
    }
    const std::uint16_t port = server ? server->port() : opt.connectPort;
    const auto serverCpu = [&] { return server ? server->cpuSeconds() : ProcessCpuSeconds(opt.serverPid); };
    const auto serverStats = [&] { return server ? server->stats() : relay::RelayStats{}; };

    std::vector<std::unique_ptr<Worker>> workers;
    for (int t = 0; t < opt.threads; ++t) workers.push_back(std::make_unique<Worker>(t, port, opt));
    for (auto& w : workers) w->Start();

    const auto runStart = Clock::now();
    const auto deadline = runStart + std::chrono::duration<double>(opt.maxSeconds);
    std::printf("%8s %6s %12s %12s %9s %9s %9s %10s %14s %10s %7s\n", "players", "rooms", "sent/s",
                "delivered/s", "p50 ms", "p99 ms", "p999 ms", "relay CPU", "CPU/1000 pl.", "client CPU",
                "errors");
    std::printf("(sends/msg: the relay's send() calls per message it queued, in the measured window)\n");
    int heldUnder5 = 0;
    double cpuPer1000AtHeld = 0;
    for (int players : opt.steps) {
        const int rooms = std::max(1, players / 4);
        if (Clock::now() > deadline) {
            std::printf("time bound reached; stopping\n");
            break;
        }
        for (std::size_t t = 0; t < workers.size(); ++t) {
            workers[t]->targetRooms = rooms / opt.threads + (static_cast<int>(t) < rooms % opt.threads ? 1 : 0);
        }
        bool failed = false;
        for (auto& w : workers) {
            while (w->readyRooms < w->targetRooms && !w->failed && Clock::now() < deadline) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (w->failed) {
                std::fprintf(stderr, "set-up failed: %s\n", w->failure.c_str());
                failed = true;
            }
        }
        if (failed || Clock::now() > deadline) break;

        std::this_thread::sleep_for(std::chrono::duration<double>(opt.warmupSeconds));
        for (auto& w : workers) w->Collect();
        const std::int64_t start = NowNs();
        const std::int64_t end = start + static_cast<std::int64_t>(opt.measureSeconds * 1e9);
        for (auto& w : workers) {
            w->windowEnd = end;
            w->windowStart = start;
        }
        const double cpu0 = serverCpu();
        const auto relay0 = serverStats();
        double client0 = 0;
        for (auto& w : workers) client0 += w->CpuSeconds();
        std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(end)));
        const double cpu1 = serverCpu();
        const auto relay1 = serverStats();
        double client1 = 0;
        for (auto& w : workers) client1 += w->CpuSeconds();
        // Late deliveries of messages sent inside the window still count.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        StepResult total;
        for (auto& w : workers) {
            StepResult r = w->Collect();
            total.latency.Merge(r.latency);
            total.delivered += r.delivered;
            total.sent += r.sent;
            total.expected += r.expected;
            total.errors += r.errors;
        }
        const double secs = opt.measureSeconds;
        const int actualPlayers = rooms * 4;
        const double relayCpu = (cpu1 - cpu0) / secs;  // cores
        const double p99 = total.latency.PercentileMs(0.99);
        const double lost = total.expected > 0 ? 1.0 - static_cast<double>(total.delivered) / total.expected : 0;
        const double sendsPerMessage =
            relay1.messagesOut > relay0.messagesOut
                ? static_cast<double>(relay1.sendCalls - relay0.sendCalls) / (relay1.messagesOut - relay0.messagesOut)
                : 0;
        std::printf("%8d %6d %12.0f %12.0f %9.3f %9.3f %9.3f %9.1f%% %13.2f%% %9.1f%% %7lld  sends/msg %.2f%s\n",
                    actualPlayers,
                    rooms, total.sent / secs, total.delivered / secs, total.latency.PercentileMs(0.5), p99,
                    total.latency.PercentileMs(0.999), relayCpu * 100, relayCpu * 100 * 1000 / actualPlayers,
                    (client1 - client0) / secs * 100, static_cast<long long>(total.errors), sendsPerMessage,
                    lost > 0.01 ? "  (deliveries short of expected)" : "");
        std::fflush(stdout);
        if (p99 < 5.0 && lost <= 0.01 && total.errors == 0) {
            heldUnder5 = actualPlayers;
            cpuPer1000AtHeld = relayCpu * 100 * 1000 / actualPlayers;
        }
        if (p99 > opt.stopAboveP99Ms) {
            std::printf("p99 above %.0f ms; not growing further\n", opt.stopAboveP99Ms);
            break;
        }
    }
    double load1 = 0, load5 = 0, load15 = 0;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf %lf %lf", &load1, &load5, &load15) != 3) load1 = load5 = load15 = 0;
        std::fclose(f);
    }
    std::printf("largest load held with p99 < 5 ms: %d players on %d relay loop(s) (relay CPU %.2f%% of one core "
                "per 1000 players); load average %.2f %.2f %.2f\n",
                heldUnder5, opt.relayThreads, cpuPer1000AtHeld, load1, load5, load15);
    workers.clear();
    if (server) server->Stop();
    return 0;
}
