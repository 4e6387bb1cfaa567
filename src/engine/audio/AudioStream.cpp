/*
 * Keeps a bounded first-in, first-out queue between a producer calling Push and a consumer calling
 * Pull. Overflow discards the oldest samples and a shortage is filled with zeros, each with its
 * own counter.
 */
#include "engine/audio/AudioStream.h"

#include <algorithm>

namespace karvoth {

AudioStream::AudioStream(std::string name, int frequency, size_t capacity)
    : name_(std::move(name)),
      frequency_(frequency > 0 ? frequency : 48000),
      capacity_(std::max<size_t>(capacity, 1)) {}

void AudioStream::Push(std::span<const int16_t> samples) {
    // A push that fills the queue by itself replaces everything. With capacity 100, 30 samples
    // queued and 120 pushed, the last 100 stay and dropped_ grows by 30 + 20 = 50.
    if (samples.size() >= capacity_) {
        dropped_ += samples_.size() + (samples.size() - capacity_);
        samples_.assign(samples.end() - static_cast<std::ptrdiff_t>(capacity_), samples.end());
        return;
    }
    const size_t over = samples_.size() + samples.size();
    if (over > capacity_) {
        const size_t drop = over - capacity_;
        samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(drop));
        dropped_ += drop;
    }
    samples_.insert(samples_.end(), samples.begin(), samples.end());
}

void AudioStream::Pull(std::span<int16_t> out) {
    const size_t n = std::min(out.size(), samples_.size());
    std::copy_n(samples_.begin(), n, out.begin());
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(n));
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(n), out.end(), int16_t{0});
    // Counts samples, not calls: asking for 800 with 500 queued adds 300.
    starved_ += out.size() - n;
}

}  // namespace karvoth
