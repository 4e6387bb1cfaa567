/*
 * Reorders numbered voice packets so that they can be played at a steady pace. Insert files
 * arriving packets in any order, and Pop, called once per playback step, hands out the one whose
 * turn it is. Both work around next_, the sequence due next: Insert refuses what lies before it,
 * Pop moves it on. Playback starts once enough frames are held and stops when a spurt ends or too
 * many in a row are missing.
 */
#include "voice/JitterBuffer.h"

#include <algorithm>

namespace karvoth {

JitterBuffer::JitterBuffer(Options options) : options_(options) {
    // Order matters, as each limit builds on the one before: startFrames 3 with capacity 2 gives
    // capacity 4, and maxDepth then lands in 3..4.
    options_.startFrames = std::max(1, options_.startFrames);
    options_.capacity = std::max(options_.startFrames + 1, options_.capacity);
    options_.maxDepth = std::clamp(options_.maxDepth, options_.startFrames, options_.capacity);
    options_.maxMissing = std::max(1, options_.maxMissing);
    frames_.reserve(static_cast<size_t>(options_.capacity));
}

JitterBuffer::Entry* JitterBuffer::Find(int32_t sequence) {
    for (Entry& e : frames_)
        if (e.sequence == sequence) return &e;
    return nullptr;
}

size_t JitterBuffer::Oldest() const {
    size_t best = 0;
    for (size_t i = 1; i < frames_.size(); ++i)
        if (Ahead(frames_[i].sequence, frames_[best].sequence) > 0) best = i;
    return best;
}

// Keeps next_ and havePlayed_, so frames from before the clear are still refused as late; Insert
// resets havePlayed_ itself when the numbering jumps.
void JitterBuffer::Clear() {
    frames_.clear();
    playing_ = false;
    missing_ = 0;
}

bool JitterBuffer::Insert(int32_t sequence, std::vector<uint8_t> packet, bool lastOfSpurt) {
    if (havePlayed_) {
        const int32_t ahead = Ahead(next_, sequence);
        if (ahead < 0) {
            ++stats_.late;
            return false;
        }
        if (ahead >= options_.capacity) {
            // The speaker's numbering jumped (it rejoined, or frames were
            // lost for long): start over from this frame.
            ++stats_.restarted;
            Clear();
            havePlayed_ = false;
        }
    } else if (!frames_.empty()) {
        const size_t o = Oldest();
        const int32_t ahead = Ahead(frames_[o].sequence, sequence);
        if (ahead >= options_.capacity || ahead <= -options_.capacity) {
            ++stats_.restarted;
            frames_.clear();
        }
    }
    if (Find(sequence)) {
        ++stats_.duplicate;
        return false;
    }
    if (frames_.size() >= static_cast<size_t>(options_.capacity)) {
        frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(Oldest()));
        ++stats_.skipped;
    }
    frames_.push_back({sequence, std::move(packet), lastOfSpurt});
    return true;
}

JitterBuffer::Out JitterBuffer::Pop() {
    Out out;
    if (!playing_) {
        // A spurt shorter than startFrames would never start by count alone, so holding its last
        // frame is enough.
        const bool endedShort = std::any_of(frames_.begin(), frames_.end(),
                                            [](const Entry& e) { return e.last; });
        if (frames_.empty() ||
            (static_cast<int>(frames_.size()) < options_.startFrames && !endedShort))
            return out;
        playing_ = true;
        missing_ = 0;
        next_ = frames_[Oldest()].sequence;
        havePlayed_ = true;
    }
    // Too much delay built up: skip the oldest frames down to the start depth.
    if (static_cast<int>(frames_.size()) > options_.maxDepth) {
        // With startFrames 3 and maxDepth 8, a ninth frame drops the six oldest.
        while (static_cast<int>(frames_.size()) > options_.startFrames) {
            frames_.erase(frames_.begin() + static_cast<std::ptrdiff_t>(Oldest()));
            ++stats_.skipped;
        }
        next_ = frames_[Oldest()].sequence;
    }
    out.sequence = next_;
    if (Entry* e = Find(next_)) {
        out.kind = Kind::Frame;
        out.packet = std::move(e->packet);
        // Read before the erase, which invalidates e.
        const bool last = e->last;
        frames_.erase(frames_.begin() + (e - frames_.data()));
        next_ = After(next_);
        ++stats_.played;
        missing_ = 0;
        if (last) playing_ = false;
        return out;
    }
    if (++missing_ > options_.maxMissing) {
        // The end of the spurt went missing: stop until the next one.
        playing_ = false;
        missing_ = 0;
        out.kind = Kind::Idle;
        return out;
    }
    out.kind = Kind::Lost;
    ++stats_.concealed;
    // With nothing held, next_ stays put, so the awaited frame can still arrive and play.
    if (!frames_.empty()) {
        // A later frame is here, so this one is lost, not late.
        if (Entry* after = Find(After(next_))) out.packet = after->packet;
        next_ = After(next_);
    }
    return out;
}

}  // namespace karvoth
