#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/animation/AnimatorController.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class Transform;

// A snapshot of a layer's current state.
struct AnimatorStateInfo {
    int32_t shortNameHash = 0;
    int32_t fullPathHash = 0;
    // 0 at the start, 1 after one full play; a looping state keeps growing
    // past 1, a state that does not loop stops at exactly 1.
    float normalizedTime = 0.0f;
    float length = 0.0f;  // seconds of one play
    float speed = 1.0f;
    bool loop = false;
    bool valid = false;  // false when the layer has no current state

    // True for the short name or the full path ("Base Layer.DoorOpen").
    bool IsName(std::string_view name) const {
        if (!valid) return false;
        int32_t h = AnimatorHash(name);
        return h == shortNameHash || h == fullPathHash;
    }
};

struct AnimatorClipInfo {
    const AnimationClip* clip = nullptr;
    float weight = 1.0f;
};

// Plays an AnimatorController on its object: per layer a current state,
// an optional cross-fade from the previous one, a weight. Advanced by the
// AnimationSystem in the frame's animation phase, which also raises the
// clips' events and writes their transform tracks.
//
// When a cross-fade starts the destination becomes the current state at
// once (state info, clip list, events); the state being left only still
// shapes the pose until the fade ends.
class Animator : public Component {
public:
    Animator() = default;
    explicit Animator(std::shared_ptr<const AnimatorController> controller);
    ~Animator() override;

    // Swapping the controller restarts every layer in its default state.
    void SetController(std::shared_ptr<const AnimatorController> controller);
    const AnimatorController* controller() const { return controller_.get(); }

    int layerCount() const { return static_cast<int>(layers_.size()); }
    std::string GetLayerName(int layer) const;
    int GetLayerIndex(std::string_view layerName) const;
    float GetLayerWeight(int layer) const;
    void SetLayerWeight(int layer, float weight);  // clamped to [0, 1]

    // Play's default start: from 0, or left alone when the state is already current.
    static constexpr float kKeepTime = -std::numeric_limits<float>::infinity();

    // Switches to a state at once. `stateName` is a short name or a full path;
    // layer -1 takes the first layer holding the state. An unknown state or
    // layer is logged (once) and changes nothing.
    void Play(std::string_view stateName, int layer = -1, float normalizedTime = kKeepTime);
    void Play(int32_t stateHash, int layer = -1, float normalizedTime = kKeepTime);
    // Blends into a state over a fraction of the length of the state being left.
    void CrossFade(std::string_view stateName, float normalizedDuration, int layer = -1,
                   float normalizedTime = 0.0f);
    void CrossFade(int32_t stateHash, float normalizedDuration, int layer = -1,
                   float normalizedTime = 0.0f);
    // The same with the fade duration in seconds.
    void CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer = -1,
                              float normalizedTime = 0.0f);

    AnimatorStateInfo GetCurrentAnimatorStateInfo(int layer) const;
    // Clips of the current state; empty when the layer has no state or the state no clip.
    std::vector<AnimatorClipInfo> GetCurrentAnimatorClipInfo(int layer) const;
    int GetCurrentAnimatorClipInfoCount(int layer) const;
    // Name of the first current clip, or "" (no allocation).
    const std::string& CurrentClipName(int layer) const;
    bool IsInTransition(int layer) const;
    bool HasState(int layer, int32_t stateHash) const;

    static int32_t StringToHash(std::string_view name) { return AnimatorHash(name); }

    // Playback rate of every layer.
    float speed = 1.0f;

    // Advances time by `dt` seconds, raises the events passed and writes the
    // pose. The AnimationSystem calls this every frame; tests may too.
    void Advance(float dt);

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    struct Playback {
        int state = -1;              // index in the controller layer; -1 = none
        double time = 0.0;           // seconds since the state began (unwrapped)
        bool fireFromStart = false;  // events at exactly `time` are still due
    };
    struct LayerRuntime {
        Playback current;
        Playback previous;  // the state being left during a fade
        double fadeDuration = 0.0;
        double fadeElapsed = 0.0;
        float weight = 1.0f;
    };
    struct Binding {
        std::string path;
        Handle<GameObject> target;
        Vector3 restPosition;
        Quaternion restRotation;
        Vector3 restScale;
        // Channels some state has animated: written every frame from then on,
        // back to the rest value when no state moves them.
        bool pos = false, rot = false, scl = false;
    };
    // One binding's pose while layers are blended.
    struct Channel {
        bool pos = false, rot = false, scl = false;
        Vector3 p;
        Quaternion r;
        Vector3 s = Vector3::one();
    };

    const AnimatorControllerLayer* LayerData(int layer) const;
    const AnimatorState* StateOf(int layer, const Playback& p) const;
    // A state by name or hash: in `layer`, or the first layer that has it when -1.
    template <class NameOrHash>
    bool Resolve(const NameOrHash& key, int& layer, int& state) const;
    void StartState(int layer, int state, float normalizedTime);
    template <class NameOrHash>
    void PlayState(const NameOrHash& key, int layer, float normalizedTime);
    template <class NameOrHash>
    void CrossFadeState(const NameOrHash& key, float normalizedDuration, int layer,
                        float normalizedTime);
    void StartFade(int layer, int state, double seconds, float normalizedTime);
    void Reset();
    void WritePose();
    Binding* BindingFor(const std::string& path);
    void Warn(const std::string& text) const;

    std::shared_ptr<const AnimatorController> controller_;
    std::vector<LayerRuntime> layers_;
    std::vector<Binding> bindings_;
    // What was already reported, so a bad name arriving every frame logs once.
    mutable std::vector<std::string> warned_;
    // WritePose's working buffers, kept so a frame allocates nothing.
    struct {
        std::vector<Channel> acc, layer, dest;
    } poseScratch_;
};

}  // namespace karvoth
