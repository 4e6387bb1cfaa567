/*
 * Plain data describing a room, with no behaviour beyond its two constructors.
 */
#pragma once
#include <cstdint>
#include <string>
#include <utility>

namespace karvoth {

// One relay room as the client knows it.
struct Room {
    std::string Name;
    std::string AppVersion;
    std::string GameMode;
    bool IsOpen = true;
    bool IsVisible = true;
    int32_t PlayersCount = 0;
    int32_t MaxPlayers = 0;
    uint16_t IndexServerArray = 0;

    Room() = default;
    // The strings are taken by value and moved into place. Fields not passed keep their defaults,
    // so a new room is open with a player count of 0.
    Room(std::string _RoomName, std::string _AppVer, std::string _GameMode, int _MaxPlayers,
         bool _IsVisible)
        : Name(std::move(_RoomName)),
          AppVersion(std::move(_AppVer)),
          GameMode(std::move(_GameMode)),
          IsVisible(_IsVisible),
          MaxPlayers(_MaxPlayers) {}
};

}  // namespace karvoth
