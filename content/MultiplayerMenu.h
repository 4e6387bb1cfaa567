#pragma once

namespace karvoth {

class Engine;
class GameObject;

// The relay address field, its status line and "Host on this computer", on
// the main menu's title page (RelayPanelScr drives them).
void AddRelayPanel(Engine& e, GameObject* page);

}  // namespace karvoth
