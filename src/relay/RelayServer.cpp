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
    Clock::time_point accepted;
    Clock::time_point lastHeard;
    wire::FrameDecoder in;
    std::vector<std::uint8_t> out;
    std::size_t outOffset = 0;
    std::deque<Clock::time_point> refusals;  // refused room requests within the window

    std::size_t pending() const { return out.size() - outOffset; }
};

}  // namespace

class RelayServer::Impl {
public:
    explicit Impl(RelayConfig config)
        : cfg_(std::move(config)), table_({cfg_.maxRooms, cfg_.maxRoomPlayers}) {}
    ~Impl() { Stop(); }

    void Start();
    void Stop();

    RelayConfig cfg_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint16_t> port_{0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<clockid_t> cpuClock_{0};
    std::atomic<bool> haveCpuClock_{false};
    std::atomic<double> finalCpu_{0.0};
    std::mutex startStop_;
    std::thread thread_;

    Counter sConnections, sRooms, sPlayers, sAccepted, sIn, sOut, sBytesIn, sBytesOut, sDropped,
        sRefused, sBad, sSlow, sTimeout, sOverBudget, sRefusalRate, sPerAddress, sQueued;

private:
    void Run();
    void Log(LogLevel level, const std::string& line);
    void LogDrop(const Conn& c, const std::string& what);

    void OnAccept(Clock::time_point now);
    void OnReadable(Conn* c, Clock::time_point now);
    void HandleFrame(Conn* c, std::span<const std::uint8_t> frame);
    void HandleIdentified(Conn* c, Request& request);
    void CreateRoom(Conn* c, const CreateRoomRequest& q);
    void ConnectRoom(Conn* c, const ConnectRoomRequest& q);
    void ForwardGameMessage(Conn* c, const GameMessageRequest& q);
    void SendRoomList(Conn* c);

    void SendSimple(Conn* c, std::uint16_t tag);
    void SendPlayerEvent(Conn* c, std::uint16_t tag, std::int32_t playerId);
    void SendRoomEntered(Conn* c);
    void Enqueue(Conn* c, std::span<const std::uint8_t> frames);
    void Refuse(Conn* c, const std::string& why);

    void RemoveFromRoom(Conn* c);
    void RoomCounts();
    void Flush(Conn* c);
    void SetWriteInterest(Conn* c, bool on);
    void Close(Conn* c, const std::string& reason, Counter* category);
    void FlushRound();
    void TrimToBudget();
    bool RoomRequestBlocked(Conn* c);
    void RefuseRoomRequest(Conn* c, const std::string& why);
    void Housekeeping(Clock::time_point now);
    void StatsLine(Clock::time_point now);

    int listenFd_ = -1;
    int epollFd_ = -1;
    int wakeFd_ = -1;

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
    std::size_t totalQueued_ = 0;
    std::unordered_map<std::string, AddressState> addresses_;
    Clock::time_point nextAddressPrune_{};
    RoomTable table_;
    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> readBuf_ = std::vector<std::uint8_t>(kReadChunk);

    bool listenPaused_ = false;
    Clock::time_point listenResume_{};
    Clock::time_point nextHousekeeping_{};
    Clock::time_point nextPing_{};
    Clock::time_point nextStats_{};
    Clock::time_point lastStats_{};
    std::int64_t lastIn_ = 0, lastOut_ = 0, lastDropped_ = 0;
    Clock::time_point dropWindow_{};
    int dropLogs_ = 0;
    std::int64_t dropLogsSuppressed_ = 0;
    bool idsExhaustedLogged_ = false;
    bool congestionWarned_ = false;
};

// ---------------------------------------------------------------- lifecycle

void RelayServer::Impl::Start() {
    std::lock_guard lock(startStop_);
    if (running_) throw std::logic_error("RelayServer already running");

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

    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        const int err = errno;
        ::close(fd);
        if (epollFd_ >= 0) ::close(epollFd_);
        if (wakeFd_ >= 0) ::close(wakeFd_);
        epollFd_ = wakeFd_ = -1;
        throw std::system_error(err, std::generic_category(), "relay: epoll/eventfd");
    }
    listenFd_ = fd;
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = 0;  // 0: listener, 1: wake-up, otherwise id + 2
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &ev);
    ev.data.u64 = 1;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);

    port_ = port;
    stopRequested_ = false;
    haveCpuClock_ = false;
    running_ = true;
    thread_ = std::thread([this] { Run(); });
}

