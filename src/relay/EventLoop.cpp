#include "relay/EventLoop.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <optional>
#include <system_error>

#include "relay/SendRing.h"

namespace karvoth::relay {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;
constexpr int kReadsPerWake = 4;  // fairness: one busy socket cannot starve others
constexpr int kAcceptsPerWake = 256;
constexpr auto kHousekeepingPeriod = std::chrono::milliseconds(100);
constexpr std::int64_t kGiveBackAfter = 4 << 20;       // queue memory fallen this far from its peak
constexpr std::int64_t kLookAtBudgetEvery = 64 << 10;  // queue growth between looks at the total

// epoll keys: the wake-up, the listeners, then each connection by id.
constexpr std::uint64_t kWakeKey = 0;
constexpr std::uint64_t kFirstListenerKey = 1;
constexpr std::uint64_t kFirstConnKey = 16;

}  // namespace

// ---------------------------------------------------------------- lifecycle

EventLoop::EventLoop(LoopGroup& group, int index)
    : group_(group),
      shared_(group.shared),
      cfg_(group.shared.cfg),
      index_(index),
      session_(group.shared, n_, *this, group, index),
      readBuf_(kReadChunk) {}

EventLoop::~EventLoop() {
    Release();
}

void EventLoop::Open() {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    wakeFd_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (epollFd_ < 0 || wakeFd_ < 0) {
        const int err = errno;
        Release();
        throw std::system_error(err, std::generic_category(), "relay: epoll/eventfd");
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = kWakeKey;
    epoll_ctl(epollFd_, EPOLL_CTL_ADD, wakeFd_, &ev);
}

void EventLoop::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

void EventLoop::Post(std::unique_ptr<Conn> c) {
    {
        std::lock_guard lock(inboxMutex_);
        inbox_.push_back(std::move(c));
    }
    Wake();
}

void EventLoop::Release() {
    std::lock_guard lock(inboxMutex_);
    for (auto& c : inbox_) ::close(c->fd);
    inbox_.clear();
    if (epollFd_ >= 0) ::close(epollFd_);
    if (wakeFd_ >= 0) ::close(wakeFd_);
    epollFd_ = wakeFd_ = -1;
}

void EventLoop::Run() {
    clockid_t cid;
    if (pthread_getcpuclockid(pthread_self(), &cid) == 0) {
        cpuClock_ = cid;
        haveCpuClock_ = true;
    }
    {
        char name[16];
        std::snprintf(name, sizeof name, "relay:%u/%d",
                      static_cast<unsigned>(group_.port.load() % 100000), index_);
        pthread_setname_np(pthread_self(), name);
    }
    if (index_ == 0) {
        // The first loop accepts; new connections go to the loop with the
        // fewest.
        PauseListeners(false);
        for (const Listener& l : group_.listeners) {
            Log(LogLevel::Info, "listening on " + l.name + " (game id \"" + Printable(cfg_.gameId) +
                                    "\") with " + std::to_string(cfg_.threads) +
                                    (cfg_.threads == 1 ? " event loop" : " event loops"));
        }
    }
    if (cfg_.ioUring) OpenRing();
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
    while (!group_.stopRequested.load(std::memory_order_relaxed)) {
        int timeoutMs = static_cast<int>(kHousekeepingPeriod.count());
        if (busyPoll.count() > 0 && Clock::now() - lastTraffic < busyPoll) timeoutMs = 0;
        if (!stalled_.empty()) timeoutMs = 0;
        const int n =
            epoll_wait(epollFd_, events.data(), static_cast<int>(events.size()), timeoutMs);
        if (n < 0 && errno != EINTR) {
            Log(LogLevel::Error, std::string("epoll_wait: ") + std::strerror(errno));
            break;
        }
        const auto now = Clock::now();
        if (n > 0) lastTraffic = now;
        Adopt();
        for (int i = 0; i < n; ++i) {
            // Past the budget, this round reads no more: its output is
            // flushed and trimmed first (the sockets left stay readable).
            if (overBudget_) break;
            const std::uint64_t key = events[i].data.u64;
            if (key == kWakeKey) {
                std::uint64_t v;
                [[maybe_unused]] ssize_t r = ::read(wakeFd_, &v, sizeof v);
                continue;
            }
            if (key < kFirstConnKey) {
                OnAccept(group_.listeners[key - kFirstListenerKey], now);
                continue;
            }
            auto it = conns_.find(static_cast<std::int32_t>(key - kFirstConnKey));
            if (it == conns_.end()) continue;
            Conn* c = it->second.get();
            if (c->dead || c->moving) continue;
            const std::uint32_t e = events[i].events;
            // A stalled connection's input waits in the kernel until what it
            // buffered is handled.
            if ((e & (EPOLLIN | EPOLLERR | EPOLLHUP)) && !c->stalled) OnReadable(c, now);
            if (!c->dead && !c->moving && (e & EPOLLOUT)) Flush(c);
        }
        // The backlog of connections stalled by a trim comes after the fresh
        // input: a flood's buffered requests would otherwise push every round
        // past the budget before a player who reads is heard at all.
        ResumeStalled();
        if (now >= nextHousekeeping_) Housekeeping(now);
        // Writes are batched: everything queued for a connection during this
        // round goes out in one send.
        FlushRound();
        if (OverBudget()) {
            TrimToBudget();
            FlushRound();
        }
        overBudget_ = OverBudget();
        // After the flush no list points at a moving connection any more.
        FinishMoves();
        graveyard_.clear();
    }
    Shutdown();
    ring_.reset();
}

void EventLoop::OpenRing() {
    auto ring = std::make_unique<SendRing>();
    std::string why;
    // Said once for the process (by the first loop), each loop in debug.
    const std::string loop = "loop " + std::to_string(index_);
    if (ring->Open(why)) {
        Log(index_ == 0 ? LogLevel::Info : LogLevel::Debug, loop + " sends through io_uring");
        ring_ = std::move(ring);
    } else {
        Log(index_ == 0 ? LogLevel::Warn : LogLevel::Debug,
            loop + ": " + why + "; sending with send()");
    }
}

void EventLoop::PauseListeners(bool paused) {
    for (std::size_t i = 0; i < group_.listeners.size(); ++i) {
        epoll_event ev{};
        ev.events = paused ? 0u : EPOLLIN;
        ev.data.u64 = kFirstListenerKey + i;
        const int fd = group_.listeners[i].fd;
        if (epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev) != 0)
            epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev);
    }
    listenPaused_ = paused;
}

