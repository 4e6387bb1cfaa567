#pragma once
#include <string>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

// A key of a transform channel, at a clip time in seconds.
struct Vector3Key {
    float time = 0.0f;
    Vector3 value;
};
struct RotationKey {
    float time = 0.0f;
    Quaternion value;
};

// Local placement keys for one object under the animated one. An empty
// channel leaves that property alone, so a door leaf track that only turns
// never fights a script that moves the door.
struct TransformTrack {
    // Child path from the animated object ("Leaf", "Frame/Leaf"); empty = the object itself.
    std::string path;
    std::vector<Vector3Key> position;
    std::vector<RotationKey> rotation;
    std::vector<Vector3Key> scale;

    // Values at clip time `t`, linear between keys, held before the first and after the last.
    Vector3 SamplePosition(float t) const;
    Quaternion SampleRotation(float t) const;
    Vector3 SampleScale(float t) const;
};

// Calls the operation named `functionName` on the animated object's components
// when playback passes `time` (seconds into the clip).
struct AnimationEvent {
    float time = 0.0f;
    std::string functionName;
};

// One motion: its name is what the current clip list reports, so by
// convention a clip bears the name of the state that plays it.
struct AnimationClip {
    std::string name;
    float length = 1.0f;  // seconds; a clip never has a length below 1/1000 s
    bool loop = false;
    std::vector<AnimationEvent> events;
    std::vector<TransformTrack> tracks;

    AnimationClip& AddEvent(float time, std::string functionName) {
        events.push_back({time, std::move(functionName)});
        return *this;
    }
    TransformTrack& AddTrack(std::string path) {
        tracks.push_back(TransformTrack{std::move(path), {}, {}, {}});
        return tracks.back();
    }
    // The track of that child, made when missing.
    TransformTrack& TrackFor(const std::string& path) {
        for (auto& t : tracks)
            if (t.path == path) return t;
        return AddTrack(path);
    }
    // Turns a child about a local axis from `fromDegrees` to `toDegrees`
    // between clip times t0 and t1 (a door leaf, a wardrobe or safe door).
    // Several calls on one child chain their keys (open, hold, close).
    AnimationClip& AddHinge(const std::string& path, Vector3 axis, float fromDegrees,
                            float toDegrees, float t0, float t1);
    // Moves a child between two local positions between t0 and t1 (a drawer).
    AnimationClip& AddSlide(const std::string& path, Vector3 from, Vector3 to, float t0, float t1);
};

}  // namespace karvoth
