#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/audio/AudioStream.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"
#include "protocol/GameMessages.h"
#include "voice/JitterBuffer.h"
#include "voice/RadioFilter.h"
#include "voice/VoiceLevel.h"

namespace karvoth {

class AudioSource;
class Engine;
class GameObject;
class Transform;
class VoiceDecoder;

// One other player's voice as this player hears it: frames arrive from the
// network into a jitter buffer, come out every 20 ms, are decoded (or
// concealed when lost) and stream into an audio source that stands at the
// speaker's hero.
class VoiceSpeaker {
public:
    // A sender may send a little faster than it talks (a burst after a
    // stall) but not more: frames beyond this are dropped.
    static constexpr float kFramesPerSecond = 60.0f;
    static constexpr float kBurstFrames = 25.0f;

    VoiceSpeaker(Engine& engine, int32_t playerId, Transform* parent);
    ~VoiceSpeaker();
    VoiceSpeaker(const VoiceSpeaker&) = delete;
    VoiceSpeaker& operator=(const VoiceSpeaker&) = delete;

    // A received frame. False when it was dropped (over the rate, or the
    // jitter buffer did not take it).
    bool Receive(const protocol::VoiceFrame& frame, double now);

    // Where and how it sounds this frame.
    struct Placement {
        bool present = false;  // the speaker's hero is in this scene
        Vector3 mouth;
        bool dead = false;     // heard over the radio: everywhere alike, band-limited
        float wallFactor = 1;  // the walls between (1 none); at most 0.05 is silence
        float highs = 1;       // and how dull they make it (AudioSource::highs)
        float volume = 1;      // the listener's voice volume
        bool muted = false;
    };
    // Plays out `dt` seconds: the frames that fall due are decoded, and
    // pushed to the stream unless nobody should hear them.
    void Step(float dt, const Placement& where);

    int32_t playerId() const { return playerId_; }
    // Level of the last frame played out (dBFS), and how long ago a frame
    // with voice in it played.
    float levelDb() const { return levelDb_; }
    // Its noise for the watchers (VoiceLevel::Noise, held for `noiseHold` s).
    float noise() const { return noise_.held; }
    float noiseHold = 0.5f;
    bool talking() const { return jitter_.playing(); }
    uint64_t rateDropped() const { return rateDropped_; }
    uint64_t badPackets() const { return badPackets_; }
    const JitterBuffer& jitter() const { return jitter_; }
    AudioSource* source() const;

private:
    Engine& engine_;
    int32_t playerId_;
    JitterBuffer jitter_;
    std::unique_ptr<VoiceDecoder> decoder_;
    AudioStreamPtr stream_;
    Handle<GameObject> object_;
    RadioFilter radio_;
    bool wasDead_ = false;
    double owedFrames_ = 0.0;
    float idle_ = 0.0f;
    float levelDb_ = -120.0f;
    VoiceNoiseHold noise_;
    // Token bucket of the rate limit.
    float tokens_ = kBurstFrames;
    double lastRefill_ = -1.0;
    uint64_t rateDropped_ = 0;
    uint64_t badPackets_ = 0;
};

}  // namespace karvoth
