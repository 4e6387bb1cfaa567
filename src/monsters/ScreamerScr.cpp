/*
 * Keeps a linked monster hidden from Start until the first Activate, which also plays one randomly
 * drawn scream.
 */
#include "monsters/ScreamerScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"

namespace karvoth {

ScreamerScr::ScreamerScr() {
    Bind("Activate", [this] { Activate(); });
}

void ScreamerScr::Start() {
    if (GameObject* m = MonsterScreamObj.get()) m->SetActive(false);
    _GeneralScr = FindGeneralScr(engine());
}

void ScreamerScr::Activate() {
    if (IsActivated) return;
    if (!ScreamSound.empty() && _GeneralScr) {
        // The upper bound is exclusive, so three clips give an index from 0 to 2.
        const int i = engine().random().Range(0, static_cast<int>(ScreamSound.size()));
        _GeneralScr->PlaySoundAtPoint(ScreamSound[static_cast<size_t>(i)], transform().position(),
                                      kScreamVolume);
    }
    // Set even when no sound could play, so the monster's release is not repeated.
    IsActivated = true;
    if (GameObject* m = MonsterScreamObj.get()) m->SetActive(true);
}

}  // namespace karvoth
