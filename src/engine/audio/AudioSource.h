#pragma once
#include <cstdint>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioStream.h"
#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Engine;
class GameObject;

// Plays clips from its object's position. `Play` runs the main clip (one at
// a time, optionally looping); `PlayOneShot` layers independent plays on top.
// The fields may be changed at any time; a playing voice follows them.
class AudioSource : public Component {
public:
    AudioClipPtr clip;
    // When set, Play streams it (a live voice) instead of playing `clip`.
    AudioStreamPtr stream;
    float volume = 1.0f;  // 0..1
    float pitch = 1.0f;
    bool loop = false;
    bool mute = false;
    // Starts `clip` when the component is first enabled. Off by default:
    // objects made in code set their clip after AddComponent.
    bool playOnAwake = false;
    float spatialBlend = 0.0f;   // 0 flat (2D), 1 fully positional (3D)
    float minDistance = 1.0f;    // full volume up to here
    float maxDistance = 500.0f;  // the roll-off stops falling here
    // How much of the highs gets through, 0..1: 1 is the whole sound, less
    // is duller, as through a wall.
    float highs = 1.0f;

    void Play();
    void Stop();  // stops the main clip and the one-shots
    void Pause();
    void UnPause();
    void PlayOneShot(AudioClipPtr oneShot, float volumeScale = 1.0f);
    // The main clip is playing (one-shots do not count).
    bool isPlaying() const;
    // Seconds into the main clip.
    float time() const;

    // How a one-shot at a point sounds from its first sample.
    struct OneShot {
        float volume = 1.0f;
        float minDistance = 1.0f;   // full volume up to here
        float pitch = 1.0f;
        float spatialBlend = 1.0f;  // 0: heard straight, wherever the point is
        float highs = 1.0f;         // see AudioSource::highs
    };
    // Plays a clip once at a world point from a temporary object
    // ("One shot audio") that is removed when the clip ends, at full volume up
    // to `minDistance`. Returns that object.
    static GameObject* PlayClipAtPoint(Engine& engine, AudioClipPtr clip, Vector3 position,
                                       float volume = 1.0f, float minDistance = 1.0f);
    static GameObject* PlayClipAtPoint(Engine& engine, AudioClipPtr clip, Vector3 position,
                                       const OneShot& how);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    friend class AudioSystem;
    uint64_t mainVoice_ = 0;
    bool destroyWhenDone_ = false;
};

// The ears of the scene, usually on the camera. One is used: the first enabled.
class AudioListener : public Component {
public:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace karvoth
