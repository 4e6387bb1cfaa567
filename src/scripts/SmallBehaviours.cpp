/*
 * Gives small scene components their start-up and per-frame work: turning, following, facing the
 * camera, and showing or logging a value. Each one finds what it needs through its own object, its
 * parents or the engine, and does nothing in a frame where that is absent. They share no state;
 * only the main camera lookup is common to two of them.
 */
#include "scripts/SmallBehaviours.h"

#include <algorithm>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Text.h"
#include "ui/CanvasScr.h"
#include "util/UniScrsAnim.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {
// Falls back to the Rendering accessor when no RenderSystem is registered. The result may be null,
// so callers test it before use.
Camera* MainCamera(Engine& e) {
    RenderSystem* rs = e.GetSystem<RenderSystem>();
    return rs ? rs->mainCamera() : Rendering(e).mainCamera();
}
}  // namespace

void RotateScr::Update() {
    const float dt = engine().time().deltaTime();
    // The step is multiplied on the right, which makes it a turn about the object's own axis. A
    // frame of 0.02 s turns it by -2 degrees.
    transform().SetLocalRotation(transform().localRotation() *
                                 Quaternion::Euler(0.0f, 0.0f, -100.0f * dt));
}

void SimpleFollow::Start() {
    if (m_Target) m_DefaultOffset = transform().position() - m_Target->transform().position();
}

void SimpleFollow::Update() {
    if (!m_Target) return;
    const Vector3 goal = m_Target->transform().position() + m_DefaultOffset;
    // At speed 5 a 0.02 s frame closes a tenth of the gap. A frame of 0.2 s or longer gives 1 and
    // lands on the goal, so a slow frame cannot overshoot.
    const float k = std::min(1.0f, engine().time().deltaTime() * slerpSpeed);
    if (k >= 1.0f) {
        transform().SetPosition(goal);
        return;
    }
    const Vector3 at = transform().position();
    transform().SetPosition(at + (goal - at) * k);
}

LookAtCameraScr::LookAtCameraScr() {
    Bind("LookAtCamera", [this] { LookAtCamera(); });
}

void LookAtCameraScr::Start() {
    if (Camera* cam = MainCamera(engine())) mainCameraTransform = &cam->gameObject();
}

void LookAtCameraScr::Update() {
    LookAtCamera();
}

void LookAtCameraScr::LookAtCamera() {
    // The main camera may change (the hero is created after the scene).
    if (!mainCameraTransform)
        if (Camera* cam = MainCamera(engine())) mainCameraTransform = &cam->gameObject();
    if (!mainCameraTransform) return;
    Vector3 d = mainCameraTransform->transform().position() - transform().position();
    d.y = 0.0f;
    // With the camera straight above or below there is no horizontal direction to face, so the
    // last rotation stays.
    if (d.sqrMagnitude() < 1e-8f) return;
    transform().SetRotation(Quaternion::LookRotation(d));
}

ConstantSizeTextScr::ConstantSizeTextScr() {
    Bind("Destroy", [this] { Destroy(); });
}

void ConstantSizeTextScr::Start() {
    // A camera assigned beforehand is kept.
    if (!referenceCamera) referenceCamera = MainCamera(engine());
    textLabel = GetComponent<TextMesh>();
    Invoke("Destroy", 6.0f);
}

void ConstantSizeTextScr::Destroy() {
    engine().Destroy(textLabel ? &textLabel->gameObject() : &gameObject());
}

void ConstantSizeTextScr::Update() {
    if (!referenceCamera || !textLabel) return;
    const float d =
        (textLabel->transform().position() - referenceCamera->transform().position()).magnitude();
    // Scale grows in step with distance to cancel perspective: with 0.1, 10 units away gives scale
    // 1 and 20 units gives 2.
    const float s = d * desiredSize;
    textLabel->transform().SetLocalScale(Vector3(s, s, s));
}

void ConstantSizeTextScr::LateUpdate() {
    if (!referenceCamera) return;
    const Transform& cam = referenceCamera->transform();
    // Copies the camera's own direction instead of aiming at its position, so labels near the
    // screen edge are not skewed.
    transform().LookAt(transform().position() + cam.forward(), cam.up());
}

void FpsCounterScr::Update() {
    Timer += engine().time().deltaTime();
    ++Counter;
    if (Timer >= 1.0f) {
        if (FpsTextObj)
            if (auto* t = FpsTextObj->GetComponent<Text>()) t->SetText(std::to_string(Counter));
        // The excess over one second is dropped, not carried into the next window.
        Timer = 0.0f;
        Counter = 0;
    }
}

void ShowIdScr::Update() {
    Transform* parent = transform().parent();
    auto* item = parent ? parent->gameObject().GetComponent<ItemsScr>() : nullptr;
    if (!item) return;
    const std::string id = std::to_string(item->ID);
    if (auto* t = GetComponent<TextMesh>()) t->text = id;
    if (auto* t = GetComponent<Text>(); t && t->text() != id) t->SetText(id);
}

OxygenEventAnimScr::OxygenEventAnimScr() {
    Bind("OnOxygenAlarm", [this] { OnOxygenAlarm(); });
}

void OxygenEventAnimScr::OnOxygenAlarm() {
    Transform* p = transform().parent();
    Transform* gp = p ? p->parent() : nullptr;
    // A missing parent, grandparent or overlay makes the alarm a no-op.
    if (auto* hud = gp ? gp->gameObject().GetComponent<CanvasScr>() : nullptr) hud->OnOxygenAlarm();
}

void TestAnimScr::Update() {
    const bool done = UniScrs::IsAnimCompleteU(GetComponent<Animator>(), 0);
    engine().log().Info(std::string("Anim - ") + (done ? "True" : "False"));
}

void ExcludeFromGDecal::Start() {
    if (auto* r = GetComponent<MeshRenderer>(); r && r->sharedMaterial())
        r->sharedMaterial()->renderQueue = customRenderQueue;
    // Removes this component only; the object stays.
    engine().Destroy(this);
}

}  // namespace karvoth
