#include "relay/RelayServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <vector>

#if KARVOTH_HAVE_LIBURING
#include <liburing.h>
#endif

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "relay/RelayRequest.h"
#include "relay/RoomTable.h"

namespace karvoth::relay {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerWake = 4;          // fairness: one busy socket cannot starve others
constexpr int kAcceptsPerWake = 256;
constexpr std::size_t kKeepInputBuffer = 16 * 1024;
constexpr std::size_t kKeepOutputBuffer = 64 * 1024;
constexpr auto kHousekeepingPeriod = std::chrono::milliseconds(100);
constexpr auto kRefusedCloseGrace = std::chrono::milliseconds(1000);
constexpr int kDropLogsPerSecond = 20;
constexpr int kMaxMoves = 3;  // a join chasing a room re-made elsewhere gives up after this
constexpr unsigned kRingEntries = 1024;  // sends per io_uring_enter at most

// Single-writer counter readable from other threads.
class Counter {
public:
    void Add(std::int64_t n = 1) { v_.store(v_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed); }
    void Set(std::int64_t n) { v_.store(n, std::memory_order_relaxed); }
    std::int64_t Get() const { return v_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> v_{0};
};

// What the relay remembers of one remote address: its open connections and
// its recent refused room requests.
struct AddressState {
    int connections = 0;
    std::deque<Clock::time_point> refusals;  // within the address window
    Clock::time_point blockedUntil{};
    int strikes = 0;  // blocks so far; each doubles the next
    bool limitLogged = false;
    Clock::time_point lastSeen{};
};

// A create or join carried by a connection that moves to another loop; the
// loop it arrives on carries it out.
using Carried = std::variant<std::monostate, CreateRoomRequest, ConnectRoomRequest>;

struct Conn : RoomSeat {
    enum class State { AwaitingId, Identified };

    int fd = -1;
    std::string peer;     // address:port, for log lines
    std::string address;  // address only: the key of the per-address limits
    bool loopback = false;
    State state = State::AwaitingId;
    bool dead = false;
    bool closing = false;    // refused: close once the refusal is written
    bool overflow = false;   // send queue limit passed: close after this batch
    bool dirty = false;      // has output to flush after this batch
    bool wantWrite = false;  // EPOLLOUT registered
    bool moving = false;     // handed to another loop at the end of this round
    int moves = 0;
    Carried carried;
    Clock::time_point accepted;
    Clock::time_point lastHeard;
    wire::FrameDecoder in;
    std::vector<std::uint8_t> out;
    std::size_t outOffset = 0;
    std::deque<Clock::time_point> refusals;  // refused room requests within the window

    std::size_t pending() const { return out.size() - outOffset; }
};

struct LoopCounters {
    Counter connections, players, accepted, in, out, bytesIn, bytesOut, dropped, refused, bad, slow, timeout,
        overBudget, refusalRate, perAddress, movedIn, sends;
};

}  // namespace

class Loop;

// What every loop shares: the room table (names, indexes, ids, members),
// the per-address limits and the totals. Taken under `mutex` by room
// requests, accepts and closes only; forwarding a game message reads the
// sender's room without it, because a room's members change only on the
// loop that owns the room, and other loops read them under the mutex.
class RelayServer::Impl {
public:
    explicit Impl(RelayConfig config)
        : cfg_(std::move(config)), table_({cfg_.maxRooms, cfg_.maxRoomPlayers}) {}
    ~Impl() { Stop(); }

    void Start();
    void Stop();
    void Log(LogLevel level, const std::string& line);
    int LeastLoaded(int self) const;

    RelayConfig cfg_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint16_t> port_{0};
    std::atomic<bool> stopRequested_{false};
    std::mutex startStop_;

    std::mutex mutex_;
    RoomTable table_;
    std::unordered_map<std::string, AddressState> addresses_;
    Clock::time_point nextAddressPrune_{};

    std::atomic<std::int64_t> totalConns_{0};
    // Unsent bytes of every loop: the sum of the loops' own counters, so the
    // forwarding path never writes a cache line that other cores write too.
    std::int64_t QueuedBytes() const;
    std::vector<std::unique_ptr<Loop>> loops_;
    int listenFd_ = -1;
};

class Loop {
public:
    Loop(RelayServer::Impl& s, int index) : s_(s), cfg_(s.cfg_), index_(index) {}