void RelayServer::Impl::Stop() {
    std::lock_guard lock(startStop_);
    if (!thread_.joinable()) return;
    stopRequested_ = true;
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
    thread_.join();
    running_ = false;
}

void RelayServer::Impl::Run() {
    clockid_t cid;
    if (pthread_getcpuclockid(pthread_self(), &cid) == 0) {
        cpuClock_ = cid;
        haveCpuClock_ = true;
    }
    {
        char name[16];
        std::snprintf(name, sizeof name, "relay:%u", static_cast<unsigned>(port_.load()));
        pthread_setname_np(pthread_self(), name);
    }
    const auto start = Clock::now();
    nextHousekeeping_ = start + kHousekeepingPeriod;
    nextPing_ = start + cfg_.pingInterval;
    lastStats_ = start;
    nextStats_ = start + cfg_.statsInterval;
    Log(LogLevel::Info, "listening on " + cfg_.host + ":" + std::to_string(port_.load()) +
                            " (game id \"" + Printable(cfg_.gameId) + "\")");

    std::vector<epoll_event> events(4096);
    while (!stopRequested_.load(std::memory_order_relaxed)) {
        const int n = epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()),
                                 static_cast<int>(kHousekeepingPeriod.count()));
        if (n < 0 && errno != EINTR) {
            Log(LogLevel::Error, std::string("epoll_wait: ") + std::strerror(errno));
            break;
        }
        const auto now = Clock::now();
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
            if (c->dead) continue;
            const std::uint32_t e = events[i].events;
            if (e & (EPOLLIN | EPOLLERR | EPOLLHUP)) OnReadable(c, now);
            if (!c->dead && (e & EPOLLOUT)) Flush(c);
        }
        if (now >= nextHousekeeping_) Housekeeping(now);
        // Writes are batched: everything queued for a connection during this
        // round goes out in one send.
        FlushRound();
        graveyard_.clear();
    }

    // Shutdown: close everything without further traffic.
    for (auto& [id, c] : conns_) {
        if (c->fd >= 0) ::close(c->fd);
    }
    conns_.clear();
    graveyard_.clear();
    dirty_.clear();
    overflowed_.clear();
    addresses_.clear();
    totalQueued_ = 0;
    sQueued.Set(0);
    table_.Clear();
    sConnections.Set(0);
    sRooms.Set(0);
    sPlayers.Set(0);
    ::close(listenFd_);
    ::close(epollFd_);
    ::close(wakeFd_);
    listenFd_ = epollFd_ = wakeFd_ = -1;
    timespec ts{};
    if (haveCpuClock_ && clock_gettime(cpuClock_, &ts) == 0) {
        finalCpu_ = static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    haveCpuClock_ = false;
    Log(LogLevel::Info, "stopped");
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
    std::fprintf(stderr, "%s.%03dZ karvoth-relay %s: %s\n", stamp, static_cast<int>(ms),
                 LogLevelName(level), line.c_str());
}

