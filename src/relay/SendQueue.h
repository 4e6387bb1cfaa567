#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace karvoth::relay {

// One connection's unsent output, in the bytes the socket is to carry, in
// one buffer the event loop sends from. What it holds is what the relay's
// queue budget counts: the buffer's whole size while anything waits in it.
// Small buffers come from malloc and are kept for the next round; past
// kMapAbove the buffer is its own mapping, grown in place and unmapped when
// the queue drains, so the memory of a client that stopped reading goes
// back to the system when it is gone.
class SendQueue {
public:
    // At and past this size a buffer is a mapping of its own. A player's
    // round of messages stays well below it; a queue that grows past it is
    // a burst or a client that stopped reading, and its memory should go
    // back to the system, not stay in the heap, once it drains.
    static constexpr std::size_t kMapAbove = 16 * 1024;

    SendQueue() = default;
    ~SendQueue() { Release(); }
    SendQueue(const SendQueue&) = delete;
    SendQueue& operator=(const SendQueue&) = delete;

    std::size_t pending() const { return end_ - begin_; }
    bool empty() const { return end_ == begin_; }
    const std::uint8_t* data() const { return buf_ + begin_; }
    // Bytes of memory held for unsent output (0 when nothing waits: the
    // kept buffer of an idle connection is its own, not the queue's).
    std::size_t held() const { return empty() ? 0 : cap_; }
    std::size_t capacity() const { return cap_; }

    // Throws std::bad_alloc when no memory can be had.
    void Append(std::span<const std::uint8_t> bytes);
    // The socket took n bytes from data().
    void Consume(std::size_t n) { begin_ += n; }
    // Everything was sent: empty the queue, and give a burst's buffer back.
    void Drained();
    // Forget everything and free the buffer (the connection closed).
    void Clear();

private:
    void Compact();
    void Resize(std::size_t capacity);
    void Release();

    std::uint8_t* buf_ = nullptr;
    std::size_t cap_ = 0;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    bool mapped_ = false;
};

}  // namespace karvoth::relay
