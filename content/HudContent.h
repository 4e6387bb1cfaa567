#pragma once
// The interface content: the in-game overlay, the main menu, the settings
// page and the small interface templates.
#include <functional>

namespace karvoth {

class Engine;
class GameObject;

// Registers "Canvas" (the in-game overlay), "MainMenuCanvas",
// "PlayerListRow" and the four templates the game manager creates from:
// "InvKeyCard", "InvSafeKey", "RoomListEntry", "SignMarker".
void RegisterHudTemplates(Engine& engine);

GameObject* BuildHudCanvas(Engine& engine);
GameObject* BuildMainMenuCanvas(Engine& engine);
// The settings page under `parent` (hidden); `onClose` runs for "Back".
GameObject* BuildSettingsPage(Engine& engine, GameObject* parent, std::function<void()> onClose);
// The voice page ("VoicePage"), over the settings page that opens it.
GameObject* BuildVoiceSettingsPage(Engine& engine, GameObject* parent);

// The components of the inventory slot and room-list templates, from the
// areas that own them.
void AttachInventorySlot(GameObject& slot);
void AttachRoomListEntry(GameObject& entry);

}  // namespace karvoth
