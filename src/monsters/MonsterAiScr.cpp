/*
 * Drives a monster that patrols points, chases heroes it sees and plays its sounds. Start prepares
 * the renderers, the patrol and the agent; after that MonsterStep runs from Update and from the
 * agent's search callback, and hands over to HostSteps, which decides, or on a multiplayer client
 * to MirrorSteps, which only follows the values it is given. TargetTr, LastSeenPosition and
 * CurTimeToFind carry a chase from one step to the next. TakeUpDecisions prepares a former mirror
 * for deciding by itself.
 */
#include "monsters/MonsterAiScr.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/MeshRenderer.h"
#include "player/HeroScr.h"
#include "util/UniScrsAnim.h"

namespace karvoth {

namespace {
std::string Where(Vector3 p) {
    char buf[96];
    // snprintf stops at the size of buf, so very large coordinates come out cut short.
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(p.x),
                  static_cast<double>(p.y), static_cast<double>(p.z));
    return buf;
}

HeroScr* LocalHero(GeneralScr* g) {
    if (!g || !g->CurrentHero) return nullptr;
    return g->CurrentHero->GetComponent<HeroScr>();
}
}  // namespace

MonsterAiScr::MonsterAiScr() {
    // Invoke names its method by string, so "Breath" must be spelled the same here and in each
    // Invoke call.
    Bind("Breath", [this] { Breath(); });
    Bind("OnAnimEvent", [this] { OnAnimEvent(); });
    Bind("TakeUpDecisions", [this] { TakeUpDecisions(); });
}

// Without a manager, or in single player, this is false, so the monster decides for itself.
bool MonsterAiScr::IsMirror() const {
    return _GeneralScr && _GeneralScr->IsMultiplayer && !_GeneralScr->IsServer;
}

void MonsterAiScr::Start() {
    _GeneralScr = FindGeneralScr(engine());

    // Every part of the model switches look together; each keeps its own
    // normal material (the eyes glow, the body does not).
    modelParts_.clear();
    // The normal materials must be read before ApplyLook first switches anything, since it
    // restores them from part.start.
    if (GameObject* model = MonsterModel.get()) {
        for (MeshRenderer* r : model->GetComponentsInChildren<MeshRenderer>(true))
            modelParts_.push_back({r, r->sharedMaterial()});
        if (!modelParts_.empty()) MonsterStartMaterial = modelParts_.front().start;
    }

    _PathAgent = GetComponent<NavMeshAgent>();
    if (_PathAgent) {
        // The agent's callback holds a handle instead of this, so a call that comes after the
        // monster is gone does nothing.
        Handle<MonsterAiScr> self(this);
        _PathAgent->onSearchPath.push_back([self] {
            if (MonsterAiScr* m = self.get()) m->MonsterStep();
        });
    }
    _Animator = GetComponent<Animator>();

    CollectPatrolPoints();
    if (!MonsterPointsList.empty()) {
        // A fresh order per level: one random key per point, sorted, equal
        // keys keeping their order.
        std::mt19937 gen(static_cast<uint32_t>(engine().random().Range(0, 0x7fffffff)));
        std::vector<std::pair<uint32_t, Vector3>> keyed;
        keyed.reserve(MonsterPointsList.size());
        for (const Vector3& p : MonsterPointsList) keyed.emplace_back(gen() >> 1, p);
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (size_t i = 0; i < keyed.size(); ++i) MonsterPointsList[i] = keyed[i].second;
    }

    // Breath schedules itself again on every path, so this one call decides whether the monster
    // ever breathes; a BreathTime of 0 keeps it silent.
    if (BreathTime != 0.0f) Invoke("Breath", 1.0f);

    // A mirror's position comes from MirrorSteps, so its agent must not steer as well.
    // TakeUpDecisions turns the same three switches back on.
    if (IsMirror() && _PathAgent) {
        _PathAgent->SetEnabled(false);
        _PathAgent->SetSearchEnabled(false);
        _PathAgent->SetSmoothingEnabled(false);
    }
}

