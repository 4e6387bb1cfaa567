#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Animator;
class GeneralScr;
class InputAction;
class InputActionAsset;
class Material;
struct RaycastHit;

// A player character (tag "Heroes"): the local hero (`IsClient` false) or the
// image of another player's hero. Fields in declared order with their
// defaults; the controller's behaviour arrives with the hero code.
class HeroScr : public Component {
public:
    // Headless snapshot: what a test or bot reads back (HeroScrState.cpp).
    std::string_view SnapshotName() const override { return "HeroScr"; }
    void DescribeState(nlohmann::json& out) const override;

    bool IsClient = false;
    std::string Nickname;
    int32_t PlayerID = 0;
    float ClientRot = 999.0f;
    Vector3 TargetPosition;
    Vector3 SetPosition;
    float DeltaTime = 0.0f;
    float LastTime = 0.0f;
    Vector3 LastPosition{999999.0f, 999999.0f, 999999.0f};
    Handle<GameObject> HeroAnimatorObj;
    Handle<GameObject> CameraObj;
    Handle<GameObject> FlashLight;
    Handle<GameObject> HeroHeadToHide;
    Handle<GameObject> HeroNickToHide;
    bool IsInShkaf = false;
    Quaternion FlashlightQ;
    InputActionAsset* _InputActions = nullptr;
    bool IsLight = true;
    bool IsDie = false;
    bool IsSit = false;
    bool IsOuting = false;
    bool IsWalking = false;
    int32_t Lives = 0;
    std::shared_ptr<Material> HeadMats[2];
    Vector3 PointOut;
    Animator* HeroAnimator = nullptr;
    InputAction* MovementInput = nullptr;
    Vector3 CameraPosStart;
    Handle<GameObject> CanvasObj;
    Handle<GameObject> SelectedItemObj;
    Handle<GameObject> SavedSelectedItemObj;
    std::string HeroDieToCreateObj;  // template name of the death body
    float Noise = 1.0f;
    float NotVisibleTime = 0.0f;
    float LightPower = 1.0f;
    GeneralScr* _GeneralScr = nullptr;
    RaycastHit* _Ray = nullptr;
    float MinDistToMonster = 999999.0f;
    Handle<GameObject> MinMonster;
    Quaternion RotateQ;
    float TimeToSendDead = 0.0f;
    Vector2 MovementInputVector;
    float AnimationDuration = 0.25f;
    std::string HeroIdleAnim = "HeroIdle";
    std::string HeroRightAnim = "HeroRunRight";
    std::string HeroLeftAnim = "HeroRunLeft";
    std::string HeroForwAnim = "HeroRunForw";
    std::string HeroBackAnim = "HeroRunBack";

    // True when the shared inventory holds a record with both values.
    bool IsHasKey(int32_t ItemIdx, int32_t ItemKey) const;
    // Death by a monster (IsScream, its scare picture and scream) or a plain
    // death (oxygen out: Die(false, 0, 27)).
    void Die(bool IsScream, int32_t ScreamIdx, int32_t ScreamSound);
    void CreateRagdoll();
};

}  // namespace karvoth
