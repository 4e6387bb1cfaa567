#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioStream.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// One sound being played. The model decides everything audible here (gain
// with distance roll-off, when it ends), so headless runs and the speakers agree;
// a back end only renders it.
struct AudioVoice {
    uint64_t id = 0;
    AudioClipPtr clip;
    std::string sourceName;        // the object that plays it
    Vector3 position;              // world position of the source
    float volume = 1.0f;           // source volume (0..1) x one-shot scale
    float requestedVolume = 1.0f;  // the same before the source volume was clamped to 0..1
    float pitch = 1.0f;
    bool loop = false;
    bool oneShot = false;       // PlayOneShot or PlayClipAtPoint
    bool atPoint = false;       // PlayClipAtPoint
    float spatialBlend = 0.0f;  // 0 flat, 1 fully positional
    float minDistance = 1.0f;
    float maxDistance = 500.0f;
    float highs = 1.0f;        // share of the highs that gets through (1: all; less: muffled)
    double startTime = 0.0;    // engine time of the play
    float playTime = 0.0f;     // seconds into the clip (wraps when looping)
    float attenuation = 1.0f;  // roll-off factor at the listener, 1 when flat
    float gain = 1.0f;         // volume x mix(1, attenuation, spatialBlend) x listener volume
    bool paused = false;       // held (source paused, or the whole mix); resumes where it stopped
    // A streaming voice plays `stream` instead of a clip and never ends by
    // itself; `streamChunk` holds the samples (at the stream's frequency)
    // that sound in this frame, silence where the stream ran dry.
    AudioStreamPtr stream;
    std::vector<int16_t> streamChunk;

    bool positional() const { return spatialBlend > 0.0f; }
};

struct AudioListenerState {
    bool present = false;  // no listener: nothing is audible (gains are 0)
    Vector3 position;
    Quaternion rotation;
    float volume = 1.0f;

    // Which way `point` lies from the listener's ears, in degrees about its
    // own up axis: 0 ahead, +90 to its right, -90 to its left, ±180 behind.
    float BearingOf(Vector3 point) const;
};

// Where voices go: the recorder for tests, the sound device on the desktop.
// All calls come from the main thread: OnPlay and OnStop as they happen,
// OnFrame in the render phase of every frame.
class AudioBackend {
public:
    virtual ~AudioBackend() = default;
    virtual void OnPlay(const AudioVoice& voice) = 0;
    // The voice ended (clip over) or was stopped.
    virtual void OnStop(uint64_t voiceId) = 0;
    // Once per frame after the model updated the listener and every live voice.
    virtual void OnFrame(const AudioListenerState& /*listener*/,
                         const std::vector<AudioVoice>& /*voices*/) {}
};

}  // namespace karvoth
