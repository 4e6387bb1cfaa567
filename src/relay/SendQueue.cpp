#include "relay/SendQueue.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace karvoth::relay {
namespace {

constexpr std::size_t kPage = 4096;
constexpr std::size_t kCompactAfter =
    64 * 1024;  // sent bytes at the front worth moving the rest for

std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

}  // namespace

void SendQueue::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    // Drop what the socket already took, so a client that reads slowly but
    // never quite catches up does not grow the buffer without end.
    if (begin_ > 0 && (begin_ == end_ || begin_ >= kCompactAfter)) Compact();
    const std::size_t need = end_ + bytes.size();
    if (need > cap_) {
        // Doubling while small; a mapping grows by a quarter, so a big queue
        // holds little more than it carries.
        std::size_t want =
            need < kMapAbove ? std::max(need, cap_ * 2) : std::max(need, cap_ + cap_ / 4);
        Resize(std::max<std::size_t>(want, 256));
    }
    std::memcpy(buf_ + end_, bytes.data(), bytes.size());
    end_ += bytes.size();
}

void SendQueue::Compact() {
    const std::size_t n = pending();
    if (n > 0) std::memmove(buf_, buf_ + begin_, n);
    begin_ = 0;
    end_ = n;
    // A big buffer mostly sent: give the rest back.
    if (mapped_ && n < cap_ / 4) Resize(std::max(n * 2, kMapAbove));
}

void SendQueue::Resize(std::size_t capacity) {
    if (capacity >= kMapAbove) {
        capacity = RoundUp(capacity, kPage);
        void* p = nullptr;
        if (mapped_) {
            p = mremap(buf_, cap_, capacity, MREMAP_MAYMOVE);
        } else {
            p = mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p != MAP_FAILED && end_ > 0) std::memcpy(p, buf_, end_);
            if (p != MAP_FAILED) std::free(buf_);
        }
        if (p == MAP_FAILED) throw std::bad_alloc();
        buf_ = static_cast<std::uint8_t*>(p);
        mapped_ = true;
    } else if (mapped_) {
        auto* p = static_cast<std::uint8_t*>(std::malloc(capacity));
        if (!p) throw std::bad_alloc();
        if (end_ > 0) std::memcpy(p, buf_, end_);
        munmap(buf_, cap_);
        buf_ = p;
        mapped_ = false;
    } else {
        auto* p = static_cast<std::uint8_t*>(std::realloc(buf_, capacity));
        if (!p) throw std::bad_alloc();
        buf_ = p;
    }
    cap_ = capacity;
}

void SendQueue::Drained() {
    begin_ = end_ = 0;
    if (mapped_) Release();
}

void SendQueue::Clear() {
    begin_ = end_ = 0;
    Release();
}

void SendQueue::Release() {
    if (mapped_) {
        munmap(buf_, cap_);
    } else {
        std::free(buf_);
    }
    buf_ = nullptr;
    cap_ = 0;
    mapped_ = false;
}

}  // namespace karvoth::relay
