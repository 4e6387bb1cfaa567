#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace karvoth::relay {

// Many sends in one kernel crossing (io_uring), for one thread. The sockets
// are non-blocking, so each send completes (or fails with EAGAIN) inside
// Submit and no buffer is in use after it. Where the build lacks liburing,
// or the kernel refuses io_uring, Open fails and says why.
class SendRing {
public:
    static constexpr unsigned kEntries = 1024;  // sends per submission at most

    struct Completion {
        std::uint64_t key;
        int result;  // bytes sent, or -errno
    };

    SendRing();
    ~SendRing();
    SendRing(const SendRing&) = delete;
    SendRing& operator=(const SendRing&) = delete;

    // Made on the thread that submits to it.
    bool Open(std::string& why);
    // Queues a send of `size` bytes at `data`; false when the ring is full.
    bool Add(int fd, const std::uint8_t* data, std::size_t size, std::uint64_t key);
    unsigned queued() const { return queued_; }
    // Submits what was added and waits for every completion. False: the
    // ring is broken (error() says why) and must not be used again; the
    // completions that came are still in completions().
    bool Submit();
    const std::vector<Completion>& completions() const { return done_; }
    const std::string& error() const { return error_; }

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    unsigned queued_ = 0;
    std::vector<Completion> done_;
    std::string error_;
};

}  // namespace karvoth::relay
