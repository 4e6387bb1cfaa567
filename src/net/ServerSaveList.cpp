/*
 * Keeps a bounded list of a player's saved state per room, oldest first, and converts it to and
 * from JSON. IsLoaded steers each record: LockServer clears it to protect the record until it is
 * restored, GetValues sets it again, and AddServer overwrites only records that have it set.
 * Lookups by name take the first match, so an older protected record is found before a newer one
 * of the same name.
 */
#include "net/ServerSaveList.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace karvoth {

namespace {
// Returns null when no record has the name. The pointer goes into the vector, so it must not be
// used after a record is added or erased.
ServerSave* FirstOf(std::vector<ServerSave>& list, const std::string& name) {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ServerSave& s) { return s.RoomName == name; });
    return it == list.end() ? nullptr : &*it;
}
}  // namespace

void ServerSaveList::AddServer(const std::string& RoomName, int32_t SceneIdx, int32_t Lives,
                               bool IsDie, int32_t _EnergyBatteries, int32_t _OxygenBalloons,
                               float _Energy, float _Oxygen) {
    ServerSave* s = FirstOf(SavedServers, RoomName);
    // Tells whether the name was known before this call, even when the record found is protected
    // and a new one is added.
    IsExists = s != nullptr;
    // A record waiting to be restored is never overwritten: saves made
    // meanwhile go to a new record of the same name.
    if (s && s->IsLoaded) {
        s->Lives = Lives;
        s->IsDie = IsDie;
        s->EnergyBatteries = _EnergyBatteries;
        s->OxygenBalloons = _OxygenBalloons;
        s->Energy = _Energy;
        s->Oxygen = _Oxygen;
        s->SceneIdx = SceneIdx;
        return;
    }
    // The final true is IsLoaded: a new record is open to overwriting until LockServer protects
    // it.
    SavedServers.emplace_back(RoomName, SceneIdx, Lives, IsDie, _EnergyBatteries, _OxygenBalloons,
                              _Energy, _Oxygen, true);
    // Records are added at the end, one per call, so removing the first drops the oldest and
    // restores the limit.
    if (SavedServers.size() > kMaxRecords) SavedServers.erase(SavedServers.begin());
}

void ServerSaveList::LockServer(const std::string& RoomName) {
    // A name without a record is ignored.
    if (ServerSave* s = FirstOf(SavedServers, RoomName)) s->IsLoaded = false;
}

bool ServerSaveList::GetValues(const std::string& RoomName, int32_t SceneIdx, int32_t& Lives,
                               bool& IsDie, int32_t& EnergyBatteries, int32_t& OxygenBalloons,
                               float& Energy, float& Oxygen) {
    ServerSave* s = FirstOf(SavedServers, RoomName);
    if (!s) return false;
    // Values are restored only for the scene they were saved in. A record from scene 3 asked for
    // in scene 5 returns false and leaves the caller's variables as they were.
    const bool restore = s->SceneIdx == SceneIdx;
    if (restore) {
        Lives = s->Lives;
        IsDie = s->IsDie;
        EnergyBatteries = s->EnergyBatteries;
        OxygenBalloons = s->OxygenBalloons;
        Energy = s->Energy;
        Oxygen = s->Oxygen;
    }
    // Set even when the scene differs, so the record stops being protected and the next AddServer
    // for this room overwrites it.
    s->IsLoaded = true;
    return restore;
}

std::string ServerSaveList::Save() const {
    // ordered_json keeps the keys in the declared order of the record.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const ServerSave& s : SavedServers) {
        nlohmann::ordered_json r;
        r["RoomName"] = s.RoomName;
        r["Lives"] = s.Lives;
        r["IsDie"] = s.IsDie;
        r["IsLoaded"] = s.IsLoaded;
        r["EnergyBatteries"] = s.EnergyBatteries;
        r["OxygenBalloons"] = s.OxygenBalloons;
        r["Energy"] = s.Energy;
        r["Oxygen"] = s.Oxygen;
        r["SceneIdx"] = s.SceneIdx;
        list.push_back(std::move(r));
    }
    nlohmann::ordered_json root;
    root["SavedServers"] = std::move(list);
    // Replacement of bad UTF-8 in a room name, never an exception.
    return root.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// All or nothing: the first bad record fails the whole load, with the reason in `why` unless that
// is null.
std::optional<ServerSaveList> ServerSaveList::Load(const std::string& json, std::string* why) {
    auto fail = [why](const std::string& w) -> std::optional<ServerSaveList> {
        if (why) *why = w;
        return std::nullopt;
    };
    // The false turns parse exceptions off; bad text gives a discarded value, tested next.
    nlohmann::json root = nlohmann::json::parse(json, nullptr, false);
    if (root.is_discarded()) return fail("not JSON");
    if (!root.is_object() || !root.contains("SavedServers") || !root["SavedServers"].is_array())
        return fail("no SavedServers list");
    auto asInt = [](const nlohmann::json& v, int32_t& out) {
        if (!v.is_number_integer()) return false;
        // Read as 64 bits first, so 3000000000 is refused rather than wrapped to a negative count.
        const auto n = v.get<int64_t>();
        if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
            return false;
        out = static_cast<int32_t>(n);
        return true;
    };
    auto asFloat = [](const nlohmann::json& v, float& out) {
        // Whole numbers are accepted too, so 50 is as good as 50.0.
        if (!v.is_number()) return false;
        const double d = v.get<double>();
        // Checked as a double before narrowing: 1e39 is a valid double but does not fit in a
        // float.
        if (!(d >= -std::numeric_limits<float>::max() && d <= std::numeric_limits<float>::max()))
            return false;
        out = static_cast<float>(d);
        return true;
    };
    ServerSaveList list;
    size_t i = 0;
    for (const nlohmann::json& r : root["SavedServers"]) {
        // Records are numbered from 0 in the messages.
        const std::string at = "record " + std::to_string(i++) + ": ";
        if (!r.is_object()) return fail(at + "not an object");
        ServerSave s;
        auto has = [&](const char* k) { return r.contains(k); };
        // All keys are checked before any is read, because operator[] on a const JSON object
        // requires the key to exist. Additional keys are ignored.
        for (const char* k : {"RoomName", "Lives", "IsDie", "IsLoaded", "EnergyBatteries",
                              "OxygenBalloons", "Energy", "Oxygen", "SceneIdx"})
            if (!has(k)) return fail(at + "no " + k);
        if (!r["RoomName"].is_string()) return fail(at + "RoomName is not text");
        s.RoomName = r["RoomName"].get<std::string>();
        if (!r["IsDie"].is_boolean() || !r["IsLoaded"].is_boolean())
            return fail(at + "IsDie or IsLoaded is not true or false");
        s.IsDie = r["IsDie"].get<bool>();
        s.IsLoaded = r["IsLoaded"].get<bool>();
        if (!asInt(r["Lives"], s.Lives) || !asInt(r["EnergyBatteries"], s.EnergyBatteries) ||
            !asInt(r["OxygenBalloons"], s.OxygenBalloons) || !asInt(r["SceneIdx"], s.SceneIdx))
            return fail(at + "a count is not a whole number");
        if (!asFloat(r["Energy"], s.Energy) || !asFloat(r["Oxygen"], s.Oxygen))
            return fail(at + "Energy or Oxygen is not a number");
        list.SavedServers.push_back(std::move(s));
    }
    // A longer list (edited by hand) keeps its newest records.
    while (list.SavedServers.size() > kMaxRecords) list.SavedServers.erase(list.SavedServers.begin());
    return list;
}

}  // namespace karvoth