// Drops are logged, but a hostile client cannot flood the log: at most a few
// lines a second, the rest counted in the stats line.
void RelayServer::Impl::LogDrop(const Conn& c, const std::string& what) {
    sDropped.Add();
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

void RelayServer::Impl::OnAccept(Clock::time_point now) {
    for (int k = 0; k < kAcceptsPerWake; ++k) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len,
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
                epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
                listenPaused_ = true;
                listenResume_ = now + std::chrono::milliseconds(100);
                return;
            }
            if (errno == ECONNABORTED) continue;
            Log(LogLevel::Warn, std::string("accept: ") + std::strerror(errno));
            return;
        }
        if (static_cast<int>(conns_.size()) >= cfg_.maxConnections) {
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
        AddressState& where = addresses_[host];
        where.lastSeen = now;
        if ((!loopback || cfg_.limitLoopback) && where.connections >= cfg_.maxConnectionsPerAddress) {
            sPerAddress.Add();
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
        const std::optional<std::int32_t> newId = table_.NewPlayerId();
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

        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = static_cast<std::uint64_t>(c->id) + 2;
        if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
            Log(LogLevel::Warn, std::string("epoll_ctl: ") + std::strerror(errno));
            ::close(fd);
            continue;
        }
        Conn* raw = c.get();
        ++where.connections;
        conns_.emplace(c->id, std::move(c));
        sAccepted.Add();
        sConnections.Set(static_cast<std::int64_t>(conns_.size()));
        Log(LogLevel::Debug, "player " + std::to_string(raw->id) + " connected from " + raw->peer);
        SendSimple(raw, RelayTag::Identify);
    }
}

void RelayServer::Impl::OnReadable(Conn* c, Clock::time_point now) {
    for (int k = 0; k < kReadsPerWake && !c->dead; ++k) {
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
        sBytesIn.Add(n);
        c->lastHeard = now;
        if (c->closing) continue;  // refused: its further input is ignored
        c->in.Feed({readBuf_.data(), static_cast<std::size_t>(n)});
        std::span<const std::uint8_t> frame;
        for (;;) {
            const auto status = c->in.Next(frame);
            if (status == wire::FrameDecoder::Status::NeedMore) break;
            if (status == wire::FrameDecoder::Status::BadLength) {
                Close(c, "bad frame length " + std::to_string(c->in.badLength()), &sBad);
                return;
            }
            HandleFrame(c, frame);
            if (c->dead || c->closing) break;
        }
        if (c->dead) return;
        c->in.ReleaseIfEmpty(kKeepInputBuffer);
        if (static_cast<std::size_t>(n) < readBuf_.size()) break;  // drained
    }
}

void RelayServer::Impl::Enqueue(Conn* c, std::span<const std::uint8_t> frames) {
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
    totalQueued_ += frames.size();
    sOut.Add();
    if (!c->dirty) {
        c->dirty = true;
        dirty_.push_back(c);
    }
}

void RelayServer::Impl::Flush(Conn* c) {
    while (c->pending() > 0) {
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
        totalQueued_ -= static_cast<std::size_t>(n);
        sBytesOut.Add(n);
    }
    c->out.clear();
    c->outOffset = 0;
    if (c->out.capacity() > kKeepOutputBuffer) std::vector<std::uint8_t>().swap(c->out);
    SetWriteInterest(c, false);
    if (c->closing) Close(c, "refused", nullptr);
}

