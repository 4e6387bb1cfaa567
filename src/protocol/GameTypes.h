#pragma once
// Game vocabulary shared by every layer that names things on the wire: the
// item types, the inventory entry and the sound numbers. Plain constants, no behaviour, so the
// protocol, the core and the world items all read the same numbers.
#include <cstdint>

namespace karvoth {

// Item types by number, as the scenes and the game messages use them.
namespace ItemType {
inline constexpr int32_t KeyCard = 1;
inline constexpr int32_t SafeKey = 2;
inline constexpr int32_t Battery = 3;
inline constexpr int32_t OxygenBalloon = 4;
inline constexpr int32_t Door = 10;
inline constexpr int32_t DoorUnchecked = 11;  // a door the key check leaves alone
inline constexpr int32_t Safe = 13;
inline constexpr int32_t Drawer = 22;
inline constexpr int32_t Wardrobe = 23;
inline constexpr int32_t Note = 24;
}  // namespace ItemType

// One entry of the shared inventory: a key card (1) or a safe key (2) and its number.
struct Item {
    int32_t ItemIdx = 0;
    int32_t ItemKey = 0;

    Item() = default;
    Item(int32_t itemIdx, int32_t itemKey) : ItemIdx(itemIdx), ItemKey(itemKey) {}
    bool operator==(const Item&) const = default;
};

// Indexes into the game manager's sound table; each has one fixed use.
namespace Snd {
inline constexpr int32_t PickUp = 0;
inline constexpr int32_t DoorUse = 1;
inline constexpr int32_t DrawerOpen = 2;
inline constexpr int32_t DrawerClose = 3;
inline constexpr int32_t FootstepFirst = 4;  // 4..8, one at random
inline constexpr int32_t FootstepLast = 8;
inline constexpr int32_t SafeOpen = 9;
inline constexpr int32_t KeyUnlock = 10;
inline constexpr int32_t FlashlightOn = 11;
inline constexpr int32_t FlashlightOff = 12;
inline constexpr int32_t Death = 13;
inline constexpr int32_t Revival = 14;
inline constexpr int32_t LevelMusic = 15;
inline constexpr int32_t Locked = 16;
inline constexpr int32_t OxygenAlarm = 17;
inline constexpr int32_t OxygenBalloonUsed = 18;
inline constexpr int32_t BatteryUsed = 19;
inline constexpr int32_t MonsterStepFirst = 20;  // 20..24, one at random
inline constexpr int32_t MonsterStepLast = 24;
inline constexpr int32_t MonsterBreath = 25;
inline constexpr int32_t MonsterAlarm = 26;
inline constexpr int32_t MonsterScream = 27;
inline constexpr int32_t NoteRead = 28;
inline constexpr int32_t NoteClosed = 29;
inline constexpr int32_t FakeLampBurst = 30;
inline constexpr int32_t LampFlickerFirst = 31;  // 31..33, one at random
inline constexpr int32_t LampFlickerLast = 33;
inline constexpr int32_t WardrobeDoor = 34;
inline constexpr int32_t MenuMusic = 35;
inline constexpr int32_t Unused36 = 36;
inline constexpr int32_t SignPlaced = 37;
inline constexpr int32_t LevelComplete = 38;  // the exit reached: the level-complete moment
inline constexpr int32_t LowBattery = 39;     // the flashlight's last tenth, no spare battery
inline constexpr int32_t Count = 40;
}  // namespace Snd

}  // namespace karvoth
