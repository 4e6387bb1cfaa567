#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimationClip.h"

namespace karvoth {

// The state hash: CRC-32 (IEEE, as in zlib) of the name, read as a signed
// 32-bit integer. Fixed so that every player and platform agrees on the wire.
int32_t AnimatorHash(std::string_view name);

struct AnimatorState {
    std::string name;                     // short name, e.g. "DoorOpen"
    std::shared_ptr<AnimationClip> clip;  // null: a state that plays no clip
    float speed = 1.0f;
    int32_t nameHash = 0;      // hash of the short name
    int32_t fullPathHash = 0;  // hash of "Layer Name.State Name"

    float length() const { return clip ? clip->length : 0.0f; }
    bool loop() const { return clip && clip->loop; }
};

struct AnimatorControllerLayer {
    std::string name;
    std::vector<AnimatorState> states;
    std::string defaultState;    // entered when the animator starts; empty = no state
    float defaultWeight = 1.0f;  // layer 0 always weighs 1

    // Index of the state with this short name, full path or hash; -1 when none.
    int FindState(std::string_view nameOrPath) const;
    int FindState(int32_t hash) const;
};

// The animation data of one kind of object (a door, a hero model). Shared by
// every animator that plays it; never changed while in use.
//
// A new controller has the layers "Base Layer" (weight 1) and "Second Layer"
// (weight 0, no states).
class AnimatorController {
public:
    explicit AnimatorController(std::string name = "");

    const std::string& name() const { return name_; }
    std::vector<AnimatorControllerLayer>& layers() { return layers_; }
    const std::vector<AnimatorControllerLayer>& layers() const { return layers_; }
    int layerCount() const { return static_cast<int>(layers_.size()); }
    int FindLayer(std::string_view layerName) const;
    AnimatorControllerLayer& AddLayer(std::string layerName, float defaultWeight = 0.0f);

    // Adds a state playing a clip of the same name and returns the clip, for
    // events and tracks. The first state of a layer becomes its default.
    AnimationClip& AddState(std::string stateName, float length, bool loop, int layer = 0);
    // A state that plays no clip (its layer then reports no current clips).
    AnimatorState& AddEmptyState(std::string stateName, int layer = 0);
    void SetDefaultState(int layer, std::string stateName);

private:
    void Rehash(AnimatorControllerLayer& layer);
    std::string name_;
    std::vector<AnimatorControllerLayer> layers_;
};

}  // namespace karvoth
