#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace karvoth::wire {

// Received bytes not yet decoded: a socket reads straight into it and a
// decoder takes whole units from the front. It holds at most the unread
// part plus the last chunk, so it stays bounded by what one unit may be.
class InputBuffer {
public:
    // Room for `count` more bytes without a copy; Commit what was stored.
    std::span<std::uint8_t> PrepareWrite(std::size_t count);
    void Commit(std::size_t count) { end_ += count; }
    void Feed(std::span<const std::uint8_t> bytes);

    std::size_t size() const { return end_ - begin_; }
    std::uint8_t* data() { return buffer_.data() + begin_; }
    void Consume(std::size_t count) { begin_ += count; }
    void Clear() { begin_ = end_ = 0; }
    // Gives the memory back when nothing is unread and the buffer grew past
    // `keep` bytes (a burst), so idle connections stay small.
    void ReleaseIfEmpty(std::size_t keep);

private:
    std::vector<std::uint8_t> buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace karvoth::wire
