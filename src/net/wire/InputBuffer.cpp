#include "net/wire/InputBuffer.h"

#include <cstring>

namespace karvoth::wire {

std::span<std::uint8_t> InputBuffer::PrepareWrite(std::size_t count) {
    // Move the unread tail to the front once the consumed part dominates, so
    // the buffer never grows past one partial unit plus one chunk.
    if (begin_ > 0 && (begin_ == end_ || begin_ >= buffer_.size() / 2)) {
        std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
        end_ -= begin_;
        begin_ = 0;
    }
    if (buffer_.size() < end_ + count) buffer_.resize(end_ + count);
    return {buffer_.data() + end_, count};
}

void InputBuffer::Feed(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    auto room = PrepareWrite(bytes.size());
    std::memcpy(room.data(), bytes.data(), bytes.size());
    Commit(bytes.size());
}

void InputBuffer::ReleaseIfEmpty(std::size_t keep) {
    if (begin_ != end_) return;
    begin_ = end_ = 0;
    if (buffer_.capacity() > keep) std::vector<std::uint8_t>().swap(buffer_);
}

}  // namespace karvoth::wire
