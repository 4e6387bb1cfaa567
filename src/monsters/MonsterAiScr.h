#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Seams.h"
#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Animator;
class GeneralScr;
class Material;
class MeshRenderer;
class NavMeshAgent;

// A roaming monster (tag "Monsters"). Fields and defaults in declared order;
// the level builder sets the per-monster values from the sidecar.
//
// It patrols its points, chases the nearest hero it sees to where it last
// saw it, and gives up after TimeToFind or on arriving there. The path agent
// on the same object walks; the monster only picks destination, speed and
// whether the agent may move, and turns itself toward its travel. On a
// multiplayer client the same component mirrors the host's broadcasts.
class MonsterAiScr : public Component, public CoreMonster, public Numbered {
public:
    // The core's view of a monster (core/Seams.h).
    GameObject* Hunted() const override { return TargetTr.get(); }
    int32_t MonsterType() const override { return TypeOfMonster; }
    int32_t AlarmSound() const override { return SeeSoundIdx; }
    void SetIdentity(int32_t id) override { ID = id; }

    // Headless snapshot: what a test or bot reads back (MonsterAiScrState.cpp).
    std::string_view SnapshotName() const override { return "MonsterAiScr"; }
    void DescribeState(nlohmann::json& out) const override;

    int32_t TypeOfMonster = 1;
    float BreathTime = 2.0f;
    int32_t BreathSoundIdx = 25;
    int32_t SeeSoundIdx = 26;
    int32_t ScreamSoundIdx = 27;
    float SeeKoef = 1.0f;
    int32_t ID = -1;
    Vector3 TargetPosition;
    Handle<GameObject> MonsterPointsTr;
    Handle<GameObject> TargetTr;
    int32_t TargetTrId = 99999;  // 99999: no target
    Vector3 TargetV3;
    float RunSpeed = 6.0f;
    float WalkSpeed = 2.0f;
    float TimeToFind = 3.0f;
    float CurTimeToFind = 0.0f;
    std::string WalkAnimName = "MonsterWalk";
    std::string RunAnimName = "MonsterRun";
    std::string IdleAnimName = "MonsterIdle";
    Handle<GameObject> MonsterModel;
    NavMeshAgent* _PathAgent = nullptr;
    Animator* _Animator = nullptr;
    float ClientRot = 999.0f;
    Vector3 SetPosition;
    float DeltaTime = 0.0f;
    float LastTime = 0.0f;
    Vector3 LastPosition{999999.0f, 999999.0f, 999999.0f};
    std::shared_ptr<Material> MonsterVisibleMaterial;
    std::shared_ptr<Material> MonsterStartMaterial;
    bool IsVisible = false;
    std::vector<Vector3> MonsterPointsList;
    int32_t MonsterPointIdx = 0;
    float DeltaPos = 1.0f;
    float CurSpeed = 2.0f;
    GeneralScr* _GeneralScr = nullptr;
    bool IsUnderWall = true;
    float VisibleTimeMax = 6.0f;
    float VisibleTime = 0.0f;
    std::string WalkAnimString;
    Vector3 CurrRotV3;
    Vector3 RotationV3;
    Vector3 NextPositionV3;
    Quaternion NextRotationQ;
    Vector3 LastSeenPosition;

    // How far above its feet the monster looks from (and at a hero's chest):
    // positions are at floor level, where a ray would graze the floor.
    static constexpr float kEyeRaise = 1.0f;
    static constexpr float kViewAngle = 45.0f;
    static constexpr float kViewRange = 17.0f;
    static constexpr int32_t kNoTarget = 99999;

    MonsterAiScr();

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // One monster step with the frame's time: run every frame and again just
    // before each path search of the agent.
    void MonsterStep();
    // The sight test: `target` a hero, angle in degrees, range in units.
    bool CanSeeTarget(GameObject* target, float viewAngle, float viewRange, float noise);
    // One breath through walls; schedules the next while the local hero lives.
    void Breath();
    // A footfall of the walking and running clips.
    void OnAnimEvent();

    // A client that has just become host: switch the agent's parts on and
    // go on from the current state (a chased hero stays chased).
    void TakeUpDecisions();

    // Whether this machine only mirrors the host (a multiplayer client).
    bool IsMirror() const;
    // What the fields amount to, for snapshots and logs: "Waiting",
    // "Patrolling", "Chasing" or "Resting".
    const char* StateName() const;

private:
    void HostSteps(float dt);
    void MirrorSteps(float dt);
    void ApplyLook();
    void DropTarget();
    void CollectPatrolPoints();

    struct ModelPart {
        MeshRenderer* renderer;
        std::shared_ptr<Material> start;
    };
    std::vector<ModelPart> modelParts_;
    bool lookVisible_ = false;
    bool hadPatrol_ = false;
};

}  // namespace karvoth
