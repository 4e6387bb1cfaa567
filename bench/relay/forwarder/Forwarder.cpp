// karvoth-relay-forwarder: the least work a relay can do, as a yardstick.
//
// One epoll loop that speaks just enough of the relay protocol for
// karvoth-relay-load: it asks for and accepts any game id, creates and joins
// rooms by name, and forwards each game message with one send() per
// recipient, straight from the decode, with no batching. A socket that
// cannot take a whole message keeps the rest in a buffer (and later messages
// behind it) until EPOLLOUT, so nothing is lost and order holds. No limits,
// no timeouts, no pings, no checks beyond what keeps it from crashing: it is
// a benchmark baseline, never a server to expose.
//
//   karvoth-relay-forwarder [--host 127.0.0.1] [--port 0] [--io-uring | --busy-poll MICROSECONDS]
// prints "listening on HOST:PORT" on stdout, runs until SIGTERM/SIGINT, then
// prints its counters.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "net/wire/WireError.h"

#if KARVOTH_HAVE_LIBURING
#include <liburing.h>
#include <sys/mman.h>
#endif

namespace {

using namespace karvoth;
using Bytes = std::vector<std::uint8_t>;

struct Room;

struct Conn {
    int fd = -1;
    std::int32_t id = 0;
    Room* room = nullptr;
    wire::FrameDecoder in;
    Bytes pending;  // what the socket did not take yet
    bool wantWrite = false;
    bool broken = false;
    Bytes inflight;  // io_uring: the bytes of the send in flight
    std::size_t inflightDone = 0;
    bool sending = false;
};

struct Room {
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
    std::uint16_t index = 0;
    std::vector<Conn*> members;
};

struct Counters {
    long long messagesIn = 0, deliveries = 0, sends = 0, recvs = 0, partial = 0, waits = 0;
};

// The protocol: rooms and forwarding. Transports below say how bytes move.
class Protocol {
public:
    virtual ~Protocol() = default;
    const Counters& counters() const { return n_; }

protected:
    // One send per message; what the socket does not take at once is kept.
    virtual void Send(Conn* c, std::span<const std::uint8_t> bytes) = 0;
    virtual void Close(Conn* c) = 0;

    void Greet(Conn* c) {
        c->id = nextId_++;
        Bytes ask;
        wire::FrameBuilder(ask, RelayTag::Identify).Finish();
        Send(c, ask);
    }

    // Handles the whole frames in c's buffer; false when c was closed.
    bool Decode(Conn* c) {
        std::span<const std::uint8_t> frame;
        for (;;) {
            const auto status = c->in.Next(frame);
            if (status == wire::FrameDecoder::Status::NeedMore) return true;
            if (status == wire::FrameDecoder::Status::BadLength) {
                Close(c);
                return false;
            }
            try {
                Handle(c, frame);
            } catch (const WireError&) {
                Close(c);
                return false;
            }
            if (c->fd < 0) return false;
        }
    }

    void Leave(Conn* c) {
        Room* room = c->room;
        if (!room) return;
        Notify(c, RelayTag::PlayerLeft);
        std::erase(room->members, c);
        c->room = nullptr;
        if (room->members.empty()) rooms_.erase(room->name);
    }

    Counters n_;

private:
    void Handle(Conn* c, std::span<const std::uint8_t> frame) {
        wire::MessageReader r(frame);
        ++n_.messagesIn;
        switch (r.tag()) {
            case RelayTag::GameMessage: {
                const auto q = wire::ReadFields<wire::GameMessageAsk>(r);
                Room* room = c->room;
                if (!room) return;
                out_.clear();
                wire::FrameBuilder b(out_, wire::GameMessageNotice::kTag);
                wire::WriteFields(b, wire::GameMessageNotice{q.caseNumber, q.payload, c->id});
                b.Finish();
                for (Conn* m : room->members) {
                    if (m == c || (q.target != RelayTag::AllOthers && m->id != q.target)) continue;
                    ++n_.deliveries;
                    Send(m, out_);
                }
                return;
            }
            case RelayTag::Identify: {
                Bytes ok;
                wire::FrameBuilder(ok, RelayTag::Accepted).Finish();
                return Send(c, ok);
            }
            case RelayTag::CreateRoom: {
                const auto q = wire::ReadFields<wire::CreateRoomAsk>(r);
                if (c->room || rooms_.count(q.name)) return Refuse(c);
                auto room = std::make_unique<Room>();
                room->name = q.name;
                room->appVersion = q.appVersion;
                room->gameMode = q.gameMode;
                room->maxPlayers = q.maxPlayers;
                room->isVisible = q.isVisible;
                room->index = nextRoom_++;
                Room* raw = room.get();
                rooms_.emplace(q.name, std::move(room));
                return Enter(c, raw);
            }
            case RelayTag::ConnectRoom: {
                const auto q = wire::ReadFields<wire::ConnectRoomAsk>(r);
                auto it = rooms_.find(q.name);
                if (c->room || it == rooms_.end()) return Refuse(c);
                return Enter(c, it->second.get());
            }
            case RelayTag::LeaveRoom: return Leave(c);
            default: return;  // pings answered, room lists and settings: not needed here
        }
    }