void RelayServer::Impl::SetWriteInterest(Conn* c, bool on) {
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
void RelayServer::Impl::FlushRound() {
    while (!overflowed_.empty() || !dirty_.empty()) {
        walkOverflow_.swap(overflowed_);
        for (Conn* c : walkOverflow_) {
            if (!c->dead) Close(c, "send queue limit passed (client not reading)", &sSlow);
        }
        walkOverflow_.clear();
        walkDirty_.swap(dirty_);
        for (Conn* c : walkDirty_) {
            c->dirty = false;
            if (!c->dead && !c->wantWrite) Flush(c);
        }
        walkDirty_.clear();
        if (totalQueued_ > cfg_.maxTotalQueueBytes) TrimToBudget();
    }
    sQueued.Set(static_cast<std::int64_t>(totalQueued_));
}

// Above the total budget, the connections holding the most unsent bytes go
// first: they are the ones not reading, and the budget comes back fastest.
void RelayServer::Impl::TrimToBudget() {
    std::vector<Conn*> heavy;
    for (auto& [id, c] : conns_) {
        if (!c->dead && c->pending() > 0) heavy.push_back(c.get());
    }
    std::sort(heavy.begin(), heavy.end(),
              [](const Conn* a, const Conn* b) { return a->pending() > b->pending(); });
    for (Conn* c : heavy) {
        if (totalQueued_ <= cfg_.maxTotalQueueBytes) break;
        if (c->dead) continue;
        Close(c,
              "total send queue budget (" + std::to_string(cfg_.maxTotalQueueBytes) +
                  " bytes) passed; this client held " + std::to_string(c->pending()) + " unsent",
              &sOverBudget);
    }
}

void RelayServer::Impl::Close(Conn* c, const std::string& reason, Counter* category) {
    if (c->dead) return;
    if (category) category->Add();
    // Marked dead first: the 10005 notices queued below never go to it.
    c->dead = true;
    totalQueued_ -= c->pending();
    c->out.clear();
    c->outOffset = 0;
    if (c->room) RemoveFromRoom(c);
    if (auto a = addresses_.find(c->address); a != addresses_.end()) {
        if (--a->second.connections < cfg_.maxConnectionsPerAddress) a->second.limitLogged = false;
        a->second.lastSeen = Clock::now();
    }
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
    sConnections.Set(static_cast<std::int64_t>(conns_.size()));
}

// ---------------------------------------------------------------- messages

void RelayServer::Impl::SendSimple(Conn* c, std::uint16_t tag) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    b.Finish();
    Enqueue(c, scratch_);
}

void RelayServer::Impl::SendPlayerEvent(Conn* c, std::uint16_t tag, std::int32_t playerId) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    wire::WriteFields(b, wire::PlayerNotice{playerId});
    b.Finish();
    Enqueue(c, scratch_);
}

void RelayServer::Impl::Refuse(Conn* c, const std::string& why) {
    sRefused.Add();
    Log(LogLevel::Info, "refused player " + std::to_string(c->id) + " (" + c->peer + "): " + why);
    SendSimple(c, RelayTag::Refused);
}

void RelayServer::Impl::HandleFrame(Conn* c, std::span<const std::uint8_t> frame) {
    Request request;
    try {
        request = ParseRequest(frame);
    } catch (const WireError& e) {
        Close(c, std::string("malformed message: ") + e.what(), &sBad);
        return;
    }
    sIn.Add();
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
        Close(c, "internal error", &sBad);
    }
}

// Refused creates and joins are how a guesser learns which five-digit codes
// are taken, so they are limited per connection and per address.
void RelayServer::Impl::RefuseRoomRequest(Conn* c, const std::string& why) {
    Refuse(c, why);
    const auto now = Clock::now();
    auto& mine = c->refusals;
    mine.push_back(now);
    while (now - mine.front() >= cfg_.connectionRefusalWindow) mine.pop_front();
    AddressState& a = addresses_[c->address];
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
    if (static_cast<int>(mine.size()) >= cfg_.connectionRoomRefusals && !c->closing) {
        sRefusalRate.Add();
        Log(LogLevel::Warn, "player " + std::to_string(c->id) + " (" + c->peer + "): " +
                                std::to_string(mine.size()) + " refused room requests within " +
                                std::to_string(cfg_.connectionRefusalWindow.count() / 1000) +
                                " s; closing the connection");
        // Closed once the refusal is written; later input is ignored.
        c->closing = true;
        c->accepted = now;
    }
}

bool RelayServer::Impl::RoomRequestBlocked(Conn* c) {
    auto a = addresses_.find(c->address);
    if (a == addresses_.end() || Clock::now() >= a->second.blockedUntil) return false;
    RefuseRoomRequest(c, "room requests from " + c->address + " are blocked for a while");
    return true;
}

