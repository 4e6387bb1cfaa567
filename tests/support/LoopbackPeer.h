#pragma once
// A tiny blocking TCP peer on 127.0.0.1 for transport tests: it accepts one
// connection and reads or writes raw bytes, so tests can produce frames the
// relay never sends. Every wait is bounded.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <vector>

namespace karvoth::testing {

class LoopbackPeer {
public:
    LoopbackPeer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 4) != 0)
            throw std::runtime_error("loopback peer: cannot listen");
        socklen_t len = sizeof a;
        ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~LoopbackPeer() {
        CloseConnection();
        if (listen_ >= 0) ::close(listen_);
    }
    int port() const { return port_; }

    // Waits up to 5 s for the client.
    bool Accept() {
        pollfd p{listen_, POLLIN, 0};
        if (::poll(&p, 1, 5000) != 1) return false;
        conn_ = ::accept(listen_, nullptr, nullptr);
        return conn_ >= 0;
    }
    void SetReceiveBuffer(int bytes) {
        ::setsockopt(conn_, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
    }

    void SendRaw(const std::vector<uint8_t>& bytes) {
        size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t r = ::send(conn_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (r <= 0) throw std::runtime_error("loopback peer: send failed");
            sent += size_t(r);
        }
    }
    // A frame with the given length word followed by `body`.
    void SendFrame(int32_t lengthWord, const std::vector<uint8_t>& body) {
        uint32_t n = uint32_t(lengthWord);
        std::vector<uint8_t> out = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8),
                                    uint8_t(n)};
        out.insert(out.end(), body.begin(), body.end());
        SendRaw(out);
    }
    void SendFrame(const std::vector<uint8_t>& body) { SendFrame(int32_t(body.size()), body); }

    // Reads exactly n bytes within 5 s; empty on timeout or close.
    std::vector<uint8_t> ReadExact(size_t n) {
        std::vector<uint8_t> out(n);
        size_t got = 0;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (got < n) {
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return {};
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, int(left.count())) != 1) return {};
            ssize_t r = ::recv(conn_, out.data() + got, n - got, 0);
            if (r <= 0) return {};
            got += size_t(r);
        }
        return out;
    }
    bool Readable(int timeoutMs) {
        pollfd p{conn_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
    // True when the client closed its side within 5 s.
    bool WaitClosed() {
        uint8_t b[256];
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{conn_, POLLIN, 0};
            if (::poll(&p, 1, 100) != 1) continue;
            ssize_t r = ::recv(conn_, b, sizeof b, 0);
            if (r <= 0) return true;
        }
        return false;
    }
    void CloseConnection() {
        if (conn_ >= 0) ::close(conn_);
        conn_ = -1;
    }

private:
    int listen_ = -1;
    int conn_ = -1;
    int port_ = 0;
};

// Holds a loopback port bound but not listening for its lifetime, so a
// connection to it is refused and no parallel test can take the port meanwhile.
class RefusingPort {
public:
    RefusingPort() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0)
            throw std::runtime_error("refusing port: cannot bind");
        socklen_t len = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port_ = ntohs(a.sin_port);
    }
    ~RefusingPort() { ::close(fd_); }
    RefusingPort(const RefusingPort&) = delete;
    RefusingPort& operator=(const RefusingPort&) = delete;
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace karvoth::testing
