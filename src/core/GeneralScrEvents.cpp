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

// Case 15, sent at its full capacity of 8 bytes (the level index, then zeros).
void GeneralScr::SendAskNextLevel(int32_t LevelIdx) {
    if (!IsMultiplayer) return;
    BufferWrite.StartPackage(8);
    BufferWrite.AddBytes(LevelIdx);
    SendMessageToAll(15, BufferWrite.Array);
}

}  // namespace karvoth
