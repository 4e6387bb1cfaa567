/*
 * Maps a sound's index to its name and to the distance at which it keeps full volume when played
 * at a point. Both lookups accept any index and fall back to a default instead of failing.
 */
#include "core/SoundTable.h"

#include <array>

namespace karvoth {

std::string_view SoundName(int32_t index) {
    // A name's position is its sound index, so the order must follow the Snd constants. More names
    // than Snd::Count would not compile, while fewer would leave empty names at the end.
    static constexpr std::array<std::string_view, Snd::Count> kNames = {
        "PickUp",        "DoorUse",      "DrawerOpen",    "DrawerClose",   "Footstep1",
        "Footstep2",     "Footstep3",    "Footstep4",     "Footstep5",     "SafeOpen",
        "KeyUnlock",     "FlashlightOn", "FlashlightOff", "Death",         "Revival",
        "LevelMusic",    "Locked",       "OxygenAlarm",   "OxygenBalloon", "BatteryUsed",
        "MonsterStep1",  "MonsterStep2", "MonsterStep3",  "MonsterStep4",  "MonsterStep5",
        "MonsterBreath", "MonsterAlarm", "MonsterScream", "NoteRead",      "NoteClosed",
        "FakeLampBurst", "LampFlicker1", "LampFlicker2",  "LampFlicker3",  "WardrobeDoor",
        "MenuMusic",     "Unused36",     "SignPlaced",    "LevelComplete", "LowBattery"};
    if (index < 0 || index >= Snd::Count) return "";
    return kNames[static_cast<size_t>(index)];
}

float SoundReach(int32_t index) {
    if (index >= Snd::MonsterStepFirst && index <= Snd::MonsterStepLast) return 5.0f;
    if (index == Snd::MonsterBreath) return 6.0f;
    return 1.0f;
}

}  // namespace karvoth