void MonsterAiScr::CollectPatrolPoints() {
    GameObject* parent = MonsterPointsTr.get();
    if (!parent) return;
    NavigationSystem* nav = engine().GetSystem<NavigationSystem>();
    // Without a navigation mesh there is nothing to test against, and the points are taken as
    // placed.
    const bool checkMesh = nav && nav->hasNavMesh();
    int index = 0;
    for (Transform* child : parent->transform().children()) {
        // Counted before any point is left out, so the number in a warning is the child's place
        // under the parent, from 1.
        ++index;
        Vector3 p = child->position();
        if (checkMesh) {
            // A point the agent cannot stand on would hold the patrol there
            // for ever; walk to the nearest point of the mesh instead, or
            // leave the point out when there is none near.
            Vector3 onMesh;
            if (!nav->SamplePosition(p, onMesh)) {
                engine().log().Warning(name() + ": patrol point " + std::to_string(index) + " '" +
                                       child->gameObject().name() + "' at " + Where(p) +
                                       " is off the navigation mesh; the patrol leaves it out");
                continue;
            }
            // Only the sideways shift counts; a difference in height is ignored. A shift of 0.2 in
            // both x and z gives 0.08, above 0.0625, and moves the point, while 0.2 and 0.1 give
            // 0.05 and leave it as placed.
            const float dx = onMesh.x - p.x, dz = onMesh.z - p.z;
            if (dx * dx + dz * dz > 0.25f * 0.25f) {
                engine().log().Warning(name() + ": patrol point " + std::to_string(index) + " '" +
                                       child->gameObject().name() + "' at " + Where(p) +
                                       " is off the navigation mesh; the patrol uses " +
                                       Where(onMesh) + " instead");
                p = onMesh;
            }
        }
        MonsterPointsList.push_back(p);
    }
    hadPatrol_ = !MonsterPointsList.empty();
}

void MonsterAiScr::Update() {
    MonsterStep();
}

void MonsterAiScr::OnDestroy() {
    CancelInvoke();
}

// Materials are touched only when the result flips. With no MonsterVisibleMaterial set, the parts
// keep their normal look.
void MonsterAiScr::ApplyLook() {
    const bool visible = IsUnderWall && IsVisible;
    if (visible == lookVisible_) return;
    lookVisible_ = visible;
    for (ModelPart& part : modelParts_) {
        if (visible && MonsterVisibleMaterial)
            part.renderer->SetSharedMaterial(MonsterVisibleMaterial);
        else
            part.renderer->SetSharedMaterial(part.start);
    }
}

void MonsterAiScr::MonsterStep() {
    const float dt = engine().time().deltaTime();
    ApplyLook();
    // Must come before HostSteps, which works out the monster's turn from NextPositionV3.
    if (_PathAgent) _PathAgent->MovementUpdate(dt, NextPositionV3, NextRotationQ);
    if (IsMirror()) {
        MirrorSteps(dt);
        return;
    }
    HostSteps(dt);
}

// The sighting sets TargetTrId only in multiplayer, so only there does it need clearing.
void MonsterAiScr::DropTarget() {
    TargetTr.reset();
    if (_GeneralScr && _GeneralScr->IsMultiplayer) TargetTrId = kNoTarget;
}

