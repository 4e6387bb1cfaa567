// The hero's set-up and per-frame step, its movement states and animation,
// noise, the monster reach test and the remote hero's glide.
#include "player/HeroScr.h"

#include <algorithm>
#include <cmath>

#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/ScreamerSoundsScr.h"
#include "player/PlayerMovement.h"
#include "util/UniScrsAnim.h"

namespace karvoth {

namespace {
// The names of the standing and crouched sets: idle, right, left, forward, back.
constexpr const char* kStanding[5] = {"HeroIdle", "HeroRunRight", "HeroRunLeft", "HeroRunForw",
                                      "HeroRunBack"};
// Same slot order as kStanding, because HeroControl picks one of the two arrays and reads slots 0
// to 4 by number; reordering one array alone would play the wrong direction when crouched.
constexpr const char* kCrouched[5] = {"HeroSitIdle", "HeroSitWalkRight", "HeroSitWalkLeft",
                                      "HeroSitWalkForw", "HeroSitWalkBack"};
}  // namespace

void HeroScr::Awake() {
    Bind("FootSteps", [this] { FootSteps(); });
    Bind("CreateRagdoll", [this] { CreateRagdoll(); });
}

// Runs from Start and again each frame from Update. Only an empty reference is looked up, so a
// manager or canvas that appears after the hero is still picked up, and the search stops once it
// is found.
void HeroScr::FindManagerAndCanvas() {
    if (!_GeneralScr) _GeneralScr = FindGeneralScr(engine());
    if (!CanvasObj) CanvasObj = engine().Find("Canvas");
}

// Set-up splits on IsClient, which therefore has to be set before this runs. The camera's local
// position is taken first because HeroControl later measures both the standing and the crouched
// eye height from it.
void HeroScr::Start() {
    FindManagerAndCanvas();
    if (HeroAnimatorObj) HeroAnimator = HeroAnimatorObj->GetComponent<Animator>();
    if (CameraObj) CameraPosStart = CameraObj->transform().localPosition();

    const bool multiplayer = _GeneralScr && _GeneralScr->IsMultiplayer;
    if (HeroNickToHide) {
        if (IsClient && multiplayer) {
            if (auto* label = HeroNickToHide->GetComponent<TextMesh>()) label->text = Nickname;
        } else {
            HeroNickToHide->SetActive(false);
        }
    }

    if (IsClient) {
        if (CameraObj) CameraObj->SetActive(false);
        if (HeroHeadToHide)
            for (auto* r : HeroHeadToHide->GetComponentsInChildren<MeshRenderer>(true))
                r->shadowCastingMode = ShadowCastingMode::On;
        // The camera is off: the light must follow the body instead.
        if (FlashLight) FlashLight->transform().SetParent(&transform(), true);
        // A remote hero takes no input, so it leaves before any action is enabled or subscribed;
        // OnDestroy returns early on the same flag.
        return;
    }

    if (!_InputActions) return;
    MovementInput = _InputActions->FindAction("Movement");
    if (MovementInput) MovementInput->Enable();
    for (const char* name : {"Sit", "Use", "Flashlight"}) {
        InputAction* a = _InputActions->FindAction(name);
        if (!a) continue;
        // The handler id and its action go into two parallel vectors. Index i must mean the same
        // subscription in both, since OnDestroy unsubscribes by that pairing; an action that was
        // not found adds to neither.
        subscriptions_.push_back(
            a->performed.Subscribe(this, [this](const InputCallbackContext& c) { OnInputAction(c); }));
        subscribed_.push_back(a);
        a->Enable();
    }
}

void HeroScr::OnDestroy() {
    if (IsClient) return;
    if (MovementInput) MovementInput->Disable();
    for (size_t i = 0; i < subscribed_.size(); ++i) {
        subscribed_[i]->performed.Unsubscribe(subscriptions_[i]);
        subscribed_[i]->Disable();
    }
    subscribed_.clear();
    subscriptions_.clear();
}

// The order of steps matters: IsWalking is settled before the noise that uses it, and the monster
// test comes before the steps that a death switches off. The clip names compared here are the ones
// HeroControl last chose, so a change of stance shows in them one frame later.
void HeroScr::Update() {
    FindManagerAndCanvas();
    const bool multiplayer = _GeneralScr && _GeneralScr->IsMultiplayer;
    if (HeroNickToHide) HeroNickToHide->SetActive(IsClient && multiplayer && !IsDie);

    // The conditional yields a temporary string, and binding it to a const reference keeps it
    // alive to the end of the function, also when there is no animator.
    const std::string& clip = HeroAnimator ? HeroAnimator->CurrentClipName(0) : std::string();
    IsWalking = !clip.empty() && (clip == HeroForwAnim || clip == HeroBackAnim ||
                                  clip == HeroLeftAnim || clip == HeroRightAnim);

    if (IsClient) {
        if (HeroNickToHide)
            if (auto* label = HeroNickToHide->GetComponent<TextMesh>(); label && label->text != Nickname)
                label->text = Nickname;
        // The head's own mesh is its first renderer (hair and the like follow it).
        if (HeroHeadToHide)
            if (auto* r = HeroHeadToHide->GetComponentInChildren<MeshRenderer>(true)) {
                // Slot 1 is the head with the flashlight on, slot 0 with it off. An empty slot
                // leaves the present material, and the comparison avoids setting the same one each
                // frame.
                const std::shared_ptr<Material>& want = HeadMats[IsLight ? 1 : 0];
                if (want && r->sharedMaterial() != want) r->SetSharedMaterial(want);
            }
    } else {
        if (_GeneralScr) Lives = _GeneralScr->Lives;
        UpdateNoiseAndLight();
    }

    UpdateShadows();

    // A wardrobe shields the hero from the monster test but not from the fake lamps. IsDie is read
    // a second time because the monster test may just have called Die.
    if (!IsDie) {
        if (!IsInShkaf) MonsterReachTest();
        if (!IsDie) FakeLampsTest();
    }

    if (IsClient) {
        if (FlashLight) FlashLight->SetActive(IsLight);
        Glide();
    } else {
        if (!IsDie) ScareSounds();
        HeroControl();
        CrossHair();
        if (IsInShkaf) StayInShkaf();
        if (IsOuting) LeaveShkaf();
        HighlightItems();
        if (FlashLight) FlashLight->SetActive(IsLight);
    }

    CheckScreamers();
    CheckMonstersVisible();
}

// Noise is a product of factors. Crouching with the light off gives 0.8, walking makes it 7.2, and
// a LightPower of 0.25 brings it to 1.8. Walking upright with the light on while seeing a monster
// gives 1 * 9 * 9 = 81, and LightPower is then not applied.
void HeroScr::UpdateNoiseAndLight() {
    const float dt = engine().time().deltaTime();
    Noise = 1.0f;
    if (IsSit && !IsLight) Noise = 0.8f;
    if (IsWalking) Noise *= 9.0f;
    if (IsLight && IsSeeMonster()) Noise *= 9.0f;
    // While this timer runs, the noise is forced to zero after the other factors, so none of them
    // can raise it again.
    if (NotVisibleTime > 0.0f) {
        NotVisibleTime -= dt;
        Noise = 0.0f;
    }

    LightPower = 0.0f;
    const Vector3 me = transform().position();
    PhysicsWorld& physics = Physics(engine());
    if (RenderSystem* render = engine().GetSystem<RenderSystem>()) {
        for (Light* light : render->lights()) {
            if (!light->gameObject().activeInHierarchy()) continue;
            Vector3 from = light->transform().position() - Vector3(0.0f, 0.1f, 0.0f);
            RaycastHit hit;
            // A light counts only if the first thing its ray meets within 25 units is this hero,
            // so a wall in between keeps the hero dark. Contributions of several lights add up.
            if (physics.Raycast(from, me - from, hit, 25.0f) && hit.gameObject() == &gameObject())
                LightPower += 50.0f / UniScrs::SqrtDistance3(me, light->transform().position());
        }
    }
    // The lower bound means that darkness cuts the noise to a tenth at most, never to zero.
    LightPower = std::clamp(LightPower, 0.1f, 1.0f);
    if (!IsLight) Noise *= LightPower;
}

// Reapplied every frame, so the body returns to normal drawing as soon as IsDie is cleared. The
// local hero's head is left untouched here; only a remote hero's head follows the body's mode.
void HeroScr::UpdateShadows() {
    // The body is every renderer of the model but the head: the model is made
    // of several parts rather than one skinned mesh.
    if (HeroAnimatorObj) {
        const ShadowCastingMode body = IsDie ? ShadowCastingMode::ShadowsOnly : ShadowCastingMode::On;
        GameObject* head = HeroHeadToHide.get();
        for (auto* r : HeroAnimatorObj->GetComponentsInChildren<MeshRenderer>(true)) {
            bool isHead = head && (&r->gameObject() == head ||
                                   r->transform().IsChildOf(&head->transform()));
            if (!isHead) r->shadowCastingMode = body;
        }
    }
    if (IsClient && HeroHeadToHide)
        for (auto* r : HeroHeadToHide->GetComponentsInChildren<MeshRenderer>(true))
            r->shadowCastingMode = IsDie ? ShadowCastingMode::ShadowsOnly : ShadowCastingMode::On;
}

// Finds the nearest monster, then requires it to be within kMonsterReach with a clear line. The
// local hero dies at once; for a remote hero, only the server acts, by sending a kill notice.
void HeroScr::MonsterReachTest() {
    MinDistToMonster = 999999.0f;
    MinMonster.reset();
    const Vector3 me = transform().position();
    for (GameObject* m : engine().FindGameObjectsWithTag("Monsters")) {
        float d = Vector3::Distance(m->transform().position(), me);
        if (d < MinDistToMonster) {
            MinDistToMonster = d;
            MinMonster = m;
        }
    }
    // Counted before the early returns, so it measures time since the last notice even while no
    // monster is near. A monster that stays in reach thus causes at most one notice per second.
    TimeToSendDead += engine().time().deltaTime();
    if (!MinMonster || MinDistToMonster > kMonsterReach) return;
    Vector3 from = MinMonster->transform().position() + Vector3(0.0f, 1.0f, 0.0f);
    if (!Physics(engine()).Raycast(from, (me - from).normalized(), _Ray, 10.0f)) return;
    GameObject* hit = _Ray.gameObject();
    if (!hit || !hit->CompareTag("Heroes")) return;
    auto* monster = MinMonster->GetComponent<MonsterAiScr>();
    const int32_t type = monster ? monster->TypeOfMonster : 1;
    if (IsClient) {
        if (_GeneralScr && _GeneralScr->IsMultiplayer && _GeneralScr->IsServer &&
            TimeToSendDead >= 1.0f) {
            TimeToSendDead = 0.0f;
            _GeneralScr->SendKillHero(PlayerID, type);
        }
        return;
    }
    // Monster types count from 1 and the scare pictures from 0, so type 1 shows picture 0. A
    // monster without MonsterAiScr counts as type 1 with sound 27.
    Die(true, type - 1, monster ? monster->ScreamSoundIdx : 27);
}

// Sets off at most one lamp per frame: the first one found nearer than 5 units whose line to the
// hero is unobstructed.
void HeroScr::FakeLampsTest() {
    const Vector3 me = transform().position();
    for (GameObject* lamp : engine().FindGameObjectsWithTag("FakeLamps")) {
        if (Vector3::Distance(lamp->transform().position(), me) >= 5.0f) continue;
        RaycastHit hit;
        if (!Physics(engine()).Linecast(lamp->transform().position(), me, &hit)) continue;
        if (hit.gameObject() != &gameObject()) continue;
        if (auto* fake = lamp->GetComponent<CeilLampFakeScr>()) fake->Boom();
        break;
    }
}

// Moves between the last two accepted positions on the same fixed clock that ReceivePosition
// stamps. With DeltaTime 0.25 and 0.1 s elapsed, t is 0.4; after 0.25 s the hero waits at the
// target instead of running past it. A DeltaTime of 0 means there is nothing to glide to, and the
// transform is left alone.
void HeroScr::Glide() {
    const float dt = engine().time().deltaTime();
    float t = 0.0f;
    if (DeltaTime != 0.0f)
        t = std::clamp(std::min(1.0f, (engine().time().fixedTime() - LastTime) / DeltaTime), 0.0f,
                       1.0f);
    SetPosition = LastPosition + (TargetPosition - LastPosition) * t;
    if (DeltaTime != 0.0f) transform().SetPosition(SetPosition);
    // 999 is "no yaw received yet".
    if (ClientRot != 999.0f) {
        Vector3 e = transform().eulerAngles();
        // Only the yaw is taken from the received value. The turn is limited to 400 degrees per
        // second, which is 8 degrees in a 0.02 s frame.
        transform().SetRotation(Quaternion::RotateTowards(
            transform().rotation(), Quaternion::Euler(e.x, ClientRot, e.z), 400.0f * dt));
    }
    if (FlashLight)
        FlashLight->transform().SetRotation(
            Quaternion::RotateTowards(FlashLight->transform().rotation(), FlashlightQ, 400.0f * dt));
}

void HeroScr::ReceivePosition(Vector3 position) {
    const float now = engine().time().fixedTime();
    // An x of 999999 marks that no position has been accepted yet, so the first one skips the
    // wait. Later ones that come too early are dropped, not queued: after one at 3.0 s, 3.1 is
    // ignored and 3.25 is taken with DeltaTime 0.25.
    if (LastPosition.x != 999999.0f && now - LastTime < 0.2f) return;
    // The new glide starts from where the hero is drawn now, not from the old target, so an
    // unfinished glide bends without a jump.
    LastPosition = transform().position();
    DeltaTime = now - LastTime;
    LastTime = now;
    if (Vector3::Distance(position, transform().position()) > 5.0f) {
        transform().SetPosition(position);
        // Start and target become equal, so Glide does not pull the hero back after the teleport.
        LastPosition = position;
    }
    TargetPosition = position;
}

void HeroScr::HeroControl() {
    if (MovementInput) MovementInputVector = MovementInput->ReadValue<Vector2>();
    const Vector2 v = MovementInputVector;

    const char* const* set = IsSit ? kCrouched : kStanding;
    HeroIdleAnim = set[0];
    HeroRightAnim = set[1];
    HeroLeftAnim = set[2];
    HeroForwAnim = set[3];
    HeroBackAnim = set[4];

    // Input (0, 1) gives 90 degrees and picks forward; (0, -1) gives -90, becomes 270 and picks
    // back. Forward and back cover only about 40 degrees each, so the diagonal (1, 1) at 45 plays
    // the right run and (-1, 1) at 135 the left one. Whatever no test claims stays right.
    float angle = std::atan2(v.y, v.x) * Mathf::Rad2Deg;
    if (angle < 0.0f) angle += 360.0f;
    const std::string* picked = &HeroRightAnim;
    if (angle >= 70.0f && angle <= 110.0f)
        picked = &HeroForwAnim;
    else if (angle > 250.0f && angle <= 290.0f)
        picked = &HeroBackAnim;
    else if (angle > 110.0f && angle <= 250.0f)
        picked = &HeroLeftAnim;

    auto* mover = GetComponent<PlayerMovement>();
    Vector3 eye = CameraPosStart;
    if (IsSit) {
        if (mover) mover->speed = kSitSpeed;
        if (CameraObj)
            eye = Vector3(CameraObj->transform().localPosition().x, CameraPosStart.y - 0.4f,
                          CameraPosStart.z + 0.3f);
    } else if (mover) {
        mover->speed = kWalkSpeed;
    }
    // The eye moves at 2 units per second. The crouched point is 0.4 lower and 0.3 along z, 0.5
    // away in all, so a full crouch takes a quarter of a second.
    if (CameraObj)
        CameraObj->transform().SetLocalPosition(Vector3::MoveTowards(
            CameraObj->transform().localPosition(), eye, 2.0f * engine().time().deltaTime()));

    const std::string current = HeroAnimator ? HeroAnimator->CurrentClipName(0) : std::string();
    // No input gives angle 0, which would pick the right run, so standing still has to be caught
    // here. Being in or leaving a wardrobe also forces idle, whatever the stick says.
    if (v.magnitude() == 0.0f || IsInShkaf || IsOuting) {
        if (current != HeroIdleAnim) CrossFadeTo(HeroIdleAnim, 0.1f);
        return;
    }
    // Diagonal input blends more slowly than input along a single axis.
    AnimationDuration = (v.x != 0.0f && v.y != 0.0f) ? 0.25f : 0.1f;
    if (current != *picked) CrossFadeTo(*picked, AnimationDuration);
}

void HeroScr::CrossFadeTo(const std::string& state, float duration) {
    UniScrs::PlayAnimU(HeroAnimator, state, true, duration);
}

bool HeroScr::IsHasKey(int32_t ItemIdx, int32_t ItemKey) const {
    if (!_GeneralScr) return false;
    // Both values must match in the same record; two records matching one value each do not count.
    return std::any_of(_GeneralScr->Items.begin(), _GeneralScr->Items.end(), [&](const Item& i) {
        return i.ItemIdx == ItemIdx && i.ItemKey == ItemKey;
    });
}

void HeroScr::FootSteps() {
    if (IsDie || !_GeneralScr) return;
    // The upper bound is exclusive, so the step is one of the five sounds 4 to 8.
    const int32_t n = kFootstepFirst + engine().random().Range(0, 5);
    _GeneralScr->PlaySoundAtPoint(n, transform().position(), IsSit ? 0.033f : 0.1f);
}

void HeroScr::PlayAndAnnounce(int32_t SoundIdx) {
    if (!_GeneralScr) return;
    _GeneralScr->PlaySound(SoundIdx, 1.0f);
    _GeneralScr->SendSoundAtPos(SoundIdx, transform().position());
}

void HeroScr::ScareSounds() {
    GameObject* holder = engine().FindWithTag("ScreamerSounds");
    if (!holder) return;
    const Vector3 me = transform().position();
    for (Transform* point : holder->transform().children()) {
        if (Vector3::Distance(point->position(), me) >= 5.0f) continue;
        RaycastHit hit;
        if (!Physics(engine()).Linecast(point->position(), me, &hit)) continue;
        if (hit.gameObject() != &gameObject()) continue;
        // Each point plays once, heard by this player only.
        auto* sounds = holder->GetComponent<ScreamerSoundsScr>();
        if (sounds && !sounds->Sounds.empty() && _GeneralScr) {
            // The exclusive upper bound keeps the index valid, and the empty check above
            // guarantees there is something to pick.
            const int n = engine().random().Range(0, static_cast<int>(sounds->Sounds.size()));
            _GeneralScr->PlaySoundAtPoint(sounds->Sounds[static_cast<size_t>(n)],
                                          point->position(), 1.0f);
        }
        // The loop must end right after this, because it is walking the children of the very
        // holder that loses one.
        engine().Destroy(&point->gameObject());
        break;
    }
}

// The table must keep the order of kBoneWords, since the same index serves both. The index is not
// checked and has to be below 9. A reference is returned so that a caller can also store a newly
// found bone.
Handle<GameObject>& HeroScr::Bone(size_t i) {
    Handle<GameObject>* bones[] = {&LeftUpLeg, &LeftLeg,     &RightUpLeg, &RightLeg,    &Head,
                                   &LeftArm,   &LeftForeArm, &RightArm,   &RightForeArm};
    return *bones[i];
}

}  // namespace karvoth