    void Open();  // epoll and wake-up; throws std::system_error
    void Begin() { thread_ = std::thread([this] { Run(); }); }
    void Join() {
        if (thread_.joinable()) thread_.join();
    }
    void Wake() {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    }
    // From any thread: a connection this loop is to own from now on.
    void Post(std::unique_ptr<Conn> c) {
        {
            std::lock_guard lock(inboxMutex_);
            inbox_.push_back(std::move(c));
        }
        Wake();
    }
    double CpuSeconds() const;
    RelayStats Stats() const;
    // After every loop has stopped (another loop may still wake or post to
    // this one until then): closes what is left in the inbox and the fds.
    void Release() {
        std::lock_guard lock(inboxMutex_);
        for (auto& c : inbox_) ::close(c->fd);
        inbox_.clear();
        if (epollFd_ >= 0) ::close(epollFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        epollFd_ = wakeFd_ = -1;
    }
    ~Loop() { Release(); }

    LoopCounters n_;
    std::atomic<std::int64_t> load_{0};  // players in this loop's rooms and players moving in
    std::atomic<std::int64_t> heaviest_{0};  // the most unsent bytes one of its connections holds
    // Bytes this loop queued minus the bytes it sent or dropped. A connection
    // can be queued on one loop and sent on another, so one loop's figure
    // may go below zero; the sum over the loops is exact. A line of its own.
    struct alignas(64) {
        std::atomic<std::int64_t> v{0};
    } queued_;
    void AddQueued(std::int64_t n) { queued_.v.fetch_add(n, std::memory_order_relaxed); }

private:
    void Run();
    void Log(LogLevel level, const std::string& line) { s_.Log(level, line); }
    void LogDrop(const Conn& c, const std::string& what);

    void OnAccept(Clock::time_point now);
    void Adopt(Clock::time_point now);
    void OnReadable(Conn* c, Clock::time_point now);
    void Decode(Conn* c);
    void HandleFrame(Conn* c, std::span<const std::uint8_t> frame);
    void HandleIdentified(Conn* c, Request& request);
    void CreateRoom(Conn* c, const CreateRoomRequest& q);
    void ConnectRoom(Conn* c, const ConnectRoomRequest& q);
    void MoveTo(Conn* c, int loop, Carried what);
    void ForwardGameMessage(Conn* c, const GameMessageRequest& q);
    void SendRoomList(Conn* c);

    void SendSimple(Conn* c, std::uint16_t tag);
    void SendPlayerEvent(Conn* c, std::uint16_t tag, std::int32_t playerId);
    void SendRoomEntered(Conn* c);
    void Enqueue(Conn* c, std::span<const std::uint8_t> frames);
    void Refuse(Conn* c, const std::string& why);
    bool RoomRequestBlocked(Conn* c);
    void RefuseRoomRequest(Conn* c, const std::string& why);

    void RemoveFromRoom(Conn* c);  // takes the table lock
    void Flush(Conn* c);
    void SetWriteInterest(Conn* c, bool on);
    bool Watch(Conn* c);
    void Close(Conn* c, const std::string& reason, Counter* category);
    void FlushRound();
    void FlushBatch(std::vector<Conn*>& conns);
    void TrimToBudget();
    void FinishMoves();
    void Housekeeping(Clock::time_point now);
    void PruneAddresses(Clock::time_point now);
    void StatsLine(Clock::time_point now);
    void Shutdown();

    RelayServer::Impl& s_;
    const RelayConfig& cfg_;
    const int index_;
    std::thread thread_;
    int epollFd_ = -1;
    int wakeFd_ = -1;
    std::atomic<clockid_t> cpuClock_{0};
    std::atomic<bool> haveCpuClock_{false};
    std::atomic<double> finalCpu_{0.0};

    std::mutex inboxMutex_;
    std::vector<std::unique_ptr<Conn>> inbox_;
    std::vector<std::unique_ptr<Conn>> arrived_;

    std::unordered_map<std::int32_t, std::unique_ptr<Conn>> conns_;
    std::vector<std::unique_ptr<Conn>> graveyard_;
    // Connections with output to flush, and those past their queue limit.
    // They are walked over snapshots (walkDirty_, walkOverflow_): closing a
    // connection during a walk queues 10005 for its mates, which adds to
    // these lists, and a closed connection stays in graveyard_ until no list
    // can point at it.
    std::vector<Conn*> dirty_;
    std::vector<Conn*> overflowed_;
    std::vector<Conn*> walkDirty_;
    std::vector<Conn*> walkOverflow_;
    std::vector<std::pair<std::int32_t, int>> moves_;  // connection id, loop
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> listFrame_;  // the last room list built, framed
    std::uint64_t listVersion_ = 0;
    bool haveList_ = false;
    std::vector<std::uint8_t> readBuf_ = std::vector<std::uint8_t>(kReadChunk);

    bool listenPaused_ = false;
    Clock::time_point listenResume_{};
    Clock::time_point nextHousekeeping_{};
    Clock::time_point nextPing_{};
    Clock::time_point nextStats_{};
    Clock::time_point lastStats_{};
    std::int64_t lastIn_ = 0, lastOut_ = 0, lastDropped_ = 0, lastSends_ = 0;
    Clock::time_point dropWindow_{};
    int dropLogs_ = 0;
    std::int64_t dropLogsSuppressed_ = 0;
    bool idsExhaustedLogged_ = false;
    bool congestionWarned_ = false;
#if KARVOTH_HAVE_LIBURING
    io_uring ring_{};
    bool haveRing_ = false;
#endif
};

// ---------------------------------------------------------------- lifecycle

void RelayServer::Impl::Start() {
    std::lock_guard lock(startStop_);
    if (running_) throw std::logic_error("RelayServer already running");
    if (cfg_.threads < 1 || cfg_.threads > 64) throw std::invalid_argument("relay: threads must be 1..64");

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    const std::string service = std::to_string(cfg_.port);
    const int gai = getaddrinfo(cfg_.host.empty() ? nullptr : cfg_.host.c_str(), service.c_str(),
                                &hints, &res);
    if (gai != 0) {
        throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                                "relay: cannot resolve listen host \"" + Printable(cfg_.host) +
                                    "\": " + gai_strerror(gai));
    }
    int fd = -1;
    int lastErr = 0;
    for (addrinfo* ai = res; ai; ai = ai->ai_next) {
        fd = socket(ai->ai_family, ai->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            lastErr = errno;
            continue;
        }
        const int one = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (bind(fd, ai->ai_addr, ai->ai_addrlen) == 0 && listen(fd, 4096) == 0) break;
        lastErr = errno;
        ::close(fd);
        fd = -1;
    }
    freeaddrinfo(res);
    if (fd < 0) {
        throw std::system_error(lastErr, std::generic_category(),
                                "relay: cannot listen on " + cfg_.host + ":" + service);
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
    std::uint16_t port = 0;
    if (bound.ss_family == AF_INET) port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    if (bound.ss_family == AF_INET6) port = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);