    void Refuse(Conn* c) {
        Bytes no;
        wire::FrameBuilder(no, RelayTag::Refused).Finish();
        Send(c, no);
    }

    void Enter(Conn* c, Room* room) {
        c->room = room;
        room->members.push_back(c);
        wire::RoomEnteredNotice notice{room->name, room->appVersion, room->gameMode, room->maxPlayers,
                                       room->isVisible, room->index, c->id, {}};
        for (Conn* m : room->members) notice.players.push_back(m->id);
        Bytes frame;
        wire::FrameBuilder b(frame, wire::RoomEnteredNotice::kTag);
        wire::WriteFields(b, notice);
        b.Finish();
        Send(c, frame);
        Notify(c, RelayTag::PlayerEntered);
    }

    // Tells the others in c's room that c entered or left.
    void Notify(Conn* c, std::uint16_t tag) {
        Bytes frame;
        wire::FrameBuilder b(frame, tag);
        wire::WriteFields(b, wire::PlayerNotice{c->id});
        b.Finish();
        for (Conn* m : c->room->members) {
            if (m != c) Send(m, frame);
        }
    }

    std::int32_t nextId_ = 1;
    std::uint16_t nextRoom_ = 0;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
    Bytes out_;
};

// epoll, level-triggered: recv() on readable, send() per message, EPOLLOUT
// only while a socket holds back bytes.
class EpollForwarder : public Protocol {
public:
    EpollForwarder(int listenFd, int signalFd, long busyPollMicros)
        : listenFd_(listenFd), signalFd_(signalFd), busyPoll_(std::chrono::microseconds(busyPollMicros)) {
        epfd_ = epoll_create1(EPOLL_CLOEXEC);
        Watch(listenFd_, &listenFd_, EPOLLIN);
        Watch(signalFd_, &signalFd_, EPOLLIN);
    }

    void Run() {
        std::vector<epoll_event> events(1024);
        auto lastTraffic = std::chrono::steady_clock::now();
        for (;;) {
            // With --busy-poll, no sleeping for that long after traffic.
            const bool spin = busyPoll_.count() > 0 && std::chrono::steady_clock::now() - lastTraffic < busyPoll_;
            const int n = epoll_wait(epfd_, events.data(), static_cast<int>(events.size()), spin ? 0 : -1);
            ++n_.waits;
            if (n > 0 && busyPoll_.count() > 0) lastTraffic = std::chrono::steady_clock::now();
            if (n < 0) {
                if (errno == EINTR) continue;
                std::perror("epoll_wait");
                return;
            }
            for (int i = 0; i < n; ++i) {
                void* key = events[i].data.ptr;
                if (key == &listenFd_) {
                    Accept();
                } else if (key == &signalFd_) {
                    return;
                } else {
                    Conn* c = static_cast<Conn*>(key);
                    if (c->fd < 0) continue;
                    if (events[i].events & EPOLLOUT) Drain(c);
                    if (c->fd >= 0 && (events[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP))) Read(c);
                }
            }
            while (!broken_.empty()) {
                std::vector<Conn*> now;
                now.swap(broken_);
                for (Conn* c : now) Close(c);
            }
            dead_.clear();
        }
    }

private:
    void Watch(int fd, void* key, std::uint32_t events) {
        epoll_event ev{};
        ev.events = events;
        ev.data.ptr = key;
        epoll_ctl(epfd_, EPOLL_CTL_ADD, fd, &ev);
    }

