#pragma once
#include <cstdint>

namespace karvoth {

class GameObject;

// The voice control of one row of the HUD's player list: a button (the
// row's child named "Voice") that mutes or unmutes that player for this
// listener, and shows when the player is talking. The own row gets none.
void AttachVoiceControl(GameObject& row, int32_t playerId, bool own);

}  // namespace karvoth
