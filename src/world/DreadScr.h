#pragma once
#include <set>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"
#include "engine/core/Random.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class AudioSource;

// Something that happens now and then in a level's sound: a door slamming
// far off, a drip, metal groaning, a swell of the score. Each time one of its
// variants plays, at a level and pitch of its own, after a gap drawn between
// minGap and maxGap seconds; so the bed never comes round the same way twice.
struct DreadEvent {
    std::string name;
    std::vector<AudioClipPtr> variants;
    float minGap = 10.0f, maxGap = 30.0f;  // seconds from one to the next
    float volume = 0.1f;                   // the loudest it comes
    float volumeSpread = 0.4f;             // each time at volume x (1 - spread .. 1)
    float pitchSpread = 0.06f;             // each time at pitch 1 ± this
    // From a point somewhere around the listener (it stays put as the player
    // turns); false: straight, like the score it belongs to.
    bool around = true;
};

// The level's sound of fear, under the game's own sounds: its stereo room
// ambience and a slow score on loops of their own (steady layers, the score's
// level drifting), the level's events over them at random, a stinger the first time
// each watcher comes within hearing of the listener, and a heartbeat that
// rises and quickens as the nearest one closes in. Watchers are the objects
// tagged "Monsters"; the listener is the scene's active audio listener.
class DreadScr : public Component {
public:
    AudioClipPtr Ambience;   // stereo loop
    AudioClipPtr Score;      // stereo loop
    AudioClipPtr Stinger;
    AudioClipPtr Heartbeat;  // one beat, looped
    std::vector<DreadEvent> Events;
    float AmbienceVolume = 0.2f;
    float ScoreVolume = 0.12f;
    float StingerVolume = 0.6f;
    float HeartbeatVolume = 0.7f;
    float HearingDistance = 22.0f;  // a watcher this near sets off the stinger, once
    float HeartDistance = 10.0f;    // the heartbeat starts here and is loudest at 2 units
    float EventDistance = 8.0f;     // events sound from this far around the listener, unattenuated
    // The events' own dice, so that a level sounds the same in two runs of
    // one seed whatever else draws numbers (a watcher, or none). 0: the
    // engine's seed.
    uint64_t Seed = 0;

    void Start() override;
    void Update() override;

    // What the last Update found: the nearest watcher's distance (a large
    // number without one or without a listener) and how many stingers played.
    float nearestWatcher() const { return nearest_; }
    int stingersPlayed() const { return stingers_; }
    // Events played so far.
    int eventsPlayed() const { return eventsPlayed_; }

private:
    AudioSource* NewSource(const AudioClipPtr& clip, float volume, bool loop);
    void PlayEvent(const DreadEvent& e, Vector3 ear);
    // A value that wanders between lo and hi: a new target every 15 to 40
    // s, reached at `rate` a second.
    struct Drift {
        float lo = 1.0f, hi = 1.0f, rate = 0.1f;
        float value = 1.0f, target = 1.0f;
        double turn = 0.0;
    };
    float Wander(Drift& d, float dt);

    AudioSource* heart_ = nullptr;
    AudioSource* sting_ = nullptr;
    AudioSource* score_ = nullptr;
    AudioSource* ambience_ = nullptr;
    Random dice_;
    std::vector<double> due_;  // when each event next comes
    // The score's layers come forward and sink back (of ScoreVolume); the
    // room's pitch wavers by a hair, so its loop never lines up with itself
    // the same way twice (inaudible as pitch, but no sample comes round on time).
    Drift scoreLevel_{.lo = 0.5f, .hi = 1.0f, .rate = 1.0f / 12.0f};
    Drift roomPitch_{.lo = 0.99f, .hi = 1.01f, .rate = 0.002f};
    int eventsPlayed_ = 0;
    std::set<const GameObject*> heard_;
    float nearest_ = 1e9f;
    int stingers_ = 0;
};

}  // namespace karvoth
