#pragma once
#include <string_view>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Animator;
class GeneralScr;

// The apparition a screamer lets loose: it rushes straight at its target
// point, through whatever stands between, and vanishes there.
class MonsterScreamScr : public Component {
public:
    std::string_view SnapshotName() const override { return "MonsterScreamScr"; }
    void DescribeState(nlohmann::json& out) const override;

    float Speed = 10.0f;
    std::string WalkAnimName = "MonsterWalk";
    Handle<GameObject> TargetTr;
    Animator* _Animator = nullptr;
    GeneralScr* _GeneralScr = nullptr;
    Vector3 CurrRotV3;
    Vector3 RotationV3;

    // Within this distance of the target the apparition is gone.
    static constexpr float kArriveDistance = 0.1f;

    MonsterScreamScr();
    void Start() override;
    void Update() override;
    // A footfall of the walking clip.
    void OnAnimEvent();
};

}  // namespace karvoth
