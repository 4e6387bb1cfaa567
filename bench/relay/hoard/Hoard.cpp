// karvoth-relay-hoard: the relay's resident memory under clients that never
// read. Starts the real karvoth-relay with a total queue budget, connects
// clients that identify and then stop reading, and keeps them asking:
//   members  rooms of four whose players all broadcast game messages
//   lists    clients that ask for the room list (of 20 long-named rooms)
// It samples the relay's VmRSS before, at the peak, and after the clients
// are gone, and prints the growth against the budget. Not part of CI.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/GameIdentity.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"
#include "../ProcessMemory.h"

namespace {

using namespace karvoth;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

template <class Layout>
Bytes Frame(const Layout& layout) {
    Bytes f;
    wire::FrameBuilder b(f, Layout::kTag);
    wire::WriteFields(b, layout);
    b.Finish();
    return f;
}
Bytes Frame(std::uint16_t tag) {
    Bytes f;
    wire::FrameBuilder b(f, tag);
    b.Finish();
    return f;
}

// A blocking client for the set-up; non-blocking once it hoards.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 4096;  // a small window: the relay's queue is what fills
        setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("connect");
    }
    ~Client() { Close(); }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    void Write(const Bytes& b) {
        std::size_t off = 0;
        while (off < b.size()) {
            const ssize_t n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send");
            off += static_cast<std::size_t>(n);
        }
    }
    // The next message of `tag` (others skipped); its fields after the header.
    Bytes Expect(std::uint16_t tag) {
        for (;;) {
            std::uint8_t len[4];
            ReadAll(len, 4);
            const std::size_t n = (std::size_t{len[0]} << 24) | (std::size_t{len[1]} << 16) |
                                  (std::size_t{len[2]} << 8) | len[3];
            Bytes m(n);
            ReadAll(m.data(), n);
            if ((m[4] | m[5] << 8) == tag) return m;
        }
    }
    void Hoard() { fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK); }
    // Non-blocking: false once the relay has closed it.
    bool Offer(const Bytes& b) {
        if (fd_ < 0) return false;
        const ssize_t n = ::send(fd_, b.data(), b.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        if (n <= 0) {
            Close();
            return false;
        }
        // A partial frame would corrupt the stream: finish it.
        std::size_t off = static_cast<std::size_t>(n);
        while (off < b.size()) {
            pollfd p{fd_, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) return true;
            const ssize_t k = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
            if (k <= 0 && errno != EAGAIN) {
                Close();
                return false;
            }
            if (k > 0) off += static_cast<std::size_t>(k);
        }
        return true;
    }
    bool open() const { return fd_ >= 0; }

private:
    void ReadAll(std::uint8_t* p, std::size_t n) {
        while (n > 0) {
            const ssize_t k = ::recv(fd_, p, n, 0);
            if (k <= 0) throw std::runtime_error("recv");
            p += k;
            n -= static_cast<std::size_t>(k);
        }
    }
    int fd_ = -1;
};

std::uint16_t FreePort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