    loops_.clear();
    try {
        for (int i = 0; i < cfg_.threads; ++i) {
            loops_.push_back(std::make_unique<Loop>(*this, i));
            loops_.back()->Open();
        }
    } catch (...) {
        loops_.clear();
        ::close(fd);
        throw;
    }
    listenFd_ = fd;
    port_ = port;
    stopRequested_ = false;
    totalConns_ = 0;
    running_ = true;
    for (auto& loop : loops_) loop->Begin();
}

void RelayServer::Impl::Stop() {
    std::lock_guard lock(startStop_);
    if (!running_) return;
    stopRequested_ = true;
    for (auto& loop : loops_) loop->Wake();
    for (auto& loop : loops_) loop->Join();
    for (auto& loop : loops_) loop->Release();
    ::close(listenFd_);
    listenFd_ = -1;
    {
        std::lock_guard tableLock(mutex_);
        table_.Clear();
        addresses_.clear();
    }
    totalConns_ = 0;
    for (auto& loop : loops_) loop->queued_.v = 0;
    running_ = false;
    Log(LogLevel::Info, "stopped");
}

std::int64_t RelayServer::Impl::QueuedBytes() const {
    std::int64_t total = 0;
    for (const auto& loop : loops_) total += loop->queued_.v.load(std::memory_order_relaxed);
    return total;
}

int RelayServer::Impl::LeastLoaded(int self) const {
    int best = self;
    std::int64_t bestLoad = loops_[self]->load_.load(std::memory_order_relaxed);
    for (int i = 0; i < static_cast<int>(loops_.size()); ++i) {
        const std::int64_t load = loops_[i]->load_.load(std::memory_order_relaxed);
        if (load < bestLoad) {
            best = i;
            bestLoad = load;
        }
    }
    return best;
}

void Loop::Open() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        const int err = errno;
        if (epollFd_ >= 0) ::close(epollFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        epollFd_ = wakeFd_ = -1;
        throw std::system_error(err, std::generic_category(), "relay: epoll/eventfd");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 1;  // 0: listener, 1: wake-up, otherwise id + 2
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

void Loop::Run() {
    clockid_t cid;
    if (pthread_getcpuclockid(pthread_self(), &cid) == 0) {
        cpuClock_ = cid;
        haveCpuClock_ = true;
    }
    {
        char name[16];
        std::snprintf(name, sizeof name, "relay:%u/%d", static_cast<unsigned>(s_.port_.load() % 100000), index_);
        pthread_setname_np(pthread_self(), name);
    }
    if (index_ == 0) {
        // The first loop accepts; new connections go to the loop with the
        // fewest players.
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        epoll_ctl(epollFd_, EPOLL_CTL_ADD, s_.listenFd_, &ev);
        Log(LogLevel::Info, "listening on " + cfg_.host + ":" + std::to_string(s_.port_.load()) +
                                " (game id \"" + Printable(cfg_.gameId) + "\") with " +
                                std::to_string(cfg_.threads) + (cfg_.threads == 1 ? " event loop" : " event loops"));
    }
    if (cfg_.ioUring) {
#if KARVOTH_HAVE_LIBURING
        // Made on this thread, the only one that submits to it.
        io_uring_params p{};
        p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        int err = io_uring_queue_init_params(kRingEntries, &ring_, &p);
        if (err == -EINVAL) {  // kernels before 6.1 lack those two flags
            p = {};
            err = io_uring_queue_init_params(kRingEntries, &ring_, &p);
        }
        haveRing_ = err >= 0;
        // Said once for the process (by the first loop), each loop in debug.
        const LogLevel level = index_ == 0 ? LogLevel::Info : LogLevel::Debug;
        if (haveRing_) {
            Log(level, "loop " + std::to_string(index_) + " sends through io_uring");
        } else {
            Log(index_ == 0 ? LogLevel::Warn : LogLevel::Debug,
                "loop " + std::to_string(index_) + ": io_uring refused by the kernel (" + std::strerror(-err) +
                    "); sending with send()");
        }
#else
        if (index_ == 0) Log(LogLevel::Warn, "built without io_uring; sending with send()");
#endif
    }
    const auto start = Clock::now();
    nextHousekeeping_ = start + kHousekeepingPeriod;
    nextPing_ = start + cfg_.pingInterval;
    lastStats_ = start;
    nextStats_ = start + cfg_.statsInterval;

    std::vector<epoll_event> events(4096);
    // Busy polling: for a while after traffic, look again at once instead of
    // sleeping. A loop that sleeps between messages pays for going idle and
    // for being woken (dear on a virtual machine) on every message.
    const auto busyPoll = std::chrono::duration_cast<Clock::duration>(cfg_.busyPoll);
    Clock::time_point lastTraffic = start;
    while (!s_.stopRequested_.load(std::memory_order_relaxed)) {
        int timeoutMs = static_cast<int>(kHousekeepingPeriod.count());
        if (busyPoll.count() > 0 && Clock::now() - lastTraffic < busyPoll) timeoutMs = 0;
        const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
        if (n < 0 && errno != EINTR) {
            Log(LogLevel::Error, std::string("epoll_wait: ") + std::strerror(errno));
            break;
        }
        const auto now = Clock::now();
        if (n > 0) lastTraffic = now;
        Adopt(now);
        for (int i = 0; i < n; ++i) {
            const std::uint64_t key = events[i].data.u64;
            if (key == 0) {
                OnAccept(now);
                continue;
            }
            if (key == 1) {
                std::uint64_t v;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
                continue;
            }
            auto it = conns_.find(static_cast<std::int32_t>(key - 2));
            if (it == conns_.end()) continue;
            Conn* c = it->second.get();
            if (c->dead || c->moving) continue;
            const std::uint32_t e = events[i].events;
            if (e & (EPOLLIN | EPOLLERR | EPOLLHUP)) OnReadable(c, now);
            if (!c->dead && !c->moving && (e & EPOLLOUT)) Flush(c);
        }
        if (now >= nextHousekeeping_) Housekeeping(now);
        // Writes are batched: everything queued for a connection during this
        // round goes out in one send.
        FlushRound();
        if (s_.QueuedBytes() > static_cast<std::int64_t>(cfg_.maxTotalQueueBytes)) {
            TrimToBudget();
            FlushRound();
        }
        // After the flush no list points at a moving connection any more.
        FinishMoves();
        graveyard_.clear();
    }
    Shutdown();
#if KARVOTH_HAVE_LIBURING
    if (haveRing_) io_uring_queue_exit(&ring_);
    haveRing_ = false;
#endif
}

void Loop::Shutdown() {
    // Close everything without further traffic.
    for (auto& [id, c] : conns_) {
        if (c->fd >= 0) ::close(c->fd);
    }
    conns_.clear();
    graveyard_.clear();
    dirty_.clear();
    overflowed_.clear();
    n_.connections.Set(0);
    n_.players.Set(0);
    load_ = 0;
    timespec ts{};
    if (haveCpuClock_ && clock_gettime(cpuClock_, &ts) == 0) {
        finalCpu_ = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    haveCpuClock_ = false;
}

double Loop::CpuSeconds() const {
    if (haveCpuClock_) {
        timespec ts{};
        if (clock_gettime(cpuClock_, &ts) == 0) return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    return finalCpu_;
}

// ---------------------------------------------------------------- logging

void RelayServer::Impl::Log(LogLevel level, const std::string& line) {
    if (static_cast<int>(level) > static_cast<int>(cfg_.logLevel)) return;
    if (cfg_.logSink) {
        cfg_.logSink(level, line);
        return;
    }
    const auto wall = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() % 1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    // One fprintf per line: lines of different loops do not interleave.
    std::fprintf(stderr, "%s.%03dZ karvoth-relay %s: %s\n", stamp, static_cast<int>(ms),
                 LogLevelName(level), line.c_str());
}

// Drops are logged, but a hostile client cannot flood the log: at most a few
// lines a second per loop, the rest counted in the stats line.
void Loop::LogDrop(const Conn& c, const std::string& what) {
    n_.dropped.Add();
    if (static_cast<int>(cfg_.logLevel) < static_cast<int>(LogLevel::Info) && !cfg_.logSink) return;
    const auto now = Clock::now();
    if (now - dropWindow_ >= std::chrono::seconds(1)) {
        dropWindow_ = now;
        dropLogs_ = 0;
    }
    if (dropLogs_ >= kDropLogsPerSecond) {
        ++dropLogsSuppressed_;
        return;
    }
    ++dropLogs_;
    Log(LogLevel::Info, "dropped from player " + std::to_string(c.id) + " (" + c.peer + "): " + what);
}

// ---------------------------------------------------------------- sockets

void Loop::OnAccept(Clock::time_point now) {
    for (int k = 0; k < kAcceptsPerWake; ++k) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(s_.listenFd_, reinterpret_cast<sockaddr*>(&addr), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop accepting for a moment instead of
                // spinning on a listener that stays readable.
                Log(LogLevel::Warn, std::string("accept: ") + std::strerror(errno) +
                                        "; not accepting for 100 ms");
                epoll_event ev{};
                ev.data.u64 = 0;
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, s_.listenFd_, &ev);
                listenPaused_ = true;
                listenResume_ = now + std::chrono::milliseconds(100);
                return;
            }
            if (errno == ECONNABORTED) continue;
            Log(LogLevel::Warn, std::string("accept: ") + std::strerror(errno));
            return;
        }
        if (s_.totalConns_.load() >= cfg_.maxConnections) {
            Log(LogLevel::Warn, "connection limit (" + std::to_string(cfg_.maxConnections) +
                                    ") reached; closing a new connection");
            ::close(fd);
            continue;
        }
        char host[INET6_ADDRSTRLEN] = "?";
        std::uint16_t port = 0;
        bool loopback = false;
        if (addr.ss_family == AF_INET) {
            auto* a = reinterpret_cast<sockaddr_in*>(&addr);
            inet_ntop(AF_INET, &a->sin_addr, host, sizeof host);
            port = ntohs(a->sin_port);
            loopback = (ntohl(a->sin_addr.s_addr) >> 24) == 127;
        } else if (addr.ss_family == AF_INET6) {
            auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
            inet_ntop(AF_INET6, &a->sin6_addr, host, sizeof host);
            port = ntohs(a->sin6_port);
            loopback = IN6_IS_ADDR_LOOPBACK(&a->sin6_addr) ||
                       (IN6_IS_ADDR_V4MAPPED(&a->sin6_addr) && a->sin6_addr.s6_addr[12] == 127);
        }
        std::optional<std::int32_t> newId;
        {
            std::lock_guard lock(s_.mutex_);
            AddressState& where = s_.addresses_[host];
            where.lastSeen = now;
            if ((!loopback || cfg_.limitLoopback) && where.connections >= cfg_.maxConnectionsPerAddress) {
                n_.perAddress.Add();
                // Logged once each time the limit is reached, not per attempt.
                if (!where.limitLogged) {
                    where.limitLogged = true;
                    Log(LogLevel::Warn, std::string("address ") + host + " holds " +
                                            std::to_string(where.connections) +
                                            " connections (the per-address limit); closing its new ones");
                }
                ::close(fd);
                continue;
            }
            newId = s_.table_.NewPlayerId();
            if (newId) ++where.connections;
        }
        if (!newId) {
            // Ids are never reused while the server runs.
            if (!idsExhaustedLogged_) Log(LogLevel::Error, "player ids exhausted; restart the relay");
            idsExhaustedLogged_ = true;
            ::close(fd);
            continue;
        }
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (!cfg_.tcpCongestion.empty() &&
            setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, cfg_.tcpCongestion.data(),
                       static_cast<socklen_t>(cfg_.tcpCongestion.size())) != 0 &&
            !congestionWarned_) {
            congestionWarned_ = true;
            Log(LogLevel::Warn, "cannot use TCP congestion control \"" + Printable(cfg_.tcpCongestion) +
                                    "\": " + std::strerror(errno) + "; keeping the system's");
        }

        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = *newId;
        c->accepted = c->lastHeard = now;
        c->address = host;
        c->loopback = loopback;
        c->peer = std::string(host) + ":" + std::to_string(port);
        ++s_.totalConns_;
        n_.accepted.Add();
        Log(LogLevel::Debug, "player " + std::to_string(c->id) + " connected from " + c->peer);
        // The identification goes out from the loop that owns it.
        scratch_.clear();
        wire::FrameBuilder b(scratch_, RelayTag::Identify);
        b.Finish();
        c->out = scratch_;
        AddQueued(static_cast<std::int64_t>(scratch_.size()));
        n_.out.Add();
        // Spread over the loops by connection count until it enters a room.
        int target = 0;
        std::int64_t fewest = std::numeric_limits<std::int64_t>::max();
        for (int i = 0; i < static_cast<int>(s_.loops_.size()); ++i) {
            const std::int64_t n = s_.loops_[i]->n_.connections.Get();
            if (n < fewest) {
                fewest = n;
                target = i;
            }
        }
        s_.loops_[target]->Post(std::move(c));
    }
}

