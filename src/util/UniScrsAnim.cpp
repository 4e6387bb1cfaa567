/*
 * Starts, cross-fades and queries animator states for the game's components. The smooth variants
 * first check that the layer plays a clip and otherwise leave the animator alone, while the
 * immediate ones have no such check. Cross-fades by name use a full path made of the layer's
 * prefix and the name; immediate plays pass the name as given.
 */
#include "util/UniScrsAnim.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth::UniScrs {

namespace {
// Two layers are known by path: 0, and anything else counts as the second.
const char* LayerPrefix(int layer) {
    return layer == 0 ? "Base Layer." : "Second Layer.";
}

bool PlaysClip(Animator* anim, int layer) {
    return anim->GetCurrentAnimatorClipInfoCount(layer) > 0;
}
}  // namespace

void PlayAnimU(Animator* _anim, std::string_view AnimName, bool IsSmooth, float Duration) {
    if (!_anim) return;
    if (!IsSmooth) {
        _anim->Play(AnimName, -1, 0.0f);
        return;
    }
    if (!PlaysClip(_anim, 0)) return;  // no fallback to an immediate play
    std::string path = "Base Layer.";
    path += AnimName;
    _anim->CrossFade(path, Duration);
}

void PlayAnimU(Animator* _anim, int32_t AnimHash, bool IsSmooth, float Duration) {
    if (!_anim) return;
    if (!IsSmooth) {
        _anim->Play(AnimHash, 0, 0.0f);
        return;
    }
    if (!PlaysClip(_anim, 0)) return;
    _anim->CrossFade(AnimHash, Duration);
}

void PlayAnimU(Animator* _anim, int LayoutNum, int LayoutNumToSync, std::string_view AnimName,
               bool IsSmooth, float Duration) {
    if (!_anim) return;
    // LayoutNum has to be 0 or 1, as 2 would pair with layer -1.
    const int layers[2] = {LayoutNum, 1 - LayoutNum};
    // Read once before the loop, because starting the first layer can replace the very state whose
    // time both layers should share.
    float start = _anim->GetCurrentAnimatorStateInfo(LayoutNumToSync).normalizedTime;
    for (int layer : layers) {
        if (IsSmooth) {
            // An idle layer is skipped on its own; the other one can still fade.
            if (!PlaysClip(_anim, layer)) continue;
            std::string path = LayerPrefix(layer);
            path += AnimName;
            _anim->CrossFade(path, Duration, layer, start);
        } else {
            _anim->Play(AnimName, layer, start);
        }
    }
}

void PlayAnimU(Animator* _anim, int LayoutNum, std::string_view AnimName, bool IsSmooth,
               float Duration) {
    if (!_anim) return;
    if (!IsSmooth) {
        _anim->Play(AnimName, LayoutNum, 0.0f);
        return;
    }
    if (!PlaysClip(_anim, LayoutNum)) return;
    std::string path = LayerPrefix(LayoutNum);
    path += AnimName;
    _anim->CrossFade(path, Duration, LayoutNum);
}

bool IsCurrAnimU(Animator* _anim, std::string_view AnimName) {
    return IsCurrAnimU(_anim, 0, AnimName);
}

bool IsCurrAnimU(Animator* _anim, int LayoutNum, std::string_view AnimName) {
    return _anim && _anim->GetCurrentAnimatorStateInfo(LayoutNum).IsName(AnimName);
}

bool IsAnimCompleteU(Animator* _anim, int AnimHash) {
    if (!_anim) return false;
    AnimatorStateInfo info = _anim->GetCurrentAnimatorStateInfo(AnimHash);
    // A layer without a valid state counts as not complete.
    return info.valid && info.normalizedTime >= 1.0f;
}

std::string GetAnimNameU(Animator* _anim, int LayoutNum) {
    if (!_anim) return std::string();
    return _anim->CurrentClipName(LayoutNum);
}

void AnimSyncU(Animator* _anim, bool IsSync, bool IsForce, int LayoutNum) {
    if (!_anim || !PlaysClip(_anim, LayoutNum)) return;
    if (IsForce) {
        _anim->SetLayerWeight(LayoutNum, IsSync ? 0.0f : 1.0f);
        return;
    }
    float w = _anim->GetLayerWeight(LayoutNum);
    // At 0.02 seconds a frame the step is 0.06, so a full fade takes about a third of a second;
    // the clamps stop it at 0 and 1.
    float d = 3.0f * _anim->engine().time().deltaTime();
    _anim->SetLayerWeight(LayoutNum, IsSync ? std::max(0.0f, w - d) : std::min(1.0f, w + d));
}

void SetAnimOrder(GameObject* obj, int order) {
    if (MeshRenderer* r = obj ? obj->GetComponent<MeshRenderer>() : nullptr)
        r->sortingOrder = order;
}

int GetAnimOrder(GameObject* obj) {
    MeshRenderer* r = obj ? obj->GetComponent<MeshRenderer>() : nullptr;
    return r ? r->sortingOrder : 0;
}

int GetAnimOrder(GameObject* obj, int) {
    return GetAnimOrder(obj);
}

// No root is taken: (0, 0, 0) to (3, 4, 0) gives 25, so compare the result with a squared radius.
float SqrtDistance3(Vector3 vec1, Vector3 vec2) {
    float dx = vec1.x - vec2.x;
    float dy = vec1.y - vec2.y;
    float dz = vec1.z - vec2.z;
    float r = dx * dx + dy * dy;
    r += dz * dz;
    return r;
}

}  // namespace karvoth::UniScrs
