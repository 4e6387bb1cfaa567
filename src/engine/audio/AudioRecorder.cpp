/*
 * Stores a copy of each voice as it was when it started and counts starts and stops; the queries
 * by clip name see only the copies still kept.
 */
#include "engine/audio/AudioRecorder.h"

#include <algorithm>

namespace karvoth {

void AudioRecorder::OnPlay(const AudioVoice& voice) {
    ++total_;
    // The play is already counted. Returning here also keeps pop_front away from an empty deque
    // when the capacity is 0.
    if (capacity_ == 0) return;
    if (plays_.size() >= capacity_) plays_.pop_front();
    plays_.push_back(voice);
}

void AudioRecorder::OnStop(uint64_t) {
    ++stops_;
}

std::vector<AudioVoice> AudioRecorder::PlaysOf(std::string_view clipName) const {
    std::vector<AudioVoice> out;
    for (const auto& v : plays_)
        if (v.clip && v.clip->name() == clipName) out.push_back(v);
    return out;
}

size_t AudioRecorder::CountOf(std::string_view clipName) const {
    return static_cast<size_t>(
        std::count_if(plays_.begin(), plays_.end(),
                      [&](const AudioVoice& v) { return v.clip && v.clip->name() == clipName; }));
}

}  // namespace karvoth
