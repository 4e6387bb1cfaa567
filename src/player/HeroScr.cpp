#include "player/HeroScr.h"

namespace karvoth {

// placeholder: hero
bool HeroScr::IsHasKey(int32_t, int32_t) const { return false; }
// placeholder: hero
void HeroScr::Die(bool, int32_t, int32_t) {}
// placeholder: hero
void HeroScr::CreateRagdoll() {}

}  // namespace karvoth