    void Accept() {
        for (;;) {
            const int fd = accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) return;
            const int one = 1;
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<Conn>();
            c->fd = fd;
            Watch(fd, c.get(), EPOLLIN);
            Conn* raw = c.get();
            conns_.emplace(raw, std::move(c));
            Greet(raw);
        }
    }

    void Read(Conn* c) {
        auto room = c->in.PrepareWrite(64 * 1024);
        const ssize_t n = ::recv(c->fd, room.data(), room.size(), 0);
        ++n_.recvs;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Close(c);
        if (n < 0) return;
        c->in.Commit(static_cast<std::size_t>(n));
        Decode(c);
    }

    void Send(Conn* c, std::span<const std::uint8_t> bytes) override {
        if (c->fd < 0 || c->broken) return;
        if (!c->pending.empty()) {
            c->pending.insert(c->pending.end(), bytes.begin(), bytes.end());
            return;
        }
        ++n_.sends;
        const ssize_t n = ::send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size())) return;
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // Closed after the round: a close here would change the member
            // list the caller is walking.
            if (!c->broken) broken_.push_back(c);
            c->broken = true;
            return;
        }
        const std::size_t done = n > 0 ? static_cast<std::size_t>(n) : 0;
        ++n_.partial;
        c->pending.assign(bytes.begin() + static_cast<std::ptrdiff_t>(done), bytes.end());
        SetWrite(c, true);
    }

    void Drain(Conn* c) {
        while (!c->pending.empty()) {
            ++n_.sends;
            const ssize_t n = ::send(c->fd, c->pending.data(), c->pending.size(), MSG_NOSIGNAL);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) return;
                return Close(c);
            }
            c->pending.erase(c->pending.begin(), c->pending.begin() + n);
        }
        SetWrite(c, false);
    }

    void SetWrite(Conn* c, bool on) {
        if (c->wantWrite == on) return;
        c->wantWrite = on;
        epoll_event ev{};
        ev.events = EPOLLIN | (on ? EPOLLOUT : 0u);
        ev.data.ptr = c;
        epoll_ctl(epfd_, EPOLL_CTL_MOD, c->fd, &ev);
    }

    void Close(Conn* c) override {
        if (c->fd < 0) return;
        const int fd = c->fd;
        c->fd = -1;  // sends to it from here on are dropped
        Leave(c);
        epoll_ctl(epfd_, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        // Kept until the end of the round: later events of this round may
        // still point at it.
        auto it = conns_.find(c);
        dead_.push_back(std::move(it->second));
        conns_.erase(it);
    }

    int epfd_ = -1;
    int listenFd_;
    int signalFd_;
    std::chrono::steady_clock::duration busyPoll_;
    std::unordered_map<Conn*, std::unique_ptr<Conn>> conns_;
    std::vector<std::unique_ptr<Conn>> dead_;
    std::vector<Conn*> broken_;  // send failed: closed at the end of the round
};

