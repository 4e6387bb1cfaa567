#pragma once
#include <set>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace karvoth {

class AudioSource;

// The level's sound of fear, under the game's own sounds: its stereo room
// ambience and a slow score on loops of their own, a stinger the first time
// each watcher comes within hearing of the listener, and a heartbeat that
// rises and quickens as the nearest one closes in. Watchers are the objects
// tagged "Monsters"; the listener is the scene's active audio listener.
class DreadScr : public Component {
public:
    AudioClipPtr Ambience;   // stereo loop
    AudioClipPtr Score;      // stereo loop
    AudioClipPtr Stinger;
    AudioClipPtr Heartbeat;  // one beat, looped
    float AmbienceVolume = 0.2f;
    float ScoreVolume = 0.12f;
    float StingerVolume = 0.6f;
    float HeartbeatVolume = 0.7f;
    float HearingDistance = 22.0f;  // a watcher this near sets off the stinger, once
    float HeartDistance = 10.0f;    // the heartbeat starts here and is loudest at 2 units

    void Start() override;
    void Update() override;

    // What the last Update found: the nearest watcher's distance (a large
    // number without one or without a listener) and how many stingers played.
    float nearestWatcher() const { return nearest_; }
    int stingersPlayed() const { return stingers_; }

private:
    AudioSource* NewSource(const AudioClipPtr& clip, float volume, bool loop);

    AudioSource* heart_ = nullptr;
    AudioSource* sting_ = nullptr;
    std::set<const GameObject*> heard_;
    float nearest_ = 1e9f;
    int stingers_ = 0;
};

}  // namespace karvoth