void EventLoop::Shutdown() {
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

double EventLoop::CpuSeconds() const {
    if (haveCpuClock_) {
        timespec ts{};
        if (clock_gettime(cpuClock_, &ts) == 0)
            return static_cast<double>(ts.tv_sec) + ts.tv_nsec * 1e-9;
    }
    return finalCpu_;
}

// ---------------------------------------------------------------- connections

void EventLoop::OnAccept(const Listener& listener, Clock::time_point now) {
    for (int k = 0; k < kAcceptsPerWake; ++k) {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        const int fd = accept4(listener.fd, reinterpret_cast<sockaddr*>(&addr), &len,
                               SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return;
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                // Out of descriptors: stop accepting for a moment instead of
                // spinning on a listener that stays readable.
                Log(LogLevel::Warn,
                    std::string("accept: ") + std::strerror(errno) + "; not accepting for 100 ms");
                PauseListeners(true);
                listenResume_ = now + std::chrono::milliseconds(100);
                return;
            }
            if (errno == ECONNABORTED) continue;
            Log(LogLevel::Warn, std::string("accept: ") + std::strerror(errno));
            return;
        }
        if (group_.totalConns.load() >= cfg_.maxConnections) {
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
        const auto admission = shared_.addresses.Admit(host, loopback, now);
        if (admission != AddressLimits::Admission::Admitted) {
            n_.perAddress.Add();
            if (admission == AddressLimits::Admission::OverLimitFirst) {
                Log(LogLevel::Warn,
                    std::string("address ") + host + " holds " +
                        std::to_string(shared_.addresses.connections(host)) +
                        " connections (the per-address limit); closing its new ones");
            }
            ::close(fd);
            continue;
        }
        std::optional<std::int32_t> newId;
        {
            std::lock_guard lock(shared_.mutex);
            newId = shared_.table.NewPlayerId();
        }
        if (!newId) {
            // Ids are never reused while the server runs.
            shared_.addresses.Release(host, now);
            if (!idsExhaustedLogged_)
                Log(LogLevel::Error, "player ids exhausted; restart the relay");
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
            Log(LogLevel::Warn, "cannot use TCP congestion control \"" +
                                    Printable(cfg_.tcpCongestion) + "\": " + std::strerror(errno) +
                                    "; keeping the system's");
        }

        auto c = std::make_unique<Conn>();
        c->fd = fd;
        c->id = *newId;
        c->accepted = c->lastHeard = now;
        c->address = host;
        c->loopback = loopback;
        c->peer = std::string(host) + ":" + std::to_string(port);
        c->framing = listener.framing();
        ++group_.totalConns;
        n_.accepted.Add();
        Log(LogLevel::Debug, "player " + std::to_string(c->id) + " connected from " + c->peer);
        // Spread over the loops by connection count until it enters a room;
        // the loop that owns it asks for the game id.
        group_.loops[group_.FewestConnections()]->Post(std::move(c));
    }
}

// Connections handed to this loop: new ones, and players moving to the loop
// of the room they create or join.
void EventLoop::Adopt() {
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
        c->stalled = false;  // what it buffered is handled here, below
        c->wantWrite = false;
        if (!Watch(c)) {
            Close(*c, std::string("epoll_ctl: ") + std::strerror(errno), CloseCause::Quiet);
            continue;
        }
        if (c->pending() > 0 && !c->dirty) {
            c->dirty = true;
            dirty_.push_back(c);
        }
        if (c->moves == 0) {
            session_.Greet(*c);
        } else {
            n_.movedIn.Add();
        }
        Carried carried = std::move(c->carried);
        c->carried = std::monostate{};
        session_.Arrived(*c, std::move(carried));
        // Frames that came behind the request are handled here, in order.
        if (!c->dead && !c->moving) Decode(c);
        if (!c->dead) BookInput(c);
    }
    arrived_.clear();
}