#if KARVOTH_HAVE_LIBURING
// io_uring: still one send per message, but every send and re-armed receive
// of a round goes to the kernel in the one io_uring_enter that also waits
// for the next completions. Receives are multishot into a provided buffer
// ring; one send is in flight per socket at a time (order), later messages
// wait behind it and go together when it completes.
class UringForwarder : public Protocol {
public:
    UringForwarder(int listenFd, int signalFd) : listenFd_(listenFd), signalFd_(signalFd) {
        io_uring_params p{};
        p.flags = IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        p.cq_entries = 65536;
        p.flags |= IORING_SETUP_CQSIZE;
        int err = io_uring_queue_init_params(8192, &ring_, &p);
        if (err < 0) {
            p = {};
            p.flags = IORING_SETUP_CQSIZE;
            p.cq_entries = 65536;
            err = io_uring_queue_init_params(8192, &ring_, &p);
        }
        if (err < 0) throw std::runtime_error(std::string("io_uring: ") + std::strerror(-err));
        // The provided buffers for receives.
        const std::size_t ringBytes = kBuffers * sizeof(io_uring_buf);
        void* mem = mmap(nullptr, ringBytes, PROT_READ | PROT_WRITE, MAP_ANONYMOUS | MAP_PRIVATE, -1, 0);
        if (mem == MAP_FAILED) throw std::runtime_error("mmap");
        bufRing_ = static_cast<io_uring_buf_ring*>(mem);
        io_uring_buf_ring_init(bufRing_);
        io_uring_buf_reg reg{};
        reg.ring_addr = reinterpret_cast<std::uint64_t>(mem);
        reg.ring_entries = kBuffers;
        reg.bgid = kGroup;
        err = io_uring_register_buf_ring(&ring_, &reg, 0);
        if (err < 0) throw std::runtime_error(std::string("io_uring buffers: ") + std::strerror(-err));
        buffers_.resize(static_cast<std::size_t>(kBuffers) * kBufferSize);
        for (int i = 0; i < kBuffers; ++i) ReturnBuffer(static_cast<unsigned short>(i));
        io_uring_prep_multishot_accept(Sqe(), listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        io_uring_sqe_set_data64(Sqe(-1), kAccept);
        io_uring_prep_read(Sqe(), signalFd_, &sigInfo_, sizeof sigInfo_, 0);
        io_uring_sqe_set_data64(Sqe(-1), kSignal);
    }
    ~UringForwarder() override { io_uring_queue_exit(&ring_); }

    void Run() {
        for (;;) {
            ++n_.waits;
            const int err = io_uring_submit_and_wait(&ring_, 1);
            if (err < 0 && err != -EINTR && err != -EAGAIN && err != -EBUSY) {
                std::fprintf(stderr, "io_uring_submit_and_wait: %s\n", std::strerror(-err));
                return;
            }
            io_uring_cqe* cqe;
            unsigned head;
            unsigned seen = 0;
            bool stop = false;
            io_uring_for_each_cqe(&ring_, head, cqe) {
                ++seen;
                stop |= Complete(cqe);
            }
            io_uring_cq_advance(&ring_, seen);
            if (stop) return;
        }
    }

private:
    static constexpr int kBuffers = 4096;
    static constexpr unsigned kBufferSize = 16 * 1024;
    static constexpr int kGroup = 1;
    static constexpr std::uint64_t kAccept = 1, kSignal = 2;
    enum : std::uint64_t { kRecv = 0, kSend = 1 };  // low bits of a Conn's user data

    // The next free submission entry; `slot` -1 gives the last one taken.
    io_uring_sqe* Sqe(int slot = 0) {
        if (slot < 0) return last_;
        io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
        if (!sqe) {
            io_uring_submit(&ring_);  // full: hand these to the kernel now
            sqe = io_uring_get_sqe(&ring_);
        }
        return last_ = sqe;
    }

    void ReturnBuffer(unsigned short bid) {
        io_uring_buf_ring_add(bufRing_, buffers_.data() + static_cast<std::size_t>(bid) * kBufferSize, kBufferSize,
                              bid, io_uring_buf_ring_mask(kBuffers), 0);
        io_uring_buf_ring_advance(bufRing_, 1);
    }

    void ArmRecv(Conn* c) {
        io_uring_sqe* sqe = Sqe();
        io_uring_prep_recv_multishot(sqe, c->fd, nullptr, 0, 0);
        sqe->flags |= IOSQE_BUFFER_SELECT;
        sqe->buf_group = kGroup;
        io_uring_sqe_set_data64(sqe, reinterpret_cast<std::uint64_t>(c) | kRecv);
    }

    void SubmitSend(Conn* c) {
        // c->inflight holds the bytes until the completion.
        io_uring_prep_send(Sqe(), c->fd, c->inflight.data() + c->inflightDone, c->inflight.size() - c->inflightDone,
                           MSG_NOSIGNAL);
        io_uring_sqe_set_data64(Sqe(-1), reinterpret_cast<std::uint64_t>(c) | kSend);
        c->sending = true;
        ++n_.sends;
    }

    void Send(Conn* c, std::span<const std::uint8_t> bytes) override {
        if (c->fd < 0) return;
        if (c->sending) {
            c->pending.insert(c->pending.end(), bytes.begin(), bytes.end());
            return;
        }
        c->inflight.assign(bytes.begin(), bytes.end());
        c->inflightDone = 0;
        SubmitSend(c);
    }

    // True when the stop signal came.
    bool Complete(io_uring_cqe* cqe) {
        const std::uint64_t data = io_uring_cqe_get_data64(cqe);
        if (data == 0) return false;  // a cancel's own completion
        if (data == kSignal) return true;
        if (data == kAccept) {
            if (cqe->res >= 0) Adopt(cqe->res);
            if (!(cqe->flags & IORING_CQE_F_MORE)) {
                io_uring_prep_multishot_accept(Sqe(), listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
                io_uring_sqe_set_data64(Sqe(-1), kAccept);
            }
            return false;
        }
        Conn* c = reinterpret_cast<Conn*>(data & ~std::uint64_t{7});
        if ((data & 7) == kSend) {
            c->sending = false;
            if (c->fd < 0) return false;
            if (cqe->res < 0) {
                Close(c);
                return false;
            }
            c->inflightDone += static_cast<std::size_t>(cqe->res);
            if (c->inflightDone < c->inflight.size()) {
                ++n_.partial;
                SubmitSend(c);
            } else if (!c->pending.empty()) {
                c->inflight.swap(c->pending);
                c->pending.clear();
                c->inflightDone = 0;
                SubmitSend(c);
            }
            return false;
        }
        // A receive.
        ++n_.recvs;
        if (cqe->flags & IORING_CQE_F_BUFFER) {
            const auto bid = static_cast<unsigned short>(cqe->flags >> IORING_CQE_BUFFER_SHIFT);
            if (c->fd >= 0 && cqe->res > 0) {
                c->in.Feed({buffers_.data() + static_cast<std::size_t>(bid) * kBufferSize,
                            static_cast<std::size_t>(cqe->res)});
                Decode(c);
            }
            ReturnBuffer(bid);
        }
        if (c->fd < 0) return false;
        if (cqe->res == 0 || (cqe->res < 0 && cqe->res != -ENOBUFS)) {
            Close(c);
        } else if (!(cqe->flags & IORING_CQE_F_MORE)) {
            ArmRecv(c);  // out of buffers for a moment, or the kernel ended the multishot
        }
        return false;
    }

    void Adopt(int fd) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        auto c = std::make_unique<Conn>();
        c->fd = fd;
        Conn* raw = c.get();
        conns_.push_back(std::move(c));
        ArmRecv(raw);
        Greet(raw);
    }

    void Close(Conn* c) override {
        if (c->fd < 0) return;
        const int fd = c->fd;
        c->fd = -1;
        Leave(c);
        io_uring_prep_cancel64(Sqe(), reinterpret_cast<std::uint64_t>(c) | kRecv, 0);
        io_uring_sqe_set_data64(Sqe(-1), 0);
        io_uring_submit(&ring_);  // before the fd number can be given again
        ::close(fd);
        // The Conn stays (conns_ keeps it) so late completions find it.
    }

    io_uring ring_{};
    io_uring_buf_ring* bufRing_ = nullptr;
    std::vector<std::uint8_t> buffers_;
    io_uring_sqe* last_ = nullptr;
    int listenFd_;
    int signalFd_;
    signalfd_siginfo sigInfo_{};
    std::vector<std::unique_ptr<Conn>> conns_;
};
#endif

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 0;
    bool uring = false;
    long busyPoll = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (a == "--busy-poll" && i + 1 < argc) {
            busyPoll = std::atol(argv[++i]);
        } else if (a == "--io-uring") {
            uring = true;
        } else if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: karvoth-relay-forwarder [--host 127.0.0.1] [--port 0] [--io-uring | --busy-poll MICROSECONDS]\n");
            return a == "--help" ? 0 : 2;
        }
    }
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGINT);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    signal(SIGPIPE, SIG_IGN);
    const int sfd = signalfd(-1, &stop, SFD_NONBLOCK | SFD_CLOEXEC);

    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<std::uint16_t>(port));
    if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1 ||
        bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 4096) != 0) {
        std::fprintf(stderr, "karvoth-relay-forwarder: cannot listen on %s:%d: %s\n", host.c_str(), port,
                     std::strerror(errno));
        return 1;
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    std::printf("listening on %s:%u\n", host.c_str(), ntohs(addr.sin_port));
    std::fflush(stdout);

    Counters n;
    if (uring) {
#if KARVOTH_HAVE_LIBURING
        UringForwarder f(fd, sfd);
        f.Run();
        n = f.counters();
#else
        std::fprintf(stderr, "karvoth-relay-forwarder: built without liburing\n");
        return 2;
#endif
    } else {
        EpollForwarder f(fd, sfd, busyPoll);
        f.Run();
        n = f.counters();
    }
    std::printf("messages in %lld, deliveries %lld, sends %lld (partial %lld), receives %lld, waits (epoll_wait or "
                "io_uring_enter) %lld\n",
                n.messagesIn, n.deliveries, n.sends, n.partial, n.recvs, n.waits);
    return 0;
}
