// Gameplay events sent to the other players: item use, wardrobes, flying keys
// and kills. The host arbitrates what they ask for.
#include "core/GeneralScr.h"

namespace karvoth {

// placeholder: multiplayer
void GeneralScr::SendUseItem(GameObject*) {}
// placeholder: multiplayer
void GeneralScr::SendAskShkaf(GameObject*) {}
// placeholder: multiplayer
void GeneralScr::SendExitShkaf(GameObject*) {}
// placeholder: multiplayer
void GeneralScr::SendFlyKey(GameObject*, int32_t) {}
// placeholder: multiplayer
void GeneralScr::SendKillHero(int32_t, int32_t) {}

}  // namespace karvoth