void RelayServer::Impl::HandleIdentified(Conn* c, Request& request) {
    if (auto* q = std::get_if<CreateRoomRequest>(&request)) return CreateRoom(c, *q);
    if (auto* q = std::get_if<ConnectRoomRequest>(&request)) return ConnectRoom(c, *q);
    if (auto* q = std::get_if<GameMessageRequest>(&request)) return ForwardGameMessage(c, *q);
    std::string why;
    if (auto* q = std::get_if<LeaveRoomRequest>(&request)) {
        if (table_.Own(*c, q->room, "leave", why)) RemoveFromRoom(c);
    } else if (std::holds_alternative<RoomListRequest>(request)) {
        SendRoomList(c);
    } else if (auto* q = std::get_if<ChangeVisibleRequest>(&request)) {
        why = table_.SetVisible(*c, *q);
    } else if (auto* q = std::get_if<ChangeModeRequest>(&request)) {
        why = table_.SetMode(*c, *q);
    } else if (auto* q = std::get_if<ChangeOpenRequest>(&request)) {
        why = table_.SetOpen(*c, *q);
    }
    if (!why.empty()) return LogDrop(*c, why);
    if (std::holds_alternative<PingAnswer>(request)) return;  // lastHeard is already set
    if (std::holds_alternative<IdentifyRequest>(request)) return LogDrop(*c, "second identification");
    if (auto* q = std::get_if<UnknownRequest>(&request)) {
        return LogDrop(*c, "unknown tag " + std::to_string(q->tag));
    }
}

void RelayServer::Impl::CreateRoom(Conn* c, const CreateRoomRequest& q) {
    if (RoomRequestBlocked(c)) return;
    if (std::string why = table_.Create(*c, q); !why.empty()) return RefuseRoomRequest(c, why);
    RoomCounts();
    Log(LogLevel::Debug, "player " + std::to_string(c->id) + " created room " +
                             std::to_string(c->room->index) + " \"" + Printable(q.name) + "\"");
    SendRoomEntered(c);
}

void RelayServer::Impl::ConnectRoom(Conn* c, const ConnectRoomRequest& q) {
    if (RoomRequestBlocked(c)) return;
    if (std::string why = table_.Join(*c, q); !why.empty()) return RefuseRoomRequest(c, why);
    RoomCounts();
    SendRoomEntered(c);
    for (RoomSeat* m : c->room->members) {
        if (m != c) SendPlayerEvent(static_cast<Conn*>(m), RelayTag::PlayerEntered, c->id);
    }
}

void RelayServer::Impl::SendRoomEntered(Conn* c) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::RoomEnteredNotice::kTag);
    wire::WriteFields(b, table_.Entered(*c));
    b.Finish();
    Enqueue(c, scratch_);
}

void RelayServer::Impl::ForwardGameMessage(Conn* c, const GameMessageRequest& q) {
    std::string why;
    const RoomTable::Route route = table_.RouteGame(*c, q, why);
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

void RelayServer::Impl::SendRoomList(Conn* c) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::RoomListNotice::kTag);
    wire::WriteFields(b, table_.List());
    b.Finish();
    Enqueue(c, scratch_);
}

void RelayServer::Impl::RemoveFromRoom(Conn* c) {
    const std::int32_t id = c->id;
    for (RoomSeat* m : table_.Leave(*c)) SendPlayerEvent(static_cast<Conn*>(m), RelayTag::PlayerLeft, id);
    RoomCounts();
}

void RelayServer::Impl::RoomCounts() {
    sRooms.Set(static_cast<std::int64_t>(table_.rooms()));
    sPlayers.Set(table_.players());
}

// ---------------------------------------------------------------- timers

