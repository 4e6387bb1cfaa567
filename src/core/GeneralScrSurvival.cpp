// The survival loop of the local player, run once a frame: oxygen, flashlight
// energy, the hunting-monster alarm, death and revival.
#include "core/GeneralScr.h"

namespace karvoth {

// placeholder: items
void GeneralScr::Update() {}
// placeholder: items
void GeneralScr::HeroDie() {}
// placeholder: items
void GeneralScr::HeroRevive() {}
// placeholder: items
void GeneralScr::FlashlightMig() {}
// placeholder: items
void GeneralScr::HeroDieCor() {}

}  // namespace karvoth
