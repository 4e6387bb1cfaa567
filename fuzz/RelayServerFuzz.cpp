// The whole relay server under hostile clients: each input starts a fresh
// server on 127.0.0.1, opens one to four connections and writes the input's
// segments to them, then closes the write sides and reads until the relay has
// closed every connection. A crash, a sanitizer report or a connection the
// relay never closes is a finding.
//
// Input: byte 0 = flags (bits 0-1: connections - 1; bit 2: identify every
// connection first; bit 3: connection 0 creates room "F", the others join
// it), then segments of [connection byte][length byte][bytes].
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "net/wire/Frame.h"
#include "net/wire/GameIdentity.h"
#include "net/wire/RelayTags.h"
#include "relay/RelayServer.h"

using namespace karvoth;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes Frame(std::uint16_t tag, void (*fields)(wire::FrameBuilder&)) {
    Bytes out;
    wire::FrameBuilder b(out, tag);
    if (fields) fields(b);
    b.Finish();
    return out;
}

// libFuzzer's timeout alarm interrupts blocking calls: retry them.
void SendAll(int fd, const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
        const ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;  // the relay may close us at any point
        p += w;
        n -= static_cast<std::size_t>(w);
    }
}

// Reads whatever arrives until the relay closes; false on a hang.
bool DrainUntilClosed(int fd, int waitMs) {
    std::uint8_t buf[65536];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, waitMs);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return false;
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
    }
}

// Reads frames until one with the tag arrives (set-up only).
void WaitForTag(int fd, std::uint16_t tag) {
    wire::FrameDecoder d;
    for (;;) {
        std::span<const std::uint8_t> f;
        while (d.Next(f) == wire::FrameDecoder::Status::Frame) {
            if (f.size() >= 6 && (f[4] | (f[5] << 8)) == tag) return;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, 2000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        auto room = d.PrepareWrite(4096);
        const ssize_t n = ::recv(fd, room.data(), room.size(), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        d.Commit(static_cast<std::size_t>(n));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    relay::RelayConfig config;
    config.statsInterval = std::chrono::milliseconds(0);
    config.logLevel = relay::LogLevel::Error;
    if (std::getenv("KARVOTH_FUZZ_LOG")) {
        config.logLevel = relay::LogLevel::Debug;
    } else {
        config.logSink = [](relay::LogLevel, std::string_view) {};
    }
    config.maxSendQueueBytes = 64 * 1024;
    relay::RelayServer server(config);
    server.Start();

    const int count = 1 + (data[0] & 3);
    std::vector<int> fds;
    for (int i = 0; i < count; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(server.port());
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            if (errno != EINTR) std::abort();
            // Interrupted: the connection completes in the background.
            pollfd p{fd, POLLOUT, 0};
            while (::poll(&p, 1, 5000) < 0 && errno == EINTR) {
            }
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (err != 0) std::abort();
        }
        fds.push_back(fd);
    }
    if (data[0] & 4) {
        const Bytes id = Frame(RelayTag::Identify, [](wire::FrameBuilder& b) { b.Write(kDefaultGameId); });
        for (int fd : fds) {
            SendAll(fd, id.data(), id.size());
            WaitForTag(fd, RelayTag::Accepted);
        }
        if (data[0] & 8) {
            const Bytes create = Frame(RelayTag::CreateRoom, [](wire::FrameBuilder& b) {
                b.Write("F").Write("1.0").Write("Lobby").Write(std::int32_t{4}).Write(true);
            });
            SendAll(fds[0], create.data(), create.size());
            WaitForTag(fds[0], RelayTag::RoomEntered);
            const Bytes join = Frame(RelayTag::ConnectRoom, [](wire::FrameBuilder& b) { b.Write("F").Write("1.0"); });
            for (std::size_t i = 1; i < fds.size(); ++i) {
                SendAll(fds[i], join.data(), join.size());
                WaitForTag(fds[i], RelayTag::RoomEntered);
            }
        }
    }
    std::size_t at = 1;
    while (at + 2 <= size) {
        const int which = data[at] % count;
        const std::size_t n = std::min<std::size_t>(data[at + 1], size - at - 2);
        SendAll(fds[which], data + at + 2, n);
        at += 2 + n;
    }
    for (int fd : fds) ::shutdown(fd, SHUT_WR);
    for (std::size_t i = 0; i < fds.size(); ++i) {
        if (!DrainUntilClosed(fds[i], 5000)) {
            const relay::RelayStats st = server.stats();
            std::fprintf(stderr,
                         "relay did not close connection %zu of %d after its end of stream "
                         "(relay: %lld open, %lld accepted, %lld bytes in)\n",
                         i, count, static_cast<long long>(st.connections),
                         static_cast<long long>(st.accepted), static_cast<long long>(st.bytesIn));
            if (std::getenv("KARVOTH_FUZZ_GDB")) {
                const std::string cmd = "gdb -p " + std::to_string(getpid()) +
                                        " -batch -ex 'thread apply all bt' > /tmp/fuzz-hang-stacks.txt 2>&1";
                [[maybe_unused]] int rc = std::system(cmd.c_str());
            }
            std::abort();
        }
        ::close(fds[i]);
    }
    server.Stop();
    return 0;
}