// Connections handed to this loop: new ones, and players moving to the loop
// of the room they create or join.
void Loop::Adopt(Clock::time_point) {
    {
        std::lock_guard lock(inboxMutex_);
        if (inbox_.empty()) return;
        arrived_.swap(inbox_);
    }
    for (auto& owned : arrived_) {
        Conn* c = owned.get();
        const std::int32_t id = c->id;
        conns_.emplace(id, std::move(owned));
        n_.connections.Set(static_cast<std::int64_t>(conns_.size()));
        c->moving = false;
        c->wantWrite = false;
        if (!Watch(c)) {
            Close(c, std::string("epoll_ctl: ") + std::strerror(errno), nullptr);
            continue;
        }
        if (c->pending() > 0 && !c->dirty) {
            c->dirty = true;
            dirty_.push_back(c);
        }
        if (c->moves > 0) n_.movedIn.Add();
        Carried carried = std::move(c->carried);
        c->carried = std::monostate{};
        if (auto* create = std::get_if<CreateRoomRequest>(&carried)) {
            load_.fetch_sub(1);  // counted as moving in; Create counts it again
            CreateRoom(c, *create);
        } else if (auto* join = std::get_if<ConnectRoomRequest>(&carried)) {
            load_.fetch_sub(1);
            ConnectRoom(c, *join);
        }
        // Frames that came behind the request are handled here, in order.
        if (!c->dead && !c->moving) Decode(c);
    }
    arrived_.clear();
}

bool Loop::Watch(Conn* c) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<std::uint64_t>(c->id) + 2;
    return epoll_ctl(epollFd_, EPOLL_CTL_ADD, c->fd, &ev) == 0;
}

void Loop::OnReadable(Conn* c, Clock::time_point now) {
    for (int k = 0; k < kReadsPerWake && !c->dead && !c->moving; ++k) {
        const ssize_t n = ::recv(c->fd, readBuf_.data(), readBuf_.size(), 0);
        if (n == 0) {
            Close(c, "closed by the client", nullptr);
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            Close(c, std::string("read error: ") + std::strerror(errno), nullptr);
            return;
        }
        n_.bytesIn.Add(n);
        c->lastHeard = now;
        if (c->closing) continue;  // refused: its further input is ignored
        c->in.Feed({readBuf_.data(), static_cast<std::size_t>(n)});
        Decode(c);
        if (c->dead) return;
        if (static_cast<std::size_t>(n) < readBuf_.size()) break;  // drained
    }
}

// Handles the whole frames buffered for a connection; stops early when it
// is closed, refused or about to move (the rest waits in its buffer).
void Loop::Decode(Conn* c) {
    std::span<const std::uint8_t> frame;
    for (;;) {
        if (c->dead || c->closing || c->moving) return;
        const auto status = c->in.Next(frame);
        if (status == wire::FrameDecoder::Status::NeedMore) break;
        if (status == wire::FrameDecoder::Status::BadLength) {
            Close(c, "bad frame length " + std::to_string(c->in.badLength()), &n_.bad);
            return;
        }
        HandleFrame(c, frame);
    }
    c->in.ReleaseIfEmpty(kKeepInputBuffer);
}

void Loop::Enqueue(Conn* c, std::span<const std::uint8_t> frames) {
    if (c->dead || c->overflow) return;
    if (c->pending() + frames.size() > cfg_.maxSendQueueBytes) {
        // A client that stops reading is dropped; the others are unaffected.
        c->overflow = true;
        overflowed_.push_back(c);
        return;
    }
    if (c->outOffset > 0 && (c->outOffset == c->out.size() || c->outOffset >= kKeepOutputBuffer)) {
        // Drop what the socket already took, so a client that reads slowly
        // but never quite catches up does not grow the buffer without end.
        c->out.erase(c->out.begin(), c->out.begin() + static_cast<std::ptrdiff_t>(c->outOffset));
        c->outOffset = 0;
    }
    c->out.insert(c->out.end(), frames.begin(), frames.end());
    AddQueued(static_cast<std::int64_t>(frames.size()));
    // Published for the other loops' budget trims; an upper bound, made
    // exact again by this loop's next trim.
    if (static_cast<std::int64_t>(c->pending()) > heaviest_.load(std::memory_order_relaxed)) {
        heaviest_.store(static_cast<std::int64_t>(c->pending()), std::memory_order_relaxed);
    }
    n_.out.Add();
    if (!c->dirty) {
        c->dirty = true;
        dirty_.push_back(c);
    }
}