void RelayServer::Impl::Housekeeping(Clock::time_point now) {
    nextHousekeeping_ = now + kHousekeepingPeriod;
    if (listenPaused_ && now >= listenResume_) {
        epoll_event ev{};
        ev.events = EPOLLIN;
        ev.data.u64 = 0;
        epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &ev);
        listenPaused_ = false;
    }
    std::vector<Conn*> expired;
    std::vector<const char*> why;
    for (auto& [id, c] : conns_) {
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
        Close(expired[i], why[i], expired[i]->closing ? nullptr : &sTimeout);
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
            if (c->state == Conn::State::Identified && !c->closing) Enqueue(c.get(), ping);
        }
        // Sent by the round's FlushRound, which runs after this.
    }
    if (now >= nextAddressPrune_) {
        nextAddressPrune_ = now + std::chrono::seconds(1);
        for (auto it = addresses_.begin(); it != addresses_.end();) {
            AddressState& a = it->second;
            while (!a.refusals.empty() && now - a.refusals.front() >= cfg_.addressRefusalWindow) {
                a.refusals.pop_front();
            }
            // Strikes are forgotten after a quiet spell as long as the longest block.
            const bool quiet = a.connections == 0 && a.refusals.empty() && now >= a.blockedUntil &&
                               now - a.lastSeen >= std::max(cfg_.addressBlockMax, cfg_.addressRefusalWindow);
            const bool idle = a.connections == 0 && a.refusals.empty() && a.strikes == 0 && now >= a.blockedUntil;
            it = (quiet || idle) ? addresses_.erase(it) : std::next(it);
        }
    }
    if (cfg_.statsInterval.count() > 0 && now >= nextStats_) StatsLine(now);
}

void RelayServer::Impl::StatsLine(Clock::time_point now) {
    nextStats_ = now + cfg_.statsInterval;
    const double secs = std::chrono::duration<double>(now - lastStats_).count();
    lastStats_ = now;
    const std::int64_t in = sIn.Get(), out = sOut.Get(), dropped = sDropped.Get();
    char line[768];
    std::snprintf(line, sizeof line,
                  "stats: connections=%lld rooms=%lld players=%lld in/s=%.0f out/s=%.0f "
                  "dropped=%lld (+%lld) refused=%lld closed_bad=%lld closed_slow=%lld "
                  "closed_timeout=%lld closed_over_budget=%lld closed_refusal_rate=%lld "
                  "rejected_per_address=%lld queued_bytes=%lld",
                  static_cast<long long>(conns_.size()), static_cast<long long>(table_.rooms()),
                  static_cast<long long>(table_.players()), secs > 0 ? (in - lastIn_) / secs : 0.0,
                  secs > 0 ? (out - lastOut_) / secs : 0.0, static_cast<long long>(dropped),
                  static_cast<long long>(dropped - lastDropped_),
                  static_cast<long long>(sRefused.Get()), static_cast<long long>(sBad.Get()),
                  static_cast<long long>(sSlow.Get()), static_cast<long long>(sTimeout.Get()),
                  static_cast<long long>(sOverBudget.Get()), static_cast<long long>(sRefusalRate.Get()),
                  static_cast<long long>(sPerAddress.Get()), static_cast<long long>(totalQueued_));
    lastIn_ = in;
    lastOut_ = out;
    lastDropped_ = dropped;
    std::string text = line;
    if (dropLogsSuppressed_ > 0) {
        text += " (drop lines suppressed: " + std::to_string(dropLogsSuppressed_) + ")";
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

RelayStats RelayServer::stats() const {
    const Impl& i = *impl_;
    RelayStats s;
    s.connections = i.sConnections.Get();
    s.rooms = i.sRooms.Get();
    s.playersInRooms = i.sPlayers.Get();
    s.accepted = i.sAccepted.Get();
    s.messagesIn = i.sIn.Get();
    s.messagesOut = i.sOut.Get();
    s.bytesIn = i.sBytesIn.Get();
    s.bytesOut = i.sBytesOut.Get();
    s.dropped = i.sDropped.Get();
    s.refused = i.sRefused.Get();
    s.closedBadInput = i.sBad.Get();
    s.closedSlow = i.sSlow.Get();
    s.closedTimeout = i.sTimeout.Get();
    s.closedOverBudget = i.sOverBudget.Get();
    s.closedRefusalRate = i.sRefusalRate.Get();
    s.rejectedPerAddress = i.sPerAddress.Get();
    s.queuedBytes = i.sQueued.Get();
    return s;
}

double RelayServer::cpuSeconds() const {
    if (impl_->haveCpuClock_) {
        timespec ts{};
        if (clock_gettime(impl_->cpuClock_, &ts) == 0) {
            return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
        }
    }
    return impl_->finalCpu_;
}

}  // namespace karvoth::relay
