#include "relay/SendQueue.h"

namespace karvoth::relay {

void SendQueue::Append(std::span<const std::uint8_t> bytes) {
    if (offset_ > 0 && (offset_ == out_.size() || offset_ >= kKeepBuffer)) {
        // Drop what the socket already took, so a client that reads slowly
        // but never quite catches up does not grow the buffer without end.
        out_.erase(out_.begin(), out_.begin() + static_cast<std::ptrdiff_t>(offset_));
        offset_ = 0;
    }
    out_.insert(out_.end(), bytes.begin(), bytes.end());
}

void SendQueue::Drained() {
    out_.clear();
    offset_ = 0;
    if (out_.capacity() > kKeepBuffer) std::vector<std::uint8_t>().swap(out_);
}

void SendQueue::Clear() {
    out_.clear();
    offset_ = 0;
}

}  // namespace karvoth::relay