void Loop::Flush(Conn* c) {
    while (c->pending() > 0) {
        // Counted before the call, so the count is in by the time a client
        // can see the bytes.
        n_.sends.Add();
        const ssize_t n = ::send(c->fd, c->out.data() + c->outOffset, c->pending(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                SetWriteInterest(c, true);
                return;
            }
            Close(c, std::string("write error: ") + std::strerror(errno), nullptr);
            return;
        }
        c->outOffset += static_cast<std::size_t>(n);
        AddQueued(-n);
        n_.bytesOut.Add(n);
    }
    c->out.clear();
    c->outOffset = 0;
    if (c->out.capacity() > kKeepOutputBuffer) std::vector<std::uint8_t>().swap(c->out);
    SetWriteInterest(c, false);
    if (c->closing) Close(c, "refused", nullptr);
}

// Sends what each connection holds. With io_uring every send of the round
// goes to the kernel in one io_uring_enter; the sockets are non-blocking, so
// each send completes (or fails with EAGAIN) inside that call and no buffer
// is in use after it. What a socket did not take goes the send() way.
void Loop::FlushBatch(std::vector<Conn*>& conns) {
    std::size_t i = 0;
#if KARVOTH_HAVE_LIBURING
    while (haveRing_ && i < conns.size()) {
        unsigned queued = 0;
        const std::size_t first = i;
        for (; i < conns.size(); ++i) {
            Conn* c = conns[i];
            c->dirty = false;
            if (c->dead || c->wantWrite || c->pending() == 0) continue;
            io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
            if (!sqe) break;  // full: these first, the rest in the next pass
            io_uring_prep_send(sqe, c->fd, c->out.data() + c->outOffset, c->pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
            io_uring_sqe_set_data64(sqe, i);
            ++queued;
        }
        if (queued > 0) {
            n_.sends.Add();
            int err = io_uring_submit_and_wait(&ring_, queued);
            unsigned seen = 0;
            // A negative result means nothing was submitted: the ring is
            // dropped below, so the entries can never go out later.
            while (err >= 0 && seen < queued) {
                io_uring_cqe* cqe = nullptr;
                unsigned head;
                unsigned now = 0;
                io_uring_for_each_cqe(&ring_, head, cqe) {
                    ++now;
                    Conn* c = conns[io_uring_cqe_get_data64(cqe)];
                    const int n = cqe->res;
                    if (n > 0) {
                        c->outOffset += static_cast<std::size_t>(n);
                        AddQueued(-n);
                        n_.bytesOut.Add(n);
                    }
                }
                io_uring_cq_advance(&ring_, now);
                seen += now;
                if (seen < queued) {
                    // Not expected (the sends do not block), but no buffer
                    // may change while the kernel still holds it.
                    do {
                        err = io_uring_wait_cqe_nr(&ring_, &cqe, queued - seen);
                    } while (err == -EINTR);
                }
            }
            if (err < 0) {
                Log(LogLevel::Warn, std::string("io_uring: ") + std::strerror(-err) + "; sending with send()");
                io_uring_queue_exit(&ring_);
                haveRing_ = false;
            }
        }
        // Finish each: what a socket did not take (a partial send, EAGAIN,
        // an error), and refused connections to close, go the send() way.
        for (std::size_t k = first; k < i; ++k) {
            Conn* c = conns[k];
            if (!c->dead && !c->wantWrite) Flush(c);
        }
    }
#endif
    for (; i < conns.size(); ++i) {
        Conn* c = conns[i];
        c->dirty = false;
        if (!c->dead && !c->wantWrite) Flush(c);
    }
}

void Loop::SetWriteInterest(Conn* c, bool on) {
    if (c->wantWrite == on) return;
    epoll_event ev{};
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = static_cast<std::uint64_t>(c->id) + 2;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c->fd, &ev);
    c->wantWrite = on;
}

// One pass sends what this round queued. Closing a connection here (a write
// error, a queue limit) queues 10005 for its room-mates and can push another
// mate past its limit, so each walk runs over a snapshot, skips connections
// already closed, and repeats until a walk adds nothing.
void Loop::FlushRound() {
    while (!overflowed_.empty() || !dirty_.empty()) {
        walkOverflow_.swap(overflowed_);
        for (Conn* c : walkOverflow_) {
            if (!c->dead) Close(c, "send queue limit passed (client not reading)", &n_.slow);
        }
        walkOverflow_.clear();
        walkDirty_.swap(dirty_);
        FlushBatch(walkDirty_);
        walkDirty_.clear();
        if (s_.QueuedBytes() > static_cast<std::int64_t>(cfg_.maxTotalQueueBytes)) {
            TrimToBudget();
        }
    }
}

// Above the total budget, the connections holding the most unsent bytes go
// first: they are the ones not reading, and the budget comes back fastest.
// Each loop drops its own heaviest while none of another loop is heavier;
// when another loop holds heavier ones, that loop is woken to do the same.
void Loop::TrimToBudget() {
    const auto over = [&] {
        return s_.QueuedBytes() > static_cast<std::int64_t>(cfg_.maxTotalQueueBytes);
    };
    std::vector<Conn*> heavy;
    for (auto& [id, c] : conns_) {
        if (!c->dead && !c->moving && c->pending() > 0) heavy.push_back(c.get());
    }
    std::sort(heavy.begin(), heavy.end(),
              [](const Conn* a, const Conn* b) { return a->pending() > b->pending(); });
    heaviest_ = heavy.empty() ? 0 : static_cast<std::int64_t>(heavy.front()->pending());
    for (std::size_t i = 0; i < heavy.size() && over(); ++i) {
        Conn* c = heavy[i];
        if (c->dead) continue;
        std::int64_t others = 0;
        for (const auto& loop : s_.loops_) {
            if (loop.get() != this) others = std::max(others, loop->heaviest_.load(std::memory_order_relaxed));
        }
        if (static_cast<std::int64_t>(c->pending()) < others) {
            heaviest_ = static_cast<std::int64_t>(c->pending());
            for (const auto& loop : s_.loops_) {
                if (loop.get() != this) loop->Wake();
            }
            return;
        }
        Close(c,
              "total send queue budget (" + std::to_string(cfg_.maxTotalQueueBytes) +
                  " bytes) passed; this client held " + std::to_string(c->pending()) + " unsent",
              &n_.overBudget);
        heaviest_ = i + 1 < heavy.size() ? static_cast<std::int64_t>(heavy[i + 1]->pending()) : 0;
    }
}

void Loop::MoveTo(Conn* c, int loop, Carried what) {
    c->carried = std::move(what);
    c->moving = true;
    ++c->moves;
    // Counted on the target at once, so a burst of creates spreads out.
    s_.loops_[loop]->load_.fetch_add(1);
    moves_.emplace_back(c->id, loop);
}

// Hands the connections that asked for a room on another loop to that
// loop; their socket leaves this loop's epoll first, so only one loop ever
// uses it.
void Loop::FinishMoves() {
    for (auto [id, loop] : moves_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;  // closed meanwhile
        Conn* c = it->second.get();
        if (c->dead) continue;
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
        std::unique_ptr<Conn> owned = std::move(it->second);
        conns_.erase(it);
        s_.loops_[loop]->Post(std::move(owned));
    }
    moves_.clear();
    n_.connections.Set(static_cast<std::int64_t>(conns_.size()));
}

