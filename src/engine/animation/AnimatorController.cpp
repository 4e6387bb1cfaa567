/*
 * Builds the data that animators play: clips with keyed transform tracks, and controllers holding
 * layers of named states. Tracks are read through Sample, which expects keys in time order;
 * AddHinge and AddSlide sort after each insertion to keep that true. States enter a layer through
 * AddEmptyState, which AddState also uses, and that is where layers are created on demand, the
 * default state is chosen and the hashes are filled in. FindState then resolves a name, full path
 * or hash to an index within one layer.
 */
#include "engine/animation/AnimatorController.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace karvoth {

namespace {
// Runs at compile time. Each entry is the effect of shifting one byte out of the CRC bit by bit,
// lowest bit first, so AnimatorHash needs one lookup per byte instead of eight steps.
constexpr std::array<uint32_t, 256> MakeCrcTable() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1u) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// The value of a key track at time t: held before the first and after the
// last key, blended by `mix` between the two keys around t.
template <class Key, class Value, class Mix>
Value Sample(const std::vector<Key>& keys, float t, Value fallback, Mix mix) {
    // A track without keys gives the neutral value the caller passes: zero position, unit scale or
    // identity rotation.
    if (keys.empty()) return fallback;
    if (t <= keys.front().time) return keys.front().value;
    if (t >= keys.back().time) return keys.back().value;
    // Stops at the first key at or after t. When two keys share a time, a t equal to it blends
    // fully to the earlier one and a later t starts from the second, so such a pair makes a jump.
    for (size_t i = 1; i < keys.size(); ++i)
        if (t <= keys[i].time) {
            const auto& a = keys[i - 1];
            const auto& b = keys[i];
            float span = b.time - a.time;
            // With keys at 1 and 3 and t = 1.5, f is 0.5 / 2 = 0.25.
            float f = span > 0.0f ? (t - a.time) / span : 1.0f;
            return mix(a.value, b.value, f);
        }
    // A NaN t fails every comparison above and ends here.
    return keys.back().value;
}
}  // namespace

int32_t AnimatorHash(std::string_view name) {
    uint32_t c = 0xFFFFFFFFu;
    for (unsigned char ch : name) c = kCrcTable[(c ^ ch) & 0xFFu] ^ (c >> 8);
    uint32_t crc = c ^ 0xFFFFFFFFu;
    int32_t out;
    // Copies the bits unchanged, so a CRC of 0x80000000 or more comes out negative.
    std::memcpy(&out, &crc, sizeof out);
    return out;
}

Vector3 TransformTrack::SamplePosition(float t) const {
    return Sample(position, t, Vector3::zero(), Vector3::LerpUnclamped);
}
Vector3 TransformTrack::SampleScale(float t) const {
    return Sample(scale, t, Vector3::one(), Vector3::LerpUnclamped);
}
Quaternion TransformTrack::SampleRotation(float t) const {
    return Sample(rotation, t, Quaternion::identity(), Quaternion::Slerp);
}

AnimationClip& AnimationClip::AddHinge(const std::string& path, Vector3 axis, float fromDegrees,
                                       float toDegrees, float t0, float t1) {
    auto& keys = TrackFor(path).rotation;
    keys.push_back({t0, Quaternion::AngleAxis(fromDegrees, axis)});
    keys.push_back({t1, Quaternion::AngleAxis(toDegrees, axis)});
    // The stable sort keeps keys of equal time in the order they were added. A swing from 0 to 90
    // degrees over 0..1 followed by one back over 1..2 therefore joins cleanly at 1.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const RotationKey& a, const RotationKey& b) { return a.time < b.time; });
    return *this;
}

AnimationClip& AnimationClip::AddSlide(const std::string& path, Vector3 from, Vector3 to, float t0,
                                       float t1) {
    auto& keys = TrackFor(path).position;
    keys.push_back({t0, from});
    keys.push_back({t1, to});
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Vector3Key& a, const Vector3Key& b) { return a.time < b.time; });
    return *this;
}

