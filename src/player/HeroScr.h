#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Seams.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"

namespace karvoth {

class Animator;
class GeneralScr;
class InputAction;
class InputActionAsset;
class Material;
class PlayerMovement;
class Rigidbody;
class TouchStickScr;
struct InputCallbackContext;

// A player character (tag "Heroes"): the local hero (`IsClient` false), which
// reads the input actions, moves, crouches, switches its flashlight, uses what
// is under the cross-hair, hides in wardrobes, computes its noise and dies
// when a monster reaches it; or the image of another player's hero
// (`IsClient` true), which glides toward the positions received for it.
// Fields in declared order with their defaults; the template sets the object
// references.
class HeroScr : public Component, public CoreHero {
public:
    // The core's view of a hero (core/Seams.h).
    bool HeroIsDead() const override { return IsDie; }
    bool HeroLightOn() const override { return IsLight; }
    void SetHeroLight(bool on) override { IsLight = on; }
    void HeroDies(bool byMonster, int32_t monsterType, int32_t soundIdx) override {
        Die(byMonster, monsterType, soundIdx);
    }
    void SetHeroPlayerId(int32_t id) override { PlayerID = id; }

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
    std::shared_ptr<InputActionAsset> _InputActions;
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
    // How loud this hero's voice is to the watchers (set by the voice chat;
    // 0 while silent). The sight test takes the larger of the two.
    float VoiceNoise = 0.0f;
    float NotVisibleTime = 0.0f;
    float LightPower = 1.0f;
    GeneralScr* _GeneralScr = nullptr;
    RaycastHit _Ray;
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

    // Perception.
    std::vector<GameObject*> Monsters;
    std::vector<GameObject*> ScreamersObjs;
    bool IsMonVisible = false;

    // Death and ragdoll: the live model's bones found at the last death, in
    // the order of kBoneWords.
    Rigidbody* _Rigidbody = nullptr;
    Handle<GameObject> CreatedDieObj;
    Handle<GameObject> LeftUpLeg, LeftLeg, RightUpLeg, RightLeg, Head, LeftArm, LeftForeArm,
        RightArm, RightForeArm;
    // The words a bone's (and a ragdoll limb's) name contains, in matching order.
    static constexpr std::array<const char*, 9> kBoneWords = {
        "LeftUpLeg", "LeftLeg",  "RightUpLeg",  "RightLeg",    "Head",
        "LeftArm",   "LeftForeArm", "RightArm", "RightForeArm"};

    // Sound numbers of the game manager's table used by the hero.
    static constexpr int32_t kFootstepFirst = 4;
    static constexpr int32_t kFlashlightOn = 11;
    static constexpr int32_t kFlashlightOff = 12;
    static constexpr int32_t kDeathSound = 13;
    static constexpr int32_t kRevival = 14;
    static constexpr int32_t kNoteRead = 28;
    static constexpr int32_t kWardrobeDoor = 34;

    // Walking speed upright and crouched, units per second, and how near
    // the nearest monster must come to kill (its line to the hero clear).
    static constexpr float kWalkSpeed = 5.0f;
    static constexpr float kSitSpeed = 2.0f;
    static constexpr float kMonsterReach = 2.2f;

    // --- Engine calls.
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // --- Perception (line-of-sight tests ending on a hero).
    bool IsSeeMonster();
    void CheckMonstersVisible();
    void CheckScreamers();

    // Performed-handler of "Sit", "Use" and "Flashlight".
    void OnInputAction(const InputCallbackContext& arg);
    // True when the shared inventory holds a record with both values.
    bool IsHasKey(int32_t ItemIdx, int32_t ItemKey) const;
    // Movement input: speed, camera height and the movement animation.
    void HeroControl();
    // Death by a monster (IsScream, its scare picture and scream) or a plain
    // death (oxygen out: Die(false, 0, 27)).
    void Die(bool IsScream, int32_t ScreamIdx, int32_t ScreamSound);
    // Leaves a copy of the death body with its limbs where the model's bones are.
    void CreateRagdoll();
    // Footstep animation event.
    void FootSteps();
    // A position received for a remote hero: accepted when 0.2 s of physics
    // clock passed since the last one; a jump of more than 5 teleports.
    void ReceivePosition(Vector3 position);

    // The bone remembered for kBoneWords[i].
    Handle<GameObject>& Bone(size_t i);
    // The HUD's touch look area, when there is one.
    TouchStickScr* TouchStick() const;

private:
    void FindManagerAndCanvas();
    void UpdateNoiseAndLight();
    void UpdateShadows();
    void MonsterReachTest();
    void FakeLampsTest();
    void Glide();
    void ScareSounds();
    void CrossHair();
    void StayInShkaf();
    void LeaveShkaf();
    void HighlightItems();
    void UseSelected();
    void LeaveShkafOnUse();
    void PlayAndAnnounce(int32_t SoundIdx);
    void CrossFadeTo(const std::string& state, float duration);

    std::vector<int> subscriptions_;  // performed-handlers on Sit, Use, Flashlight
    std::vector<InputAction*> subscribed_;
};

}  // namespace karvoth