void Loop::Close(Conn* c, const std::string& reason, Counter* category) {
    if (c->dead) return;
    if (category) category->Add();
    // Marked dead first: the 10005 notices queued below never go to it.
    c->dead = true;
    AddQueued(-static_cast<std::int64_t>(c->pending()));
    c->out.clear();
    c->outOffset = 0;
    if (c->moving) {
        // Closed before it left: the loop it was going to never gets it.
        c->moving = false;
        if (!std::holds_alternative<std::monostate>(c->carried)) {
            for (auto [id, loop] : moves_) {
                if (id == c->id) s_.loops_[loop]->load_.fetch_sub(1);
            }
        }
    }
    if (c->room) RemoveFromRoom(c);
    {
        std::lock_guard lock(s_.mutex_);
        if (auto a = s_.addresses_.find(c->address); a != s_.addresses_.end()) {
            if (--a->second.connections < cfg_.maxConnectionsPerAddress) a->second.limitLogged = false;
            a->second.lastSeen = Clock::now();
        }
    }
    --s_.totalConns_;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
    c->fd = -1;
    const LogLevel level = category ? LogLevel::Info : LogLevel::Debug;
    Log(level, "player " + std::to_string(c->id) + " (" + c->peer + ") disconnected: " + reason);
    auto it = conns_.find(c->id);
    if (it != conns_.end()) {
        graveyard_.push_back(std::move(it->second));
        conns_.erase(it);
    }
    n_.connections.Set(static_cast<std::int64_t>(conns_.size()));
}

// ---------------------------------------------------------------- messages

void Loop::SendSimple(Conn* c, std::uint16_t tag) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    b.Finish();
    Enqueue(c, scratch_);
}

void Loop::SendPlayerEvent(Conn* c, std::uint16_t tag, std::int32_t playerId) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    wire::WriteFields(b, wire::PlayerNotice{playerId});
    b.Finish();
    Enqueue(c, scratch_);
}

void Loop::Refuse(Conn* c, const std::string& why) {
    n_.refused.Add();
    Log(LogLevel::Info, "refused player " + std::to_string(c->id) + " (" + c->peer + "): " + why);
    SendSimple(c, RelayTag::Refused);
}

void Loop::HandleFrame(Conn* c, std::span<const std::uint8_t> frame) {
    Request request;
    try {
        request = ParseRequest(frame);
    } catch (const WireError& e) {
        Close(c, std::string("malformed message: ") + e.what(), &n_.bad);
        return;
    }
    n_.in.Add();
    if (c->state == Conn::State::AwaitingId) {
        if (auto* id = std::get_if<IdentifyRequest>(&request)) {
            if (id->gameId == cfg_.gameId) {
                c->state = Conn::State::Identified;
                SendSimple(c, RelayTag::Accepted);
            } else {
                Refuse(c, "wrong game id \"" + Printable(id->gameId) + "\"");
                c->closing = true;
                c->accepted = Clock::now();  // grace period for the refusal to leave
            }
        } else if (!std::holds_alternative<PingAnswer>(request)) {
            LogDrop(*c, "request before identification");
        }
        return;
    }
    try {
        HandleIdentified(c, request);
    } catch (const std::exception& e) {
        // A fault of ours must not take the other players down: drop only
        // the connection whose request hit it.
        Log(LogLevel::Error, "request from player " + std::to_string(c->id) + " failed: " + e.what());
        Close(c, "internal error", &n_.bad);
    }
}

// Refused creates and joins are how a guesser learns which five-digit codes
// are taken, so they are limited per connection and per address.
void Loop::RefuseRoomRequest(Conn* c, const std::string& why) {
    Refuse(c, why);
    const auto now = Clock::now();
    auto& mine = c->refusals;
    mine.push_back(now);
    while (now - mine.front() >= cfg_.connectionRefusalWindow) mine.pop_front();
    {
        std::lock_guard lock(s_.mutex_);
        AddressState& a = s_.addresses_[c->address];
        a.lastSeen = now;
        a.refusals.push_back(now);
        while (now - a.refusals.front() >= cfg_.addressRefusalWindow) a.refusals.pop_front();
        if (now >= a.blockedUntil && static_cast<int>(a.refusals.size()) >= cfg_.addressRoomRefusals) {
            auto block = cfg_.addressBlock;
            for (int i = 0; i < a.strikes && block < cfg_.addressBlockMax; ++i) block *= 2;
            block = std::min(block, cfg_.addressBlockMax);
            a.blockedUntil = now + block;
            ++a.strikes;
            a.refusals.clear();
            Log(LogLevel::Warn, "address " + c->address + ": " + std::to_string(cfg_.addressRoomRefusals) +
                                    " refused room requests within " +
                                    std::to_string(cfg_.addressRefusalWindow.count() / 1000) +
                                    " s; its room requests are refused for " +
                                    std::to_string(block.count() / 1000) + " s");
        }
    }
    if (static_cast<int>(mine.size()) >= cfg_.connectionRoomRefusals && !c->closing) {
        n_.refusalRate.Add();
        Log(LogLevel::Warn, "player " + std::to_string(c->id) + " (" + c->peer + "): " +
                                std::to_string(mine.size()) + " refused room requests within " +
                                std::to_string(cfg_.connectionRefusalWindow.count() / 1000) +
                                " s; closing the connection");
        // Closed once the refusal is written; later input is ignored.
        c->closing = true;
        c->accepted = now;
    }
}

bool Loop::RoomRequestBlocked(Conn* c) {
    {
        std::lock_guard lock(s_.mutex_);
        auto a = s_.addresses_.find(c->address);
        if (a == s_.addresses_.end() || Clock::now() >= a->second.blockedUntil) return false;
    }
    RefuseRoomRequest(c, "room requests from " + c->address + " are blocked for a while");
    return true;
}

void Loop::HandleIdentified(Conn* c, Request& request) {
    if (auto* q = std::get_if<CreateRoomRequest>(&request)) return CreateRoom(c, *q);
    if (auto* q = std::get_if<ConnectRoomRequest>(&request)) return ConnectRoom(c, *q);
    if (auto* q = std::get_if<GameMessageRequest>(&request)) return ForwardGameMessage(c, *q);
    std::string why;
    if (auto* leave = std::get_if<LeaveRoomRequest>(&request)) {
        // Own() reads only this connection's room, which this loop owns.
        if (s_.table_.Own(*c, leave->room, "leave", why)) RemoveFromRoom(c);
    } else if (std::holds_alternative<RoomListRequest>(request)) {
        SendRoomList(c);
    } else if (auto* visible = std::get_if<ChangeVisibleRequest>(&request)) {
        std::lock_guard lock(s_.mutex_);
        why = s_.table_.SetVisible(*c, *visible);
    } else if (auto* mode = std::get_if<ChangeModeRequest>(&request)) {
        std::lock_guard lock(s_.mutex_);
        why = s_.table_.SetMode(*c, *mode);
    } else if (auto* open = std::get_if<ChangeOpenRequest>(&request)) {
        std::lock_guard lock(s_.mutex_);
        why = s_.table_.SetOpen(*c, *open);
    }
    if (!why.empty()) return LogDrop(*c, why);
    if (std::holds_alternative<PingAnswer>(request)) return;  // lastHeard is already set
    if (std::holds_alternative<IdentifyRequest>(request)) return LogDrop(*c, "second identification");
    if (auto* q = std::get_if<UnknownRequest>(&request)) {
        return LogDrop(*c, "unknown tag " + std::to_string(q->tag));
    }
}

