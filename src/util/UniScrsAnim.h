#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/math/Vector3.h"

namespace karvoth {
class Animator;
class GameObject;
}  // namespace karvoth

// Animation helpers of the game's static library, and the squared distance.
// Durations are normalised: a fraction of the length of the state being left.
// A null animator is tolerated: nothing happens, queries answer false or "".
namespace karvoth::UniScrs {

// Not smooth: play at once from the start, on the first layer holding the state.
// Smooth: only when layer 0 plays a clip, cross-fade to "Base Layer." + name
// (started even when that state is already current).
void PlayAnimU(Animator* _anim, std::string_view AnimName, bool IsSmooth, float Duration);
// By the hash of a short state name, always on layer 0.
void PlayAnimU(Animator* _anim, int32_t AnimHash, bool IsSmooth, float Duration);
// Plays on layer LayoutNum and on layer 1 - LayoutNum, both started at the
// normalised time of layer LayoutNumToSync.
void PlayAnimU(Animator* _anim, int LayoutNum, int LayoutNumToSync, std::string_view AnimName,
               bool IsSmooth, float Duration);
// One layer: not smooth plays from 0; smooth cross-fades only when that layer plays a clip.
void PlayAnimU(Animator* _anim, int LayoutNum, std::string_view AnimName, bool IsSmooth,
               float Duration);

// The current state of layer 0 (or LayoutNum) bears AnimName, as short name or full path.
bool IsCurrAnimU(Animator* _anim, std::string_view AnimName);
bool IsCurrAnimU(Animator* _anim, int LayoutNum, std::string_view AnimName);
// The current state of layer AnimHash (a layer index) has normalised time >= 1.
bool IsAnimCompleteU(Animator* _anim, int AnimHash);
// Name of the first clip of the current state of the layer, or "".
std::string GetAnimNameU(Animator* _anim, int LayoutNum);

// Fades a layer's weight out (IsSync) or in, at 3 per second, or sets it at once (IsForce).
void AnimSyncU(Animator* _anim, bool IsSync, bool IsForce, int LayoutNum);

// Drawing order of the object's mesh renderer; without one nothing is set and 0 is read.
void SetAnimOrder(GameObject* obj, int order);
int GetAnimOrder(GameObject* obj);
int GetAnimOrder(GameObject* obj, int order);  // `order` is ignored

// Squared distance: dx*dx + dy*dy, then + dz*dz, in single precision.
float SqrtDistance3(Vector3 vec1, Vector3 vec2);

}  // namespace karvoth::UniScrs
