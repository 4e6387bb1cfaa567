#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace karvoth {

// Holds one speaker's voice frames between arrival and playout, so frames
// that arrive unevenly or out of order still play evenly and in order.
// Playout starts once `startFrames` frames wait (or a spurt shorter than
// that has ended), then takes one frame per 20 ms step:
//  - the expected frame, when it is there;
//  - Lost when it is missing but a later one is there (the caller conceals
//    it, from the packet after it if given), or when nothing is there at
//    all (the expected frame may still come: playout waits for it, which
//    grows the delay by one frame);
//  - Idle after the last frame of a spurt, or when nothing came for
//    `maxMissing` steps.
// Frames older than the one expected (late or repeated) are dropped, so
// is a frame that jumps `capacity` or more ahead (the buffer restarts
// from it). When more than `maxDepth` frames wait, the oldest are skipped
// to bring the delay back down.
class JitterBuffer {
public:
    struct Options {
        int startFrames = 3;  // 60 ms
        int maxDepth = 8;     // 160 ms
        int capacity = 50;    // one second of frames
        int maxMissing = 5;   // 100 ms of nothing ends a spurt
    };
    enum class Kind { Frame, Lost, Idle };
    struct Out {
        Kind kind = Kind::Idle;
        int32_t sequence = 0;
        std::vector<uint8_t> packet;  // Frame: the packet; Lost: the next one, or empty
    };
    struct Stats {
        uint64_t played = 0, concealed = 0, late = 0, duplicate = 0, skipped = 0, restarted = 0;
    };

    JitterBuffer() : JitterBuffer(Options{}) {}
    explicit JitterBuffer(Options options);

    // False when the frame was dropped (late, repeated).
    bool Insert(int32_t sequence, std::vector<uint8_t> packet, bool lastOfSpurt);
    Out Pop();
    void Clear();

    bool playing() const { return playing_; }
    size_t depth() const { return frames_.size(); }
    const Stats& stats() const { return stats_; }

private:
    struct Entry {
        int32_t sequence;
        std::vector<uint8_t> packet;
        bool last;
    };
    // Sequence numbers wrap: a is before b when b - a, taken as signed, is > 0.
    static int32_t Ahead(int32_t from, int32_t to) {
        return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from));
    }
    // The sequence after `s`; numbers wrap past the largest int32.
    static int32_t After(int32_t s) {
        return static_cast<int32_t>(static_cast<uint32_t>(s) + 1u);
    }
    Entry* Find(int32_t sequence);
    size_t Oldest() const;

    Options options_;
    std::vector<Entry> frames_;
    bool playing_ = false;
    int32_t next_ = 0;        // playing: the sequence due next
    bool havePlayed_ = false;  // next_ is known (earlier frames are late)
    int missing_ = 0;
    Stats stats_;
};

}  // namespace karvoth