void MonsterAiScr::HostSteps(float dt) {
    using UniScrs::SqrtDistance3;
    Transform& tr = transform();
    const Vector3 pos = tr.position();

    // Spotted countdown.
    if (VisibleTime > 0.0f) {
        // The step that uses up the time still shows the monster: 0.01 left with a dt of 0.02
        // gives -0.01 and visible, and the next step hides it.
        VisibleTime -= dt;
        IsVisible = true;
    } else {
        IsVisible = false;
    }

    // CurSpeed is chosen further down, so the agent gets the speed picked in the previous step.
    if (_PathAgent) _PathAgent->maxSpeed = CurSpeed;

    // A target whose player left (its hero object is gone) is no target.
    if (!TargetTr && TargetTrId != kNoTarget) TargetTrId = kNoTarget;

    // Patrol: back and forth over the points.
    if (!MonsterPointsList.empty() && !TargetTr) {
        if (MonsterPointIdx < 0 || MonsterPointIdx >= static_cast<int32_t>(MonsterPointsList.size()))
            MonsterPointIdx = 0;
        const Vector3 p = MonsterPointsList[static_cast<size_t>(MonsterPointIdx)];
        if (SqrtDistance3(pos, p) > DeltaPos) {
            // At the last point the index returns to 0 and the list is reversed. With A, B, C the
            // monster reaches C and the list becomes C, B, A; the next step finds C already
            // reached and moves on to B.
            TargetV3 = p;
        } else if (++MonsterPointIdx >= static_cast<int32_t>(MonsterPointsList.size())) {
            MonsterPointIdx = 0;
            std::reverse(MonsterPointsList.begin(), MonsterPointsList.end());
        }
    }

    // Sighting: the nearest hero that passes the test; equal distances keep
    // the first found.
    float best = 999999.0f;
    const bool multiplayer = _GeneralScr && _GeneralScr->IsMultiplayer;
    // This runs during a chase too: seeing the same hero again renews LastSeenPosition and the
    // full TimeToFind, and another hero in sight can take over as the target.
    for (GameObject* hero : engine().FindGameObjectsWithTag("Heroes")) {
        HeroScr* h = hero->GetComponent<HeroScr>();
        if (!h) continue;
        const Vector3 hp = hero->transform().position();
        const float d = SqrtDistance3(pos, hp);
        // The distance and death tests stand first so that the ray in CanSeeTarget is cast only
        // for a living hero nearer than the best so far.
        if (d < best && !h->IsDie && CanSeeTarget(hero, kViewAngle, kViewRange, std::max(h->Noise, h->VoiceNoise)) &&
            !h->IsInShkaf) {
            TargetTr = hero;
            LastSeenPosition = hp;
            if (multiplayer) TargetTrId = h->PlayerID;
            CurTimeToFind = TimeToFind;
            best = d;
        }
    }

    if (CurTimeToFind > 0.0f) CurTimeToFind -= dt;

    // These are the patrol values; a valid target overrides them below. The patrol test above
    // therefore works with the DeltaPos of the previous step.
    DeltaPos = 1.0f;
    CurSpeed = WalkSpeed;
    WalkAnimString = WalkAnimName;

    if (GameObject* target = TargetTr.get()) {
        HeroScr* h = target->GetComponent<HeroScr>();
        if (!h || h->IsInShkaf || h->IsDie) {
            DropTarget();
        } else {
            TargetV3 = target->transform().position();
            DeltaPos = 8.0f;
            CurSpeed = RunSpeed;
            WalkAnimString = RunAnimName;
        }
        // The chase ends when the hero has gone unseen for TimeToFind, or when the monster gets to
        // where it last saw him. Speed and animation stay those of the chase for the rest of this
        // step.
        if (CurTimeToFind <= 0.0f) DropTarget();
        if (SqrtDistance3(pos, LastSeenPosition) < 2.0f) DropTarget();
    } else {
        CurTimeToFind = 0.0f;
    }

    // Exactly (0, 0, 0) means no goal yet.
    if (TargetV3 == Vector3::zero() || !_PathAgent) return;
    // While a target is held the path leads to where the hero was last seen, not to where he is
    // now, so hiding behind a wall can shake the monster off.
    _PathAgent->SetDestination(TargetTr ? LastSeenPosition : TargetV3);

    // Movement stops at half of DeltaPos: 0.5 on patrol and 4 in a chase. A patrol point already
    // counts as reached at 1, so the next one is chosen before the monster would halt.
    const bool mayMove =
        SqrtDistance3(pos, TargetV3) > DeltaPos * 0.5f && _PathAgent->canSearch;
    _PathAgent->canMove = mayMove;

    if (_Animator) {
        const std::string& current = _Animator->CurrentClipName(0);
        if (mayMove) {
            // Started only when another clip is playing; otherwise the walk would begin afresh at
            // every step.
            if (current != WalkAnimString) UniScrs::PlayAnimU(_Animator, WalkAnimString, true, 0.25f);
        } else if (current != IdleAnimName) {
            UniScrs::PlayAnimU(_Animator, IdleAnimName, true, 0.25f);
        }
    }

    // Turn toward the travel of this frame; only the heading changes.
    CurrRotV3 = tr.eulerAngles();
    const Vector3 travel = NextPositionV3 - pos;
    RotationV3 = travel.normalized();
    // Travel straight up or down has no heading, so x and z are tested on their own. The turn is
    // limited to 200 * dt, which is 4 for a dt of 0.02.
    if (RotationV3.magnitude() > 0.0f && travel.x * travel.x + travel.z * travel.z > 1e-12f) {
        const Quaternion turned = Quaternion::RotateTowards(
            tr.rotation(), Quaternion::LookRotation(RotationV3), 200.0f * dt);
        tr.SetEulerAngles(Vector3(CurrRotV3.x, turned.eulerAngles().y, CurrRotV3.z));
    }
}