// A room is made on the least-loaded loop; a creator on another loop moves
// there first and the create is carried out on arrival.
void Loop::CreateRoom(Conn* c, const CreateRoomRequest& q) {
    if (RoomRequestBlocked(c)) return;
    std::string why;
    if (!c->room && c->moves < kMaxMoves) {
        const int target = s_.LeastLoaded(index_);
        if (target != index_) {
            bool taken = false;
            {
                std::lock_guard lock(s_.mutex_);
                taken = s_.table_.Find(q.name) != nullptr;
            }
            // A name already taken is refused here, without a move.
            if (!taken) return MoveTo(c, target, q);
        }
    }
    {
        std::lock_guard lock(s_.mutex_);
        why = s_.table_.Create(*c, q);
        if (why.empty()) c->room->owner = index_;
    }
    if (!why.empty()) return RefuseRoomRequest(c, why);
    load_.fetch_add(1);
    n_.players.Add();
    Log(LogLevel::Debug, "player " + std::to_string(c->id) + " created room " + std::to_string(c->room->index) +
                             " \"" + Printable(q.name) + "\" on loop " + std::to_string(index_));
    SendRoomEntered(c);
}

// A joiner moves to the loop that owns the room; the join is carried out
// (and checked again) on arrival.
void Loop::ConnectRoom(Conn* c, const ConnectRoomRequest& q) {
    if (RoomRequestBlocked(c)) return;
    std::string why;
    int owner = index_;
    {
        std::lock_guard lock(s_.mutex_);
        const TableRoom* room = c->room ? nullptr : s_.table_.Find(q.name);
        if (room) owner = room->owner;
        if (owner == index_ || c->moves >= kMaxMoves) {
            if (owner != index_) {
                why = "room \"" + Printable(q.name) + "\" moved too often; try again";
            } else {
                why = s_.table_.Join(*c, q);
            }
        }
    }
    if (owner != index_ && why.empty()) return MoveTo(c, owner, q);
    if (!why.empty()) return RefuseRoomRequest(c, why);
    load_.fetch_add(1);
    n_.players.Add();
    SendRoomEntered(c);
    for (RoomSeat* m : c->room->members) {
        if (m != c) SendPlayerEvent(static_cast<Conn*>(m), RelayTag::PlayerEntered, c->id);
    }
}

void Loop::SendRoomEntered(Conn* c) {
    wire::RoomEnteredNotice notice;
    {
        std::lock_guard lock(s_.mutex_);
        notice = s_.table_.Entered(*c);
    }
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::RoomEnteredNotice::kTag);
    wire::WriteFields(b, notice);
    b.Finish();
    Enqueue(c, scratch_);
}

// The forwarding path: no lock. The sender's room and its members belong to
// this loop.
void Loop::ForwardGameMessage(Conn* c, const GameMessageRequest& q) {
    std::string why;
    const RoomTable::Route route = s_.table_.RouteGame(*c, q, why);
    if (!route.room) return LogDrop(*c, why);
    // Built once, copied into each recipient's batch. The answer is two
    // bytes shorter than the request, so it always fits.
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::GameMessageNotice::kTag);
    wire::WriteFields(b, wire::GameMessageNotice{q.caseNumber, q.payload, c->id});
    b.Finish();
    if (route.to) {
        Enqueue(static_cast<Conn*>(route.to), scratch_);
        return;
    }
    for (RoomSeat* m : route.room->members) {
        if (m != c) Enqueue(static_cast<Conn*>(m), scratch_);
    }
}

// A list is built once per change of the rooms and sent again until the
// next change, so clients asking over and over cost a copy each.
void Loop::SendRoomList(Conn* c) {
    {
        std::lock_guard lock(s_.mutex_);
        const std::uint64_t version = s_.table_.listVersion();
        if (!haveList_ || version != listVersion_) {
            const wire::RoomListNotice list = s_.table_.List();
            listFrame_.clear();
            wire::FrameBuilder b(listFrame_, wire::RoomListNotice::kTag);
            wire::WriteFields(b, list);
            b.Finish();
            listVersion_ = version;
            haveList_ = true;
        }
    }
    Enqueue(c, listFrame_);
}

void Loop::RemoveFromRoom(Conn* c) {
    const std::int32_t id = c->id;
    std::vector<RoomSeat*> left;
    {
        std::lock_guard lock(s_.mutex_);
        left = s_.table_.Leave(*c);
    }
    load_.fetch_sub(1);
    n_.players.Add(-1);
    for (RoomSeat* m : left) SendPlayerEvent(static_cast<Conn*>(m), RelayTag::PlayerLeft, id);
}

// ---------------------------------------------------------------- timers

void Loop::Housekeeping(Clock::time_point now) {
    nextHousekeeping_ = now + kHousekeepingPeriod;
    if (listenPaused_ && now >= listenResume_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, s_.listenFd_, &ev);
        listenPaused_ = false;
    }
    std::vector<Conn*> expired;
    std::vector<const char*> why;
    for (auto& [id, c] : conns_) {
        if (c->moving) continue;
        if (c->closing) {
            if (now - c->accepted >= kRefusedCloseGrace) {
                expired.push_back(c.get());
                why.push_back("refused");
            }
        } else if (c->state == Conn::State::AwaitingId) {
            if (now - c->accepted >= cfg_.identifyTimeout) {
                expired.push_back(c.get());
                why.push_back("did not identify in time");
            }
        } else if (cfg_.idleTimeout.count() > 0 && now - c->lastHeard >= cfg_.idleTimeout) {
            expired.push_back(c.get());
            why.push_back("silent past the idle timeout");
        }
    }
    for (std::size_t i = 0; i < expired.size(); ++i) {
        Close(expired[i], why[i], expired[i]->closing ? nullptr : &n_.timeout);
    }

    if (cfg_.pingInterval.count() > 0 && now >= nextPing_) {
        nextPing_ = now + cfg_.pingInterval;
        // Every identified player is pinged, so silence means a dead peer
        // whether or not it is in a room.
        scratch_.clear();
        wire::FrameBuilder b(scratch_, RelayTag::Ping);
        b.Finish();
        const std::vector<std::uint8_t> ping = scratch_;
        for (auto& [id, c] : conns_) {
            if (c->state == Conn::State::Identified && !c->closing && !c->moving) Enqueue(c.get(), ping);
        }
        // Sent by the round's FlushRound, which runs after this.
    }
    if (index_ == 0) {
        PruneAddresses(now);
        if (cfg_.statsInterval.count() > 0 && now >= nextStats_) StatsLine(now);
    }
}

