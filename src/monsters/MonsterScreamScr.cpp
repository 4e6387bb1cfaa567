/*
 * Drives a chase that ends in the object's own removal: each frame restores the walk clip if
 * another plays, turns toward the target, steps closer and destroys the object on arrival. Start
 * looks up the animator and the sound player, and whatever is missing is skipped. The handler
 * bound by name in the constructor adds the footsteps.
 */
#include "monsters/MonsterScreamScr.h"

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "util/UniScrsAnim.h"

namespace karvoth {

MonsterScreamScr::MonsterScreamScr() {
    Bind("OnAnimEvent", [this] { OnAnimEvent(); });
}

void MonsterScreamScr::Start() {
    _Animator = GetComponent<Animator>();
    _GeneralScr = FindGeneralScr(engine());
}

void MonsterScreamScr::Update() {
    if (_Animator && _Animator->CurrentClipName(0) != WalkAnimName)
        UniScrs::PlayAnimU(_Animator, WalkAnimName, true, 0.25f);
    GameObject* target = TargetTr.get();
    if (!target) return;
    const float dt = engine().time().deltaTime();
    Transform& tr = transform();
    const Vector3 goal = target->transform().position();

    CurrRotV3 = tr.eulerAngles();
    const Vector3 to = goal - tr.position();
    RotationV3 = to.normalized();
    // A target straight above or below gives no horizontal heading, so the old yaw stays.
    if (RotationV3.magnitude() > 0.0f && to.x * to.x + to.z * to.z > 1e-12f) {
        const Quaternion turned = Quaternion::RotateTowards(
            tr.rotation(), Quaternion::LookRotation(RotationV3), 200.0f * dt);
        // Only yaw comes from the turn; pitch and roll keep their values from before it.
        tr.SetEulerAngles(Vector3(CurrRotV3.x, turned.eulerAngles().y, CurrRotV3.z));
    }

    // MoveTowards stops at the goal, so a long frame cannot overshoot and miss the arrival test.
    tr.SetPosition(Vector3::MoveTowards(tr.position(), goal, Speed * dt));
    if (Vector3::Distance(tr.position(), goal) < kArriveDistance) engine().Destroy(&gameObject());
}

void MonsterScreamScr::OnAnimEvent() {
    if (!_GeneralScr) return;
    _GeneralScr->PlaySoundAtPointWalls(engine().random().Range(Snd::MonsterStepFirst, Snd::MonsterStepLast + 1),
                                       transform().position() + Vector3(0.0f, 3.0f, 0.0f), 1.0f);
}

}  // namespace karvoth