bool EventLoop::Watch(Conn* c) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.u64 = static_cast<std::uint64_t>(c->id) + kFirstConnKey;
    return epoll_ctl(epollFd_, EPOLL_CTL_ADD, c->fd, &ev) == 0;
}

void EventLoop::OnReadable(Conn* c, Clock::time_point now) {
    for (int k = 0; k < kReadsPerWake && !c->dead && !c->moving; ++k) {
        const ssize_t n = ::recv(c->fd, readBuf_.data(), readBuf_.size(), 0);
        if (n == 0) {
            Close(*c, "closed by the client", CloseCause::Quiet);
            return;
        }
        if (n < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) break;
            if (errno == EINTR) continue;
            Close(*c, std::string("read error: ") + std::strerror(errno), CloseCause::Quiet);
            return;
        }
        n_.bytesIn.Add(n);
        c->lastHeard = now;
        if (c->closing) continue;  // refused: its further input is ignored
        c->framing->Feed({readBuf_.data(), static_cast<std::size_t>(n)});
        Decode(c);
        if (c->dead) return;
        c->framing->Keep();  // readBuf_ is read into again
        BookInput(c);
        if (overBudget_) break;                                    // no more input until the trim
        if (static_cast<std::size_t>(n) < readBuf_.size()) break;  // drained
    }
}

// Hands the whole messages buffered for a connection to the session; stops
// early when it is closed, refused or about to move (the rest waits in its
// buffer).
void EventLoop::Decode(Conn* c) {
    std::span<const std::uint8_t> message;
    std::string why;
    for (;;) {
        if (c->dead || c->closing || c->moving) return;
        if (overBudget_) {
            // The rest waits for the next round, after the trim.
            if (!c->stalled) stalled_.push_back(c->id);
            c->stalled = true;
            return;
        }
        const std::size_t before = c->pending();
        Framing::Status status;
        Book(c, [&](SendQueue& q) { status = c->framing->Next(message, q, why); });
        if (c->pending() != before) {
            // The framing's own bytes (a handshake answer, a pong): under the
            // same queue limit, so a peer that pings and never reads goes.
            if (!c->dirty) {
                c->dirty = true;
                dirty_.push_back(c);
            }
            if (c->pending() > cfg_.maxSendQueueBytes && !c->overflow) {
                c->overflow = true;
                overflowed_.push_back(c);
                return;
            }
        }
        if (status == Framing::Status::NeedMore) break;
        if (status == Framing::Status::Bad) {
            Close(*c, why, CloseCause::BadInput);
            return;
        }
        if (status == Framing::Status::Refused || status == Framing::Status::Ended) {
            // Its last words go out first; closed once they are written
            // (or after the refusal grace, if it does not read them).
            c->closing = true;
            c->closingSince = Clock::now();
            c->closeReason = why;
            c->closeCause =
                status == Framing::Status::Refused ? CloseCause::BadInput : CloseCause::Quiet;
            return;
        }
        session_.OnMessage(*c, message);
    }
    c->framing->ReleaseIfEmpty();
}

