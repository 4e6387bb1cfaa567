#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>

namespace karvoth {

// Mono 16-bit PCM that arrives while it plays (a voice from the network):
// a producer pushes samples, the audio model takes one frame's worth each
// frame for the source that plays it. Bounded: past `capacity` samples the
// oldest are dropped (and counted), so a producer that runs ahead cannot
// grow it without end. Main thread only.
class AudioStream {
public:
    explicit AudioStream(std::string name, int frequency = 48000, size_t capacity = 48000);

    const std::string& name() const { return name_; }
    int frequency() const { return frequency_; }
    size_t capacity() const { return capacity_; }
    size_t available() const { return samples_.size(); }
    uint64_t dropped() const { return dropped_; }
    // Samples the model asked for and found missing (played as silence).
    uint64_t starved() const { return starved_; }

    void Push(std::span<const int16_t> samples);
    // Fills `out` completely: what is there, then silence.
    void Pull(std::span<int16_t> out);
    void Clear() { samples_.clear(); }

private:
    std::string name_;
    int frequency_;
    size_t capacity_;
    std::deque<int16_t> samples_;
    uint64_t dropped_ = 0;
    uint64_t starved_ = 0;
};

using AudioStreamPtr = std::shared_ptr<AudioStream>;

}  // namespace karvoth