void MonsterAiScr::MirrorSteps(float dt) {
    Transform& tr = transform();
    // Slides from LastPosition to TargetPosition over DeltaTime. With LastTime 10 and DeltaTime
    // 0.1, a fixedTime of 10.05 gives t = 0.5, halfway; past 10.1 the clamp holds the monster at
    // TargetPosition. A DeltaTime of 0 would divide by zero, so the position is then left alone.
    if (DeltaTime != 0.0f) {
        const float t =
            std::clamp((engine().time().fixedTime() - LastTime) / DeltaTime, 0.0f, 1.0f);
        SetPosition = LastPosition + (TargetPosition - LastPosition) * t;
        tr.SetPosition(SetPosition);
    }
    // 999 is the "no heading received yet" value: do not spin toward it.
    if (ClientRot != 999.0f) {
        const Vector3 e = tr.eulerAngles();
        tr.SetRotation(Quaternion::RotateTowards(
            tr.rotation(), Quaternion::Euler(e.x, ClientRot, e.z), 1250.0f * dt));
    }
}

// Noise can only widen the ranges, because the max keeps the plain range as the least. With
// viewRange 20 and a factor of 1.5, the ray reaches 30 inside the view angle, and outside it the
// hero must be nearer than 6 instead of 4. A sitting hero halves viewRange before either is worked
// out.
bool MonsterAiScr::CanSeeTarget(GameObject* target, float viewAngle, float viewRange,
                                float noise) {
    if (!target) return false;
    if (HeroScr* h = target->GetComponent<HeroScr>(); h && h->IsSit) viewRange *= 0.5f;
    const Vector3 from = transform().position();
    const Vector3 to = target->transform().position() - from;
    const float factor = noise * SeeKoef;
    if (Vector3::Angle(transform().forward(), to) > viewAngle) {
        const float nearRange = std::max(viewRange / 5.0f, viewRange / 5.0f * factor);
        if (!(to.magnitude() < nearRange)) return false;
    }
    // The ray runs at chest height, parallel to the line between the feet.
    const Vector3 eye = from + Vector3(0.0f, kEyeRaise, 0.0f);
    RaycastHit hit;
    if (!Physics(engine()).Raycast(eye, to, hit, std::max(viewRange, viewRange * factor)))
        return false;
    // Whatever the ray reports must carry the "Heroes" tag, so a wall in between hides the target.
    // The tag alone is compared, so another hero standing in the way also counts as a sighting.
    GameObject* o = hit.gameObject();
    return o && o->CompareTag("Heroes");
}

void MonsterAiScr::Breath() {
    HeroScr* local = LocalHero(_GeneralScr);
    if (!local || local->IsDie) {
        // Nobody to hear it now; listen again later, so that the breathing
        // comes back when the hero is revived instead of ending for the level.
        Invoke("Breath", BreathTime);
        return;
    }
    // A chasing monster makes no breathing sound, but the timer keeps running, so the breathing
    // returns once the target is dropped.
    if (!TargetTr)
        _GeneralScr->PlaySoundAtPointWalls(BreathSoundIdx,
                                           transform().position() + Vector3(0.0f, 3.0f, 0.0f), 1.0f);
    // The wait varies so that the breaths do not fall into a beat: a BreathTime of 4 gives 4 to 6.
    Invoke("Breath", engine().random().Range(BreathTime, 1.5f * BreathTime));
}

void MonsterAiScr::OnAnimEvent() {
    HeroScr* local = LocalHero(_GeneralScr);
    if (!local || local->IsDie) return;
    _GeneralScr->PlaySoundAtPointWalls(engine().random().Range(Snd::MonsterStepFirst, Snd::MonsterStepLast + 1),
                                       transform().position() + Vector3(0.0f, 3.0f, 0.0f), 1.0f);
}

// This only readies the agent and the chase; MonsterStep goes to HostSteps once IsMirror turns
// false.
void MonsterAiScr::TakeUpDecisions() {
    if (_PathAgent) {
        _PathAgent->SetEnabled(true);
        _PathAgent->SetSearchEnabled(true);
        _PathAgent->SetSmoothingEnabled(true);
    }
    // Go on chasing the hero the old host was chasing, from where it is now.
    if (GameObject* target = TargetTr.get()) {
        LastSeenPosition = target->transform().position();
        // HostSteps drops a target whose time has run out, so without a fresh timer the chase
        // could end in its first step.
        CurTimeToFind = TimeToFind;
    }
}

// The target is tested first because TargetV3 keeps its last goal after a chase. "Resting" is thus
// a monster without patrol points that has had a goal before.
const char* MonsterAiScr::StateName() const {
    if (TargetTr) return "Chasing";
    if (TargetV3 == Vector3::zero()) return "Waiting";
    return MonsterPointsList.empty() ? "Resting" : "Patrolling";
}

}  // namespace karvoth