// Connections whose input waited for a trim: their buffered messages are
// handled after the round's fresh reads, before the flush and the trim.
void EventLoop::ResumeStalled() {
    if (stalled_.empty()) return;
    walkStalled_.swap(stalled_);
    for (const std::int32_t id : walkStalled_) {
        auto it = conns_.find(id);
        if (it == conns_.end() || it->second->dead) continue;
        Conn* c = it->second.get();
        c->stalled = false;
        if (!c->moving) Decode(c);
        if (!c->dead) BookInput(c);
    }
    walkStalled_.clear();
}

// Input a connection's framing holds counts against the budget as its
// queue does (a stalled flooder's buffered requests, a cut frame).
void EventLoop::BookInput(Conn* c) {
    const std::int64_t now = c->dead ? 0 : static_cast<std::int64_t>(c->framing->held());
    const std::int64_t grew = now - c->inputBooked;
    if (grew == 0) return;
    c->inputBooked = now;
    queued_.v.fetch_add(grew, std::memory_order_relaxed);
    if (grew > 0) Grew(grew);
}

// A loop whose queues grew by a good deal looks at the total (which reads
// every loop's line, so not on each message).
void EventLoop::Grew(std::int64_t bytes) {
    grown_ += bytes;
    if (grown_ < kLookAtBudgetEvery) return;
    grown_ = 0;
    if (OverBudget()) overBudget_ = true;
}

void EventLoop::Send(SessionClient& to, std::span<const std::uint8_t> frame) {
    Enqueue(static_cast<Conn*>(&to), frame);
}

void EventLoop::Enqueue(Conn* c, std::span<const std::uint8_t> frame) {
    if (c->dead || c->overflow) return;
    const std::size_t size = c->framing->WrappedSize(frame.size());
    if (c->pending() + size > cfg_.maxSendQueueBytes) {
        // A client that stops reading is dropped; the others are unaffected.
        c->overflow = true;
        overflowed_.push_back(c);
        return;
    }
    Book(c, [&](SendQueue& q) { c->framing->Wrap(frame, q); });
    // Published for the other loops' budget trims; an upper bound, made
    // exact again by this loop's next trim.
    if (static_cast<std::int64_t>(c->out.held()) > heaviest_.load(std::memory_order_relaxed)) {
        heaviest_.store(static_cast<std::int64_t>(c->out.held()), std::memory_order_relaxed);
    }
    n_.out.Add();
    if (!c->dirty) {
        c->dirty = true;
        dirty_.push_back(c);
    }
}