std::unique_ptr<Client> Identified(std::uint16_t port) {
    auto c = std::make_unique<Client>(port);
    c->Expect(RelayTag::Identify);
    c->Write(Frame(wire::IdentifyAnswer{kDefaultGameId}));
    c->Expect(RelayTag::Accepted);
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::string relay, mode = "members", cpus, relayLog = "/dev/null";
    int clients = 100;
    double seconds = 8, budgetMiB = 32;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string k = argv[i], v = argv[i + 1];
        if (k == "--relay")
            relay = v;
        else if (k == "--mode")
            mode = v;
        else if (k == "--clients")
            clients = std::atoi(v.c_str());
        else if (k == "--seconds")
            seconds = std::atof(v.c_str());
        else if (k == "--budget-mib")
            budgetMiB = std::atof(v.c_str());
        else if (k == "--relay-cpus")
            cpus = v;
        else if (k == "--relay-log")
            relayLog = v;
        else {
            std::fprintf(
                stderr,
                "usage: karvoth-relay-hoard --relay PATH [--mode members|lists] [--clients N] "
                "[--seconds S] [--budget-mib B] [--relay-cpus LIST] [--relay-log FILE]\n");
            return 2;
        }
    }
    if (relay.empty()) {
        std::fprintf(stderr, "karvoth-relay-hoard: --relay PATH is needed\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    const std::uint16_t port = FreePort();
    const std::string listen = "127.0.0.1:" + std::to_string(port);
    const std::string budget = std::to_string(static_cast<long long>(budgetMiB * 1048576));
    const pid_t pid = fork();
    if (pid == 0) {
        const int log = open(relayLog.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 2);
        std::vector<std::string> args;
        if (!cpus.empty()) args = {"taskset", "-c", cpus};
        for (const char* a :
             {relay.c_str(), "--listen", listen.c_str(), "--max-total-queue", budget.c_str(),
              "--log-level", "info", "--idle-timeout", "600", "--stats-interval", "1"}) {
            args.emplace_back(a);
        }
        std::vector<char*> argvv;
        for (auto& a : args) argvv.push_back(a.data());
        argvv.push_back(nullptr);
        execvp(argvv[0], argvv.data());
        _exit(127);
    }
    std::vector<std::unique_ptr<Client>> all;
    for (int i = 0; i < 200; ++i) {
        try {
            Client probe(port);
            break;
        } catch (const std::exception&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const long base = ReadRssKiB(pid);

    std::vector<std::pair<Client*, Bytes>> asks;  // what each hoarder keeps sending
    std::vector<std::unique_ptr<Client>> owners;
    if (mode == "lists") {
        // Twenty listed rooms with long names: a list answer of about 4.5 KB.
        for (int r = 0; r < 20; ++r) {
            owners.push_back(Identified(port));
            owners.back()->Write(Frame(wire::CreateRoomAsk{
                std::string(200, static_cast<char>('a' + r)), "1.0", "Lobby", 4, true}));
            owners.back()->Expect(RelayTag::RoomEntered);
        }
        Bytes burst;
        const Bytes one = Frame(RelayTag::RoomList);
        for (int i = 0; i < 64; ++i) burst.insert(burst.end(), one.begin(), one.end());
        for (int i = 0; i < clients; ++i) {
            all.push_back(Identified(port));
            asks.emplace_back(all.back().get(), burst);
        }
    } else {
        const Bytes payload(1000, 7);
        for (int i = 0; i < clients; ++i) {
            all.push_back(Identified(port));
            const std::string name = "h" + std::to_string(i / 4);
            if (i % 4 == 0) {
                all.back()->Write(Frame(wire::CreateRoomAsk{name, "1.0", "Lobby", 4, true}));
            } else {
                all.back()->Write(Frame(wire::ConnectRoomAsk{name, "1.0"}));
            }
            const Bytes entered = all.back()->Expect(RelayTag::RoomEntered);
            wire::MessageReader r(entered);
            const auto notice = wire::ReadFields<wire::RoomEnteredNotice>(r);
            Bytes burst;
            const Bytes one =
                Frame(wire::GameMessageAsk{notice.room, RelayTag::AllOthers, 7, payload});
            for (int k = 0; k < 16; ++k) burst.insert(burst.end(), one.begin(), one.end());
            asks.emplace_back(all.back().get(), burst);
        }
    }
    for (auto& c : all) c->Hoard();
    long peak = ReadRssKiB(pid);
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    const bool smaps = std::getenv("KARVOTH_HOARD_SMAPS") != nullptr;
    while (Clock::now() < end) {
        for (auto& [c, burst] : asks) c->Offer(burst);
        const long now = ReadRssKiB(pid);
        if (smaps && now > peak + 2048) {
            // Where the memory is at a new peak: the heap, mappings, the rest.
            std::fprintf(stderr, "peak %ld KiB:\n", now);
            const std::string cmd = "awk '/^[0-9a-f]/{name=$6; big=0} /^Size:/{big=$2>=16} /^Rss:/{k=(name==\"\"?(big?\"anon mappings >=16K\":\"anon small\"):name); r[k]+=$2} END{for(k in r) if (r[k]>1024) printf \"  %s %d KiB\\n\", k, r[k]}' /proc/" + std::to_string(pid) + "/smaps >&2";
            [[maybe_unused]] int rc = std::system(cmd.c_str());
        }
        peak = std::max(peak, now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    int dropped = 0;
    for (auto& c : all) dropped += c->open() ? 0 : 1;
    peak = std::max(peak, ReadRssKiB(pid));
    all.clear();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    const long after = ReadRssKiB(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    const double mib = 1024.0;
    std::printf(
        "mode=%s clients=%d budget=%.0f MiB: relay RSS base %.1f MiB, peak %.1f MiB (growth %.1f "
        "MiB = "
        "%.2f x budget), %.1f MiB 3 s after they closed (%.1f MiB above base); %d of them closed "
        "by the "
        "relay\n",
        mode.c_str(), clients, budgetMiB, base / mib, peak / mib, (peak - base) / mib,
        (peak - base) / mib / budgetMiB, after / mib, (after - base) / mib, dropped);
    return 0;
}
