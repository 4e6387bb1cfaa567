/*
 * Cuts a byte stream into relay messages by the big-endian length word before each. Feed only
 * points outside_ at the caller's bytes; Next hands out messages straight from there, and Keep
 * copies a cut-off rest into owned_ before the caller reuses its memory. While owned_ holds unread
 * bytes, Next finishes that frame first, so stream order holds.
 */
#include "relay/Framing.h"

#include "net/wire/Endian.h"

namespace karvoth::relay {

void LengthFraming::Feed(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    if (!outside_.empty()) Keep();  // fed twice without a read in between
    outside_ = bytes;
}

// Remembers the length so that each later Next repeats the same refusal: after a wrong length
// nothing tells where the next frame starts.
LengthFraming::Status LengthFraming::Bad(std::int32_t length, std::string& why) {
    failed_ = true;
    badLength_ = length;
    why = "bad frame length " + std::to_string(badLength_);
    return Status::Bad;
}

LengthFraming::Status LengthFraming::Next(std::span<const std::uint8_t>& message, SendQueue&,
                                          std::string& why) {
    if (failed_) {
        why = "bad frame length " + std::to_string(badLength_);
        return Status::Bad;
    }
    // The message handed out last lay in owned_, so its bytes may be dropped only now, when the
    // caller asks for the next one.
    if (handedOwned_) {
        handedOwned_ = false;
        if (ownedBegin_ == owned_.size()) owned_.clear(), ownedBegin_ = 0;
    }
    constexpr std::size_t kHeader = wire::kFrameHeaderSize;
    if (ownedBegin_ < owned_.size()) {
        // Kept bytes first: complete their frame from what was fed, just
        // as much as it needs.
        auto take = [&](std::size_t want) {
            const std::size_t have = owned_.size() - ownedBegin_;
            if (have >= want) return true;
            const std::size_t n = std::min(want - have, outside_.size());
            owned_.insert(owned_.end(), outside_.begin(),
                          outside_.begin() + static_cast<std::ptrdiff_t>(n));
            outside_ = outside_.subspan(n);
            return have + n >= want;
        };
        // With a 4-byte header and 3 bytes kept, this moves one fed byte over; an accepted length
        // of 10 then makes the second take move ten more. When take fails, it has already moved
        // everything fed, so nothing needs Keep.
        if (!take(kHeader)) return Status::NeedMore;
        const std::int32_t n = wire::GetBigEndian32(owned_.data() + ownedBegin_);
        if (n < wire::kMinFrameLength || n > wire::kMaxFrameLength) return Bad(n, why);
        if (!take(kHeader + static_cast<std::size_t>(n))) return Status::NeedMore;
        message = {owned_.data() + ownedBegin_ + kHeader, static_cast<std::size_t>(n)};
        ownedBegin_ += kHeader + static_cast<std::size_t>(n);
        handedOwned_ = true;
        return Status::Message;
    }
    if (outside_.size() < kHeader) {
        Keep();
        return Status::NeedMore;
    }
    const std::int32_t n = wire::GetBigEndian32(outside_.data());
    if (n < wire::kMinFrameLength || n > wire::kMaxFrameLength) return Bad(n, why);
    if (outside_.size() < kHeader + static_cast<std::size_t>(n)) {
        Keep();
        return Status::NeedMore;
    }
    message = outside_.subspan(kHeader, static_cast<std::size_t>(n));
    outside_ = outside_.subspan(kHeader + static_cast<std::size_t>(n));
    return Status::Message;
}

void LengthFraming::Keep() {
    if (outside_.empty()) return;
    if (ownedBegin_ > 0 && !handedOwned_) {
        owned_.erase(owned_.begin(), owned_.begin() + static_cast<std::ptrdiff_t>(ownedBegin_));
        ownedBegin_ = 0;
    }
    owned_.insert(owned_.end(), outside_.begin(), outside_.end());
    outside_ = {};
}

void LengthFraming::ReleaseIfEmpty() {
    // A buffer that grew past kKeepInputBuffer is freed by the swap, since clear() alone keeps its
    // capacity.
    if (ownedBegin_ < owned_.size() || handedOwned_) return;
    owned_.clear();
    ownedBegin_ = 0;
    if (owned_.capacity() > kKeepInputBuffer) std::vector<std::uint8_t>().swap(owned_);
}

}  // namespace karvoth::relay