void EventLoop::Flush(Conn* c) {
    while (c->pending() > 0) {
        // Counted before the call, so the count is in by the time a client
        // can see the bytes.
        n_.sends.Add();
        const ssize_t n = ::send(c->fd, c->out.data(), c->pending(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            if (errno == EAGAIN || errno == EWOULDBLOCK) {
                SetWriteInterest(c, true);
                return;
            }
            Close(*c, std::string("write error: ") + std::strerror(errno), CloseCause::Quiet);
            return;
        }
        Book(c, [&](SendQueue& q) { q.Consume(static_cast<std::size_t>(n)); });
        n_.bytesOut.Add(n);
    }
    Book(c, [](SendQueue& q) { q.Drained(); });
    SetWriteInterest(c, false);
    if (c->closing) {
        Close(*c, c->closeReason.empty() ? "refused" : c->closeReason, c->closeCause);
    }
}

// Sends what each connection holds: through the ring, every send of the
// round in one kernel crossing; what a socket did not take (and every send
// without a ring) goes the send() way.
void EventLoop::FlushBatch(std::vector<Conn*>& conns) {
    std::size_t i = 0;
    while (ring_ && i < conns.size()) {
        const std::size_t first = i;
        i = SendThroughRing(conns, first);
        for (std::size_t k = first; k < i; ++k) {
            Conn* c = conns[k];
            if (!c->dead && !c->wantWrite) Flush(c);
        }
    }
    for (; i < conns.size(); ++i) {
        Conn* c = conns[i];
        c->dirty = false;
        if (!c->dead && !c->wantWrite) Flush(c);
    }
}

std::size_t EventLoop::SendThroughRing(std::vector<Conn*>& conns, std::size_t i) {
    for (; i < conns.size(); ++i) {
        Conn* c = conns[i];
        c->dirty = false;
        if (c->dead || c->wantWrite || c->pending() == 0) continue;
        if (!ring_->Add(c->fd, c->out.data(), c->pending(), i))
            break;  // full: the rest in the next pass
    }
    if (ring_->queued() == 0) return i;
    n_.sends.Add();
    const bool ok = ring_->Submit();
    for (const SendRing::Completion& done : ring_->completions()) {
        if (done.result <= 0) continue;
        Conn* c = conns[done.key];
        Book(c, [&](SendQueue& q) { q.Consume(static_cast<std::size_t>(done.result)); });
        n_.bytesOut.Add(done.result);
    }
    if (!ok) {
        Log(LogLevel::Warn, "io_uring: " + ring_->error() + "; sending with send()");
        ring_.reset();
    }
    return i;
}

void EventLoop::SetWriteInterest(Conn* c, bool on) {
    if (c->wantWrite == on) return;
    epoll_event ev{};
    ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
    ev.data.u64 = static_cast<std::uint64_t>(c->id) + kFirstConnKey;
    epoll_ctl(epollFd_, EPOLL_CTL_MOD, c->fd, &ev);
    c->wantWrite = on;
}

bool EventLoop::OverBudget() const {
    return group_.QueuedBytes() > static_cast<std::int64_t>(cfg_.maxTotalQueueBytes);
}

// One pass sends what this round queued. Closing a connection here (a write
// error, a queue limit) queues 10005 for its room-mates and can push another
// mate past its limit, so each walk runs over a snapshot, skips connections
// already closed, and repeats until a walk adds nothing.
void EventLoop::FlushRound() {
    while (!overflowed_.empty() || !dirty_.empty()) {
        walkOverflow_.swap(overflowed_);
        for (Conn* c : walkOverflow_) {
            if (!c->dead)
                Close(*c, "send queue limit passed (client not reading)", CloseCause::Slow);
        }
        walkOverflow_.clear();
        walkDirty_.swap(dirty_);
        FlushBatch(walkDirty_);
        walkDirty_.clear();
        if (OverBudget()) TrimToBudget();
    }
}

// Above the total budget, the connections holding the most unsent bytes go
// first: they are the ones not reading, and the budget comes back fastest.
// Each loop drops its own heaviest while none of another loop is heavier;
// when another loop holds heavier ones, that loop is woken to do the same.
void EventLoop::TrimToBudget() {
    std::vector<Conn*> heavy;
    for (auto& [id, c] : conns_) {
        if (!c->dead && !c->moving && Weight(c.get()) > 0) heavy.push_back(c.get());
    }
    std::sort(heavy.begin(), heavy.end(),
              [](const Conn* a, const Conn* b) { return Weight(a) > Weight(b); });
    heaviest_ = heavy.empty() ? 0 : Weight(heavy.front());
    for (std::size_t i = 0; i < heavy.size() && OverBudget(); ++i) {
        Conn* c = heavy[i];
        if (c->dead) continue;
        std::int64_t others = 0;
        for (const auto& loop : group_.loops) {
            if (loop.get() != this)
                others = std::max(others, loop->heaviest_.load(std::memory_order_relaxed));
        }
        if (Weight(c) < others) {
            heaviest_ = Weight(c);
            for (const auto& loop : group_.loops) {
                if (loop.get() != this) loop->Wake();
            }
            return;
        }
        Close(*c,
              "total send queue budget (" + std::to_string(cfg_.maxTotalQueueBytes) +
                  " bytes) passed; this client held " + std::to_string(Weight(c)) + " for " +
                  std::to_string(c->pending()) + " unsent",
              CloseCause::OverBudget);
        heaviest_ = i + 1 < heavy.size() ? Weight(heavy[i + 1]) : 0;
    }
}

void EventLoop::Move(SessionClient& client, int loop, Carried what) {
    auto* c = static_cast<Conn*>(&client);
    c->carried = std::move(what);
    c->moving = true;
    moves_.emplace_back(c->id, loop);
}

// Hands the connections that asked for a room on another loop to that
// loop; their socket leaves this loop's epoll first, so only one loop ever
// uses it.
void EventLoop::FinishMoves() {
    for (auto [id, loop] : moves_) {
        auto it = conns_.find(id);
        if (it == conns_.end()) continue;  // closed meanwhile
        Conn* c = it->second.get();
        if (c->dead) continue;
        epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
        std::unique_ptr<Conn> owned = std::move(it->second);
        conns_.erase(it);
        group_.loops[loop]->Post(std::move(owned));
    }
    moves_.clear();
    n_.connections.Set(static_cast<std::int64_t>(conns_.size()));
}

void EventLoop::Close(SessionClient& client, const std::string& reason, CloseCause cause) {
    auto* c = static_cast<Conn*>(&client);
    if (c->dead) return;
    switch (cause) {
        case CloseCause::Quiet:
            break;
        case CloseCause::BadInput:
            n_.bad.Add();
            break;
        case CloseCause::Slow:
            n_.slow.Add();
            break;
        case CloseCause::Timeout:
            n_.timeout.Add();
            break;
        case CloseCause::OverBudget:
            n_.overBudget.Add();
            break;
    }
    // Marked dead first: the 10005 notices queued below never go to it.
    c->dead = true;
    Book(c, [](SendQueue& q) { q.Clear(); });
    BookInput(c);
    if (c->moving) {
        // Closed before it left: the loop it was going to never gets it.
        c->moving = false;
        if (!std::holds_alternative<std::monostate>(c->carried)) {
            for (auto [id, loop] : moves_) {
                if (id == c->id) group_.AddLoad(loop, -1);
            }
        }
    }
    session_.Closed(*c);
    shared_.addresses.Release(c->address, Clock::now());
    --group_.totalConns;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, c->fd, nullptr);
    ::close(c->fd);
    c->fd = -1;
    Log(cause == CloseCause::Quiet ? LogLevel::Debug : LogLevel::Info,
        "player " + std::to_string(c->id) + " (" + c->peer + ") disconnected: " + reason);
    auto it = conns_.find(c->id);
    if (it != conns_.end()) {
        graveyard_.push_back(std::move(it->second));
        conns_.erase(it);
    }
    n_.connections.Set(static_cast<std::int64_t>(conns_.size()));
}

