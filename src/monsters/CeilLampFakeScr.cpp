/*
 * Bursts a fake lamp once: Boom swaps in the dark material, shows the sparks, puts out the light
 * and plays the sound.
 */
#include "monsters/CeilLampFakeScr.h"

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "monsters/CeilLampScr.h"

namespace karvoth {

CeilLampFakeScr::CeilLampFakeScr() {
    Bind("Boom", [this] { Boom(); });
}

void CeilLampFakeScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
}

void CeilLampFakeScr::Boom() {
    if (!IsEnabled) return;
    IsEnabled = false;
    // Each effect has its own guard, so a lamp with no renderer or dark material still sparks and
    // sounds.
    if (MeshRenderer* r = FindLampRenderer(gameObject()); r && DarkMaterial)
        r->SetSharedMaterial(DarkMaterial);
    if (GameObject* s = SparkExplosionObj.get()) s->SetActive(true);
    if (GameObject* l = CeilLightObj.get()) l->SetActive(false);
    if (_GeneralScr) _GeneralScr->PlaySoundAtPoint(Snd::FakeLampBurst, transform().position(), 1.0f);
}

}  // namespace karvoth
