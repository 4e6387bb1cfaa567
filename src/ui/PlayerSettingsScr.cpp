/*
 * Each frame compares the store's change counter and the current camera and hero with those last
 * served, and applies field of view and key bindings only when one differs. Music volume is
 * instead rewritten every frame while a game manager with a second audio source exists.
 */
#include "ui/PlayerSettingsScr.h"

#include "core/GeneralScr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "player/HeroScr.h"
#include "ui/PlayerSettings.h"

namespace karvoth {

// Runs late so a camera or hero made this frame is already there.
void PlayerSettingsScr::LateUpdate() {
    const SettingsStore& store = engine().settings();
    // The counter starts at the largest value, so the first frame normally counts as a change.
    const bool changed = store.changes() != seenChanges_;
    seenChanges_ = store.changes();

    Camera* cam = Rendering(engine()).mainCamera();
    if (cam && (changed || cam != camera_.get())) {
        cam->fieldOfView = PlayerSettings::Read(store, *PlayerSettings::Find(PlayerSettings::kFieldOfView));
        camera_ = cam;
    }

    auto* gm = FindGeneralScr(engine());
    if (!gm) return;
    GameObject* hub = &gm->gameObject();
    auto sources = hub->GetComponents<AudioSource>();
    if (sources.size() > 1) {
        // The original volume is taken once, with -1 meaning not yet taken. Scaling the current
        // volume instead would shrink it every frame; a base of 0.4 at half music stays at 0.2.
        if (musicBase_ < 0) musicBase_ = sources[1]->volume;
        const float music = PlayerSettings::Read(store, *PlayerSettings::Find(PlayerSettings::kMusicVolume));
        sources[1]->volume = musicBase_ * music;
    }
    GameObject* heroObj = gm->CurrentHero.get();
    auto* hero = heroObj ? heroObj->GetComponent<HeroScr>() : nullptr;
    if (hero && hero->_InputActions && (changed || heroObj != hero_.get())) {
        PlayerSettings::ApplyBindings(*hero->_InputActions, store);
        // Remembered only after applying, so a new hero whose input actions are not there yet is
        // tried again next frame.
        hero_ = heroObj;
    }
}

}  // namespace karvoth