void Loop::PruneAddresses(Clock::time_point now) {
    if (now < s_.nextAddressPrune_) return;
    s_.nextAddressPrune_ = now + std::chrono::seconds(1);
    std::lock_guard lock(s_.mutex_);
    for (auto it = s_.addresses_.begin(); it != s_.addresses_.end();) {
        AddressState& a = it->second;
        while (!a.refusals.empty() && now - a.refusals.front() >= cfg_.addressRefusalWindow) {
            a.refusals.pop_front();
        }
        // Strikes are forgotten after a quiet spell as long as the longest block.
        const bool quiet = a.connections == 0 && a.refusals.empty() && now >= a.blockedUntil &&
                           now - a.lastSeen >= std::max(cfg_.addressBlockMax, cfg_.addressRefusalWindow);
        const bool idle = a.connections == 0 && a.refusals.empty() && a.strikes == 0 && now >= a.blockedUntil;
        it = (quiet || idle) ? s_.addresses_.erase(it) : std::next(it);
    }
}

RelayStats Loop::Stats() const {
    RelayStats s;
    s.connections = n_.connections.Get();
    s.playersInRooms = n_.players.Get();
    s.accepted = n_.accepted.Get();
    s.messagesIn = n_.in.Get();
    s.messagesOut = n_.out.Get();
    s.bytesIn = n_.bytesIn.Get();
    s.bytesOut = n_.bytesOut.Get();
    s.dropped = n_.dropped.Get();
    s.refused = n_.refused.Get();
    s.closedBadInput = n_.bad.Get();
    s.closedSlow = n_.slow.Get();
    s.closedTimeout = n_.timeout.Get();
    s.closedOverBudget = n_.overBudget.Get();
    s.closedRefusalRate = n_.refusalRate.Get();
    s.rejectedPerAddress = n_.perAddress.Get();
    s.movedIn = n_.movedIn.Get();
    s.sendCalls = n_.sends.Get();
    return s;
}

// The stats line: totals, then connections/players per loop when there
// are several.
void Loop::StatsLine(Clock::time_point now) {
    nextStats_ = now + cfg_.statsInterval;
    const double secs = std::chrono::duration<double>(now - lastStats_).count();
    lastStats_ = now;
    RelayStats t;
    std::string perLoop;
    std::int64_t suppressed = dropLogsSuppressed_;
    for (const auto& loop : s_.loops_) {
        const RelayStats l = loop->Stats();
        t.connections += l.connections;
        t.playersInRooms += l.playersInRooms;
        t.messagesIn += l.messagesIn;
        t.messagesOut += l.messagesOut;
        t.sendCalls += l.sendCalls;
        t.dropped += l.dropped;
        t.refused += l.refused;
        t.closedBadInput += l.closedBadInput;
        t.closedSlow += l.closedSlow;
        t.closedTimeout += l.closedTimeout;
        t.closedOverBudget += l.closedOverBudget;
        t.closedRefusalRate += l.closedRefusalRate;
        t.rejectedPerAddress += l.rejectedPerAddress;
        if (s_.loops_.size() > 1) {
            perLoop += (perLoop.empty() ? " loops=" : ",") + std::to_string(l.connections) + "/" +
                       std::to_string(l.playersInRooms);
        }
    }
    std::size_t rooms = 0;
    {
        std::lock_guard lock(s_.mutex_);
        rooms = s_.table_.rooms();
    }
    char line[768];
    std::snprintf(line, sizeof line,
                  "stats: connections=%lld rooms=%zu players=%lld in/s=%.0f out/s=%.0f sends/s=%.0f "
                  "dropped=%lld (+%lld) refused=%lld closed_bad=%lld closed_slow=%lld "
                  "closed_timeout=%lld closed_over_budget=%lld closed_refusal_rate=%lld "
                  "rejected_per_address=%lld queued_bytes=%lld",
                  static_cast<long long>(t.connections), rooms, static_cast<long long>(t.playersInRooms),
                  secs > 0 ? (t.messagesIn - lastIn_) / secs : 0.0,
                  secs > 0 ? (t.messagesOut - lastOut_) / secs : 0.0,
                  secs > 0 ? (t.sendCalls - lastSends_) / secs : 0.0, static_cast<long long>(t.dropped),
                  static_cast<long long>(t.dropped - lastDropped_), static_cast<long long>(t.refused),
                  static_cast<long long>(t.closedBadInput), static_cast<long long>(t.closedSlow),
                  static_cast<long long>(t.closedTimeout), static_cast<long long>(t.closedOverBudget),
                  static_cast<long long>(t.closedRefusalRate), static_cast<long long>(t.rejectedPerAddress),
                  static_cast<long long>(s_.QueuedBytes()));
    lastIn_ = t.messagesIn;
    lastOut_ = t.messagesOut;
    lastSends_ = t.sendCalls;
    lastDropped_ = t.dropped;
    std::string text = std::string(line) + perLoop;
    if (suppressed > 0) {
        text += " (drop lines suppressed: " + std::to_string(suppressed) + ")";
        dropLogsSuppressed_ = 0;
    }
    Log(LogLevel::Info, text);
}

// ---------------------------------------------------------------- facade

RelayServer::RelayServer(RelayConfig config) : impl_(std::make_unique<Impl>(std::move(config))) {}
RelayServer::~RelayServer() { Stop(); }
void RelayServer::Start() { impl_->Start(); }
void RelayServer::Stop() { impl_->Stop(); }
bool RelayServer::running() const { return impl_->running_; }
std::uint16_t RelayServer::port() const { return impl_->port_; }
const RelayConfig& RelayServer::config() const { return impl_->cfg_; }

std::vector<RelayStats> RelayServer::loopStats() const {
    std::vector<RelayStats> out;
    for (const auto& loop : impl_->loops_) out.push_back(loop->Stats());
    return out;
}

RelayStats RelayServer::stats() const {
    RelayStats s;
    for (const RelayStats& l : loopStats()) {
        s.connections += l.connections;
        s.playersInRooms += l.playersInRooms;
        s.accepted += l.accepted;
        s.messagesIn += l.messagesIn;
        s.messagesOut += l.messagesOut;
        s.bytesIn += l.bytesIn;
        s.bytesOut += l.bytesOut;
        s.dropped += l.dropped;
        s.refused += l.refused;
        s.closedBadInput += l.closedBadInput;
        s.closedSlow += l.closedSlow;
        s.closedTimeout += l.closedTimeout;
        s.closedOverBudget += l.closedOverBudget;
        s.closedRefusalRate += l.closedRefusalRate;
        s.rejectedPerAddress += l.rejectedPerAddress;
        s.movedIn += l.movedIn;
        s.sendCalls += l.sendCalls;
    }
    {
        std::lock_guard lock(impl_->mutex_);
        s.rooms = static_cast<std::int64_t>(impl_->table_.rooms());
    }
    s.queuedBytes = impl_->QueuedBytes();
    return s;
}

double RelayServer::cpuSeconds() const {
    double total = 0;
    for (const auto& loop : impl_->loops_) total += loop->CpuSeconds();
    return total;
}

std::vector<double> RelayServer::loopCpuSeconds() const {
    std::vector<double> out;
    for (const auto& loop : impl_->loops_) out.push_back(loop->CpuSeconds());
    return out;
}

}  // namespace karvoth::relay
