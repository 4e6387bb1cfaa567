#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace karvoth::relay {

// One connection's unsent output, in the bytes the socket is to carry.
// Appends go to the end; the event loop sends from data() and consumes what
// the socket took.
class SendQueue {
public:
    static constexpr std::size_t kKeepBuffer = 64 * 1024;

    std::size_t pending() const { return out_.size() - offset_; }
    bool empty() const { return pending() == 0; }
    const std::uint8_t* data() const { return out_.data() + offset_; }

    void Append(std::span<const std::uint8_t> bytes);
    // The socket took n bytes from data().
    void Consume(std::size_t n) { offset_ += n; }
    // Everything was sent: empty the queue, and give a burst's buffer back.
    void Drained();
    // Forget everything (the connection closed).
    void Clear();

private:
    std::vector<std::uint8_t> out_;
    std::size_t offset_ = 0;
};

}  // namespace karvoth::relay
