#pragma once
// A test's own redis-server: loopback only, a free port, a temporary
// folder, no persistence. It can be killed and started again on the same
// port, as an operator's Redis restarts.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/TestDir.h"

namespace karvoth::testing {

// A port nothing listens on right now (the kernel's pick, then released).
inline std::uint16_t FreeLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("no free port");
    }
    ::close(fd);
    return ntohs(addr.sin_port);
}

// True when something accepts TCP connections at 127.0.0.1:port.
inline bool LoopbackListening(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (fd >= 0) ::close(fd);
    return ok;
}

class RedisServer {
public:
    static bool Installed() { return std::system("command -v redis-server >/dev/null 2>&1") == 0; }

    // `extra`: more redis-server arguments, e.g. {"--requirepass", "..."}.
    explicit RedisServer(std::vector<std::string> extra = {}) : dir_("redis"), extra_(std::move(extra)) {}

    // Starts on a free port (or the port it had, after Kill).
    void Start() {
        for (int attempt = 0; attempt < 5; ++attempt) {
            if (port_ == 0 || attempt > 0) port_ = FreeLoopbackPort();
            std::vector<std::string> args{"--port", std::to_string(port_), "--bind", "127.0.0.1", "--save", "",
                                          "--appendonly", "no", "--dir", dir_.path().string(), "--daemonize", "no"};
            args.insert(args.end(), extra_.begin(), extra_.end());
            process_.Start("redis-server", args, dir_ / "redis.log");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (std::chrono::steady_clock::now() < deadline && process_.running()) {
                if (LoopbackListening(port_)) return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            process_.Kill();
            if (restarting_) break;  // the same port is wanted
        }
        throw std::runtime_error("redis-server did not start: " + process_.Output());
    }
    void Kill() { process_.Kill(SIGKILL); }
    // Back on the same port, empty, as a Redis without persistence restarts.
    void Restart() {
        restarting_ = true;
        Start();
        restarting_ = false;
    }

    std::uint16_t port() const { return port_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

private:
    TestDir dir_;
    std::vector<std::string> extra_;
    ChildProcess process_;
    std::uint16_t port_ = 0;
    bool restarting_ = false;
};

}  // namespace karvoth::testing