int AnimatorControllerLayer::FindState(std::string_view nameOrPath) const {
    // A full path names this layer before the last point.
    std::string_view shortName = nameOrPath;
    // The size test comes first so that the index of the point is in range. In the layer "Base
    // Layer", "Base Layer.Open" is looked up as "Open"; a path that starts with another layer's
    // name stays whole and is compared as it is.
    if (nameOrPath.size() > name.size() && nameOrPath.substr(0, name.size()) == name &&
        nameOrPath[name.size()] == '.')
        shortName = nameOrPath.substr(name.size() + 1);
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].name == shortName) return static_cast<int>(i);
    return -1;
}

// Relies on the hashes Rehash stored. A state pushed or renamed directly through layers() is not
// found by its new hash until AddEmptyState next runs on that layer.
int AnimatorControllerLayer::FindState(int32_t hash) const {
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].nameHash == hash || states[i].fullPathHash == hash)
            return static_cast<int>(i);
    return -1;
}

AnimatorController::AnimatorController(std::string name) : name_(std::move(name)) {
    // The braces fill the fields by position: name, states, default state, weight. Reordering the
    // struct's fields changes what these lines mean.
    layers_.push_back(AnimatorControllerLayer{"Base Layer", {}, {}, 1.0f});
    layers_.push_back(AnimatorControllerLayer{"Second Layer", {}, {}, 0.0f});
}

int AnimatorController::FindLayer(std::string_view layerName) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i].name == layerName) return static_cast<int>(i);
    return -1;
}

// The reference points into layers_, so adding another layer can invalidate it.
AnimatorControllerLayer& AnimatorController::AddLayer(std::string layerName, float defaultWeight) {
    layers_.push_back(AnimatorControllerLayer{std::move(layerName), {}, {}, defaultWeight});
    return layers_.back();
}

AnimationClip& AnimatorController::AddState(std::string stateName, float length, bool loop,
                                            int layer) {
    auto clip = std::make_shared<AnimationClip>();
    clip->name = stateName;
    // Keeps the clip's length above zero: 0 or a negative length becomes 0.001 s.
    clip->length = length < 1e-3f ? 1e-3f : length;
    clip->loop = loop;
    AnimatorState& s = AddEmptyState(std::move(stateName), layer);
    s.clip = clip;
    // The clip lives on the heap and is owned by the state, so this reference survives later
    // growth of the state list, unlike the one AddEmptyState returns.
    return *clip;
}

AnimatorState& AnimatorController::AddEmptyState(std::string stateName, int layer) {
    // Fills the gap up to the wanted index. With the two initial layers, asking for layer 3 adds
    // "Layer 2" and "Layer 3", both with weight 0. The layer reference is taken only afterwards,
    // because adding may move the layers.
    while (static_cast<int>(layers_.size()) <= layer)
        AddLayer("Layer " + std::to_string(layers_.size()));
    AnimatorControllerLayer& l = layers_[static_cast<size_t>(layer)];
    AnimatorState s;
    s.name = std::move(stateName);
    // Has to read the name before the push below moves the state away.
    if (l.defaultState.empty()) l.defaultState = s.name;
    l.states.push_back(std::move(s));
    Rehash(l);
    return l.states.back();
}

// An index out of range is ignored. The name is stored without a check that the layer has such a
// state.
void AnimatorController::SetDefaultState(int layer, std::string stateName) {
    if (layer < 0 || layer >= layerCount()) return;
    layers_[static_cast<size_t>(layer)].defaultState = std::move(stateName);
}

void AnimatorController::Rehash(AnimatorControllerLayer& layer) {
    for (auto& s : layer.states) {
        s.nameHash = AnimatorHash(s.name);
        s.fullPathHash = AnimatorHash(layer.name + "." + s.name);
    }
}

}  // namespace karvoth
