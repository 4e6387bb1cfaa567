/*
 * Makes a ceiling lamp flicker by swapping its material and switching its light object. Start must
 * store the lit material before Update first darkens the lamp, since that copy is what restores
 * it. In Update one timer counts up to the next dark spell and another counts down to the
 * relighting.
 */
#include "monsters/CeilLampScr.h"

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth {

MeshRenderer* FindLampRenderer(GameObject& lamp) {
    if (auto* r = lamp.GetComponent<MeshRenderer>()) return r;
    // A direct child only: the sparks under a fake lamp are not its bulb.
    for (Transform* child : lamp.transform().children())
        if (auto* r = child->gameObject().GetComponent<MeshRenderer>()) return r;
    return nullptr;
}

MeshRenderer* CeilLampScr::LampRenderer() const {
    return FindLampRenderer(gameObject());
}

void CeilLampScr::Start() {
    if (MeshRenderer* r = LampRenderer()) StartMaterial = r->sharedMaterial();
    _GeneralScr = FindGeneralScr(engine());
}

void CeilLampScr::Update() {
    if (!IsMig) return;
    const float dt = engine().time().deltaTime();
    Transform& tr = transform();
    GameObject* light = tr.childCount() > 0 ? &tr.GetChild(0)->gameObject() : nullptr;
    if (CurTimer < TargetTimer) {
        CurTimer += dt;
    } else {
        CurTimer = 0.0f;
        if (MeshRenderer* r = LampRenderer(); r && DarkMaterial) r->SetSharedMaterial(DarkMaterial);
        if (light) light->SetActive(false);
        // The countdown below already runs in this same frame. With frames of 0.04 s it goes 0.06,
        // 0.02, -0.02, and the fourth Update relights the lamp.
        TimerToBack = 0.1f;
        TargetTimer = engine().random().Range(0.2f, 1.3f);
        if (_GeneralScr)
            _GeneralScr->PlaySoundAtPointWalls(engine().random().Range(Snd::LampFlickerFirst, Snd::LampFlickerLast + 1),
                                               tr.position() - Vector3(0.0f, 3.0f, 0.0f), 1.0f);
    }
    if (TimerToBack > 0.0f) {
        TimerToBack -= dt;
    } else if (TimerToBack != -1.0f) {
        // Assigning the exact -1 makes the relighting happen once per dark spell, and it is the
        // value isDark compares with.
        TimerToBack = -1.0f;
        if (MeshRenderer* r = LampRenderer(); r && StartMaterial) r->SetSharedMaterial(StartMaterial);
        if (light) light->SetActive(true);
    }
}

}  // namespace karvoth
