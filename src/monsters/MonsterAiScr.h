#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Animator;
class GeneralScr;
class Material;
class NavMeshAgent;

// A roaming monster (tag "Monsters"). Fields and defaults in declared order;
// the level builder sets the per-monster values from the sidecar. The
// decisions and the mirror role arrive with the monster code.
class MonsterAiScr : public Component {
public:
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
};

}  // namespace karvoth
