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
//   karvoth-relay-forwarder [--host 127.0.0.1] [--port 0]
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
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "net/wire/WireError.h"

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
};

struct Room {
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
    std::uint16_t index = 0;
    std::vector<Conn*> members;
};

struct Counters {
    long long messagesIn = 0, deliveries = 0, sends = 0, recvs = 0, partial = 0;
};

class Forwarder {
public:
    Forwarder(int listenFd, int signalFd) : listenFd_(listenFd), signalFd_(signalFd) {
        epfd_ = epoll_create1(EPOLL_CLOEXEC);
        Watch(listenFd_, &listenFd_, EPOLLIN);
        Watch(signalFd_, &signalFd_, EPOLLIN);
    }

    void Run() {
        std::vector<epoll_event> events(1024);
        for (;;) {
            const int n = epoll_wait(epfd_, events.data(), static_cast<int>(events.size()), -1);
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
            dead_.clear();
        }
    }

    const Counters& counters() const { return n_; }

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
            c->id = nextId_++;
            Watch(fd, c.get(), EPOLLIN);
            Conn* raw = c.get();
            conns_.emplace(raw, std::move(c));
            Bytes ask;
            wire::FrameBuilder(ask, RelayTag::Identify).Finish();
            Send(raw, ask);
        }
    }

    void Read(Conn* c) {
        auto room = c->in.PrepareWrite(64 * 1024);
        const ssize_t n = ::recv(c->fd, room.data(), room.size(), 0);
        ++n_.recvs;
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return Close(c);
        if (n < 0) return;
        c->in.Commit(static_cast<std::size_t>(n));
        std::span<const std::uint8_t> frame;
        for (;;) {
            const auto status = c->in.Next(frame);
            if (status == wire::FrameDecoder::Status::NeedMore) break;
            if (status == wire::FrameDecoder::Status::BadLength) return Close(c);
            try {
                Handle(c, frame);
            } catch (const WireError&) {
                return Close(c);
            }
            if (c->fd < 0) return;
        }
    }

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

    void Leave(Conn* c) {
        Room* room = c->room;
        if (!room) return;
        Notify(c, RelayTag::PlayerLeft);
        std::erase(room->members, c);
        c->room = nullptr;
        if (room->members.empty()) rooms_.erase(room->name);
    }

    // One send() per message; only what the socket refuses is kept.
    void Send(Conn* c, std::span<const std::uint8_t> bytes) {
        if (c->fd < 0) return;
        if (!c->pending.empty()) {
            c->pending.insert(c->pending.end(), bytes.begin(), bytes.end());
            return;
        }
        ++n_.sends;
        const ssize_t n = ::send(c->fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n == static_cast<ssize_t>(bytes.size())) return;
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Close(c);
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

    void Close(Conn* c) {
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
    std::int32_t nextId_ = 1;
    std::uint16_t nextRoom_ = 0;
    std::unordered_map<Conn*, std::unique_ptr<Conn>> conns_;
    std::vector<std::unique_ptr<Conn>> dead_;
    std::unordered_map<std::string, std::unique_ptr<Room>> rooms_;
    Bytes out_;
    Counters n_;
};

}  // namespace

int main(int argc, char** argv) {
    std::string host = "127.0.0.1";
    int port = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--host" && i + 1 < argc) {
            host = argv[++i];
        } else if (a == "--port" && i + 1 < argc) {
            port = std::atoi(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: karvoth-relay-forwarder [--host 127.0.0.1] [--port 0]\n");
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

    Forwarder f(fd, sfd);
    f.Run();
    const Counters& n = f.counters();
    std::printf("messages in %lld, deliveries %lld, send calls %lld (partial %lld), recv calls %lld\n",
                n.messagesIn, n.deliveries, n.sends, n.partial, n.recvs);
    return 0;
}