// ---------------------------------------------------------------- timers

// Once the queues have shrunk by a good deal (clients that did not read are
// gone), the allocator's free pages go back to the system: big queues are
// mappings of their own and went back on their own, but the small ones'
// freed blocks stay in the heap.
void EventLoop::GiveBackMemory() {
    const std::int64_t held = group_.QueuedBytes();
    heldPeak_ = std::max(heldPeak_, held);
    if (heldPeak_ - held < kGiveBackAfter) return;
    heldPeak_ = held;
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void EventLoop::Housekeeping(Clock::time_point now) {
    nextHousekeeping_ = now + kHousekeepingPeriod;
    if (listenPaused_ && now >= listenResume_) PauseListeners(false);
    // Collected first: closing a connection changes conns_.
    std::vector<std::pair<Conn*, const char*>> expired;
    std::vector<CloseCause> causes;
    for (auto& [id, c] : conns_) {
        if (c->moving) continue;
        CloseCause cause;
        if (const char* why = session_.Expired(*c, now, cause)) {
            if (c->closing && !c->closeReason.empty()) {
                why = c->closeReason.c_str();
                cause = c->closeCause;
            }
            expired.emplace_back(c.get(), why);
            causes.push_back(cause);
        }
    }
    for (std::size_t i = 0; i < expired.size(); ++i)
        Close(*expired[i].first, expired[i].second, causes[i]);

    if (cfg_.pingInterval.count() > 0 && now >= nextPing_) {
        nextPing_ = now + cfg_.pingInterval;
        // Every identified player is pinged, so silence means a dead peer
        // whether or not it is in a room. Sent by the round's FlushRound.
        const auto frame = session_.PingFrame();
        const std::vector<std::uint8_t> ping(frame.begin(), frame.end());
        for (auto& [id, c] : conns_) {
            if (session_.WantsPing(*c) && !c->moving) Enqueue(c.get(), ping);
        }
    }
    if (index_ == 0) {
        shared_.addresses.Prune(now);
        GiveBackMemory();
        if (cfg_.statsInterval.count() > 0 && now >= nextStats_) {
            nextStats_ = now + cfg_.statsInterval;
            const double secs = std::chrono::duration<double>(now - lastStats_).count();
            lastStats_ = now;
            std::vector<RelayStats> loops;
            std::int64_t suppressed = 0;
            for (const auto& loop : group_.loops) {
                loops.push_back(loop->Stats());
                suppressed += loop->dropLinesSuppressed();
            }
            std::int64_t rooms = 0;
            {
                std::lock_guard lock(shared_.mutex);
                rooms = static_cast<std::int64_t>(shared_.table.rooms());
            }
            Log(LogLevel::Info, group_.statsLine.Format(loops, rooms, group_.QueuedBytes(),
                                                        group_.UnsentBytes(), secs, suppressed));
        }
    }
}

}  // namespace karvoth::relay
