#pragma once
#include <deque>
#include <string_view>
#include <vector>

#include "engine/audio/AudioBackend.h"

namespace karvoth {

// Keeps every play it is given (clip, position, volume, flat or positional)
// and where the listener stood when it started, so tests and bots can assert
// what was heard and from where. Bounded: past `capacity` the oldest records
// go, `totalPlays()` still counts them.
class AudioRecorder : public AudioBackend {
public:
    explicit AudioRecorder(size_t capacity = 100000) : capacity_(capacity) {}

    void OnPlay(const AudioVoice& voice) override;
    void OnStop(uint64_t voiceId) override;
    void OnFrame(const AudioListenerState& listener,
                 const std::vector<AudioVoice>& voices) override;

    const std::deque<AudioVoice>& plays() const { return plays_; }
    // The listener as of the frame before plays()[i] started (the model
    // tells the back ends where it is once a frame).
    const AudioListenerState& heardFrom(size_t i) const { return heardFrom_.at(i); }
    std::vector<AudioVoice> PlaysOf(std::string_view clipName) const;
    size_t CountOf(std::string_view clipName) const;
    const AudioVoice* Last() const { return plays_.empty() ? nullptr : &plays_.back(); }
    uint64_t totalPlays() const { return total_; }
    uint64_t totalStops() const { return stops_; }
    void Clear() {
        plays_.clear();
        heardFrom_.clear();
    }

private:
    size_t capacity_;
    std::deque<AudioVoice> plays_;
    std::deque<AudioListenerState> heardFrom_;  // one per play
    AudioListenerState listener_;
    uint64_t total_ = 0;
    uint64_t stops_ = 0;
};

}  // namespace karvoth
