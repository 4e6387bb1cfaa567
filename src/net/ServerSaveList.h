#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace karvoth {

// One room's saved progress of this player: what comes back when the player
// enters a match of the same name again and loads the same level.
struct ServerSave {
    std::string RoomName;
    int32_t Lives = 0;
    bool IsDie = false;
    bool IsLoaded = true;  // false while waiting to be restored after a rejoin
    int32_t EnergyBatteries = 0;
    int32_t OxygenBalloons = 0;
    float Energy = 0.0f;
    float Oxygen = 0.0f;
    int32_t SceneIdx = 0;

    ServerSave() = default;
    ServerSave(std::string _RoomName, int32_t _SceneIdx, int32_t _Lives, bool _IsDie,
               int32_t _EnergyBatteries, int32_t _OxygenBalloons, float _Energy, float _Oxygen,
               bool _IsLoaded)
        : RoomName(std::move(_RoomName)), Lives(_Lives), IsDie(_IsDie), IsLoaded(_IsLoaded),
          EnergyBatteries(_EnergyBatteries), OxygenBalloons(_OxygenBalloons), Energy(_Energy),
          Oxygen(_Oxygen), SceneIdx(_SceneIdx) {}
    bool operator==(const ServerSave&) const = default;
};

// The saved progress per room, oldest first, at most kMaxRecords. Several
// records may share a name; every operation acts on the first of a name.
// Stored as JSON in the setting "ServerListStr".
class ServerSaveList {
public:
    static constexpr size_t kMaxRecords = 10;

    std::vector<ServerSave> SavedServers;
    bool IsExists = false;

    void AddServer(const std::string& RoomName, int32_t SceneIdx, int32_t Lives, bool IsDie,
                   int32_t _EnergyBatteries, int32_t _OxygenBalloons, float _Energy,
                   float _Oxygen);
    void LockServer(const std::string& RoomName);
    // Restores the values saved for RoomName on SceneIdx into the caller's
    // variables; true when they were restored. The record is marked loaded
    // whether or not its level matched.
    bool GetValues(const std::string& RoomName, int32_t SceneIdx, int32_t& Lives, bool& IsDie,
                   int32_t& EnergyBatteries, int32_t& OxygenBalloons, float& Energy,
                   float& Oxygen);
    // The stored form: {"SavedServers":[{...},...]} on one line.
    std::string Save() const;
    // Builds a list from its stored form. Text that is not that form (not
    // JSON, another shape, wrong types) gives nothing: the caller keeps the
    // text aside and starts empty. `why` says what was wrong.
    static std::optional<ServerSaveList> Load(const std::string& json, std::string* why = nullptr);
};

}  // namespace karvoth
