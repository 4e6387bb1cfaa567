/*
 * Works out bearings from the listener and keeps a bounded log of plays, pairing each voice with
 * the listener state from the latest OnFrame.
 */
#include "engine/audio/AudioRecorder.h"

#include <algorithm>
#include <cmath>

namespace karvoth {

float AudioListenerState::BearingOf(Vector3 point) const {
    const Vector3 local = Quaternion::Inverse(rotation) * (point - position);
    // A point straight above or below has no heading, so it counts as ahead.
    if (std::fabs(local.x) < 1e-6f && std::fabs(local.z) < 1e-6f) return 0.0f;
    return std::atan2(local.x, local.z) * 57.29578f;
}

void AudioRecorder::OnPlay(const AudioVoice& voice) {
    ++total_;
    // Without this return, a zero capacity would pop from empty queues below.
    if (capacity_ == 0) return;
    if (plays_.size() >= capacity_) {
        // Both queues drop their front together, so one index fits both.
        plays_.pop_front();
        heardFrom_.pop_front();
    }
    plays_.push_back(voice);
    heardFrom_.push_back(listener_);
}

void AudioRecorder::OnFrame(const AudioListenerState& listener, const std::vector<AudioVoice>&) {
    listener_ = listener;
}

void AudioRecorder::OnStop(uint64_t) {
    ++stops_;
}

std::vector<AudioVoice> AudioRecorder::PlaysOf(std::string_view clipName) const {
    std::vector<AudioVoice> out;
    // A voice without a clip, such as a stream, matches no name.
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
