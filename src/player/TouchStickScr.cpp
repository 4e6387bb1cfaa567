/*
 * Finger events and the per-frame update meet in two maps keyed by touch id: the events record
 * which touches began on the look half and where, and Update passes one of them, or the mouse as
 * id 0, to Rotate. Rotate adds the movement since the stored position to two target angles, then
 * eases the hero and camera toward them, so the view trails the finger. While WaitTime runs down,
 * Update returns before either input path.
 */
#include "player/TouchStickScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/UiSystem.h"
#include "player/HeroScr.h"

namespace karvoth {

void TouchStickScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    if (_GeneralScr) pivotTransform = _GeneralScr->CurrentHero.get();
    InputSystem& input = Input(engine());
    input.EnableTouchTracking();
    downSub_ = input.onFingerDown.Subscribe(this, [this](const Finger& f) { FingerDown(f); });
    upSub_ = input.onFingerUp.Subscribe(this, [this](const Finger& f) { FingerUp(f); });
}

// The subscribed lambdas capture this, so they must be removed before the component goes away.
void TouchStickScr::OnDestroy() {
    if (InputSystem* input = engine().GetSystem<InputSystem>()) {
        input->onFingerDown.Unsubscribe(downSub_);
        input->onFingerUp.Unsubscribe(upSub_);
    }
}

bool TouchStickScr::OnLookHalf(Vector2 p) {
    // A button or another element is there (the look area itself does not count).
    for (GameObject* hit : Ui(engine()).RaycastAll(p))
        if (hit != &gameObject() && !hit->transform().IsChildOf(&transform())) return false;
    // The halving is done on integers and the test is strict: at width 1081 the border is 540, so
    // x = 540 is refused and 541 accepted.
    return p.x > static_cast<float>(engine().platform().screenWidth / 2);
}

void TouchStickScr::FingerDown(const Finger& finger) {
    const Vector2 p = finger.screenPosition();
    if (!OnLookHalf(p)) return;
    const int id = finger.currentTouch.touchId;
    previousInputPositions[id] = p;
    isRotating[id] = true;
}

void TouchStickScr::FingerUp(const Finger& finger) {
    if (WaitTime > 0.0f) return;  // the touch stays registered
    const int id = finger.currentTouch.touchId;
    if (isRotating.count(id)) {
        previousInputPositions[id] = finger.screenPosition();
        isRotating[id] = false;
        isRotating.erase(id);
    }
    previousInputPositions.erase(id);
}

void TouchStickScr::Update() {
    if (WaitTime > 0.0f) {
        // The frame that uses up the pause goes on to handle input: 0.01 left minus a 0.016 frame
        // gives -0.006, which passes the test below.
        WaitTime -= engine().time().deltaTime();
        if (WaitTime > 0.0f) return;
    }
    InputSystem& input = Input(engine());
    if (engine().platform().isMobilePlatform()) {
        scaleX = scaleY = 1.0f;
        if (input.touchscreen()) {
            IsRotated = false;
            for (const Touch& t : input.activeTouches()) {
                if (!t.isInProgress()) continue;
                // IsRotated lets one registered touch per frame turn the view, the first in list
                // order, so two fingers do not add their drags.
                if (isRotating.count(t.touchId) && !IsRotated) {
                    IsRotated = true;
                    Rotate(t.touchId, t.screenPosition);
                }
            }
        }
        return;
    }
    if (!_GeneralScr || !_GeneralScr->IsMobile) return;
    Mouse* mouse = input.mouse();
    if (!mouse) return;
    const Platform& screen = engine().platform();
    // Mouse movement is scaled to a 2560x1440 screen: at width 1280 the factor is 2, so 100 pixels
    // count as 200. The max keeps a zero size from dividing by zero.
    scaleX = 2560.0f / static_cast<float>(std::max(1, screen.screenWidth));
    scaleY = 1440.0f / static_cast<float>(std::max(1, screen.screenHeight));
    if (mouse->leftButton.wasPressedThisFrame && OnLookHalf(mouse->position)) {
        isRotating[0] = true;
        previousInputPositions[0] = mouse->position;
    } else if (mouse->leftButton.wasReleasedThisFrame) {
        isRotating[0] = false;
        previousInputPositions[0] = mouse->position;
    }
    Rotate(0, mouse->position);
}

void TouchStickScr::Rotate(int touchId, Vector2 current) {
    GameObject* hero = pivotTransform.get();
    if (!hero) return;
    // A drag turns only while it holds a touch (or the mouse button) that
    // began on the look half; its first sample only seeds it. The mouse form
    // keeps easing toward the last target after the button is let go.
    const bool mouseForm = !engine().platform().isMobilePlatform();
    auto rotating = isRotating.find(touchId);
    const bool held = rotating != isRotating.end() && rotating->second;
    if (!held && !mouseForm) return;
    auto prev = previousInputPositions.find(touchId);
    if (held && prev == previousInputPositions.end()) {
        previousInputPositions[touchId] = current;
        return;
    }
    auto* h = hero->GetComponent<HeroScr>();
    Transform* cam = h && h->CameraObj ? &h->CameraObj->transform() : nullptr;
    // Both targets at zero mean none is set yet, so they start from the current angles; otherwise
    // the first drag would ease the hero toward yaw 0. DeltaAngle turns a pitch of 350 into -10,
    // which the clamp below needs.
    if (rotationX1 == 0.0f && rotationY2 == 0.0f) {
        if (!held) return;  // nothing to ease toward yet
        rotationX1 = hero->transform().eulerAngles().y;
        if (cam) rotationY2 = Mathf::DeltaAngle(0.0f, cam->eulerAngles().x);
    }
    const float dt = engine().time().deltaTime();
    const float step = rotationSpeed * dt;
    if (held) {
        const Vector2 previous = prev->second;
        prev->second = current;
        // With speed 2, a 0.02 s frame and scale 1, step is 0.04, so a 50 pixel drag moves the
        // target by 2 degrees.
        rotationX1 += scaleX * step * (current.x - previous.x) *
                      (invertHorizontalRotation ? -1.0f : 1.0f);
        rotationY2 += step * (current.y - previous.y) * (invertVerticalRotation ? -1.0f : 1.0f) *
                      scaleY;
        rotationY2 = Mathf::Clamp(rotationY2, -60.0f, 60.0f);
    }
    Vector3 e = hero->transform().eulerAngles();
    hero->transform().SetRotation(Quaternion::Slerp(
        hero->transform().rotation(), Quaternion::Euler(e.x, rotationX1, 0.0f), dt * rotationSpeed));
    if (cam) {
        Vector3 ce = cam->eulerAngles();
        cam->SetRotation(Quaternion::Slerp(cam->rotation(), Quaternion::Euler(rotationY2, ce.y, 0.0f),
                                           dt * rotationSpeed));
    }
}

}  // namespace karvoth
