/*
 * Answers, from one reading of the directory, which other node holds a room, where a new room
 * should go and which remote rooms fit into a list; it also converts rooms to and from their
 * stored form and reads stored nodes. The view is filled by its constructor and its queries change
 * nothing in it. The pointers they return lead into its own vectors, so a caller has to keep the
 * view alive while using them. Decoding refuses a record as a whole at the first bad field and
 * says why.
 */
#include "relay/directory/FleetView.h"

#include <algorithm>
#include <charconv>

#include <nlohmann/json.hpp>


namespace karvoth::relay {

// The node of each room must be an index into nodes, since Holder uses it unchecked. If a name
// comes twice, emplace keeps the first.
FleetView::FleetView(std::vector<DirectoryNode> nodes, std::vector<RemoteRoom> rooms)
    : nodes_(std::move(nodes)), rooms_(std::move(rooms)) {
    for (std::size_t i = 0; i < rooms_.size(); ++i) byName_.emplace(rooms_[i].room.name, i);
}

const FleetView::RemoteRoom* FleetView::Find(const std::string& roomName) const {
    auto it = byName_.find(roomName);
    return it == byName_.end() ? nullptr : &rooms_[it->second];
}

const DirectoryNode* FleetView::Holder(const std::string& roomName) const {
    const RemoteRoom* room = Find(roomName);
    return room ? &nodes_[room->node] : nullptr;
}

// Loads are compared as if each node had this node's capacity. With 50 of 100 here and 60 of 200
// there, the other counts as 30, and the gap of 20 passes a slack of 4. At 94 of 200 it counts as
// 47, the gap is 3, and null keeps the room here.
const DirectoryNode* FleetView::PlaceNewRoom(std::int64_t selfLoad, std::int64_t selfCapacity,
                                             std::int64_t slack) const {
    if (selfCapacity <= 0) return nullptr;
    const DirectoryNode* best = nullptr;
    double bestEquivalent = static_cast<double>(selfLoad);
    for (const DirectoryNode& node : nodes_) {
        if (node.capacity <= 0 || node.load >= node.capacity) continue;
        // The other node's load as if it had this node's capacity.
        const double equivalent = static_cast<double>(node.load) * static_cast<double>(selfCapacity) /
                                  static_cast<double>(node.capacity);
        if (equivalent < bestEquivalent) {
            best = &node;
            bestEquivalent = equivalent;
        }
    }
    // A slack of 0 or less counts as 1, so a lead of a fraction of a player never moves a room.
    if (!best || static_cast<double>(selfLoad) - bestEquivalent < static_cast<double>(std::max<std::int64_t>(slack, 1))) {
        return nullptr;
    }
    return best;
}

// The first entry that does not fit ends both passes, even if a smaller one further on would have
// fitted.
void FleetView::AppendListed(std::vector<wire::RoomListEntry>& rooms, std::size_t& bytesLeft) const {
    for (const bool joinablePass : {true, false}) {
        for (const RemoteRoom& r : rooms_) {
            const DirectoryRoom& d = r.room;
            if (!d.isVisible || d.joinable() != joinablePass) continue;
            wire::RoomListEntry entry{d.isVisible, d.isOpen, d.appVersion, d.gameMode, d.name, d.maxPlayers, d.players};
            if (entry.EncodedSize() > bytesLeft) return;
            // Subtracted before the move below, which may empty the entry's strings and so change
            // its size.
            bytesLeft -= entry.EncodedSize();
            rooms.push_back(std::move(entry));
        }
    }
}

namespace records {
namespace {

bool Text(std::string_view s, bool allowEmpty) {
    if (s.size() > kMaxText || (!allowEmpty && s.empty())) return false;
    // The relay's wire carries ASCII only.
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Integer(std::string_view s, std::int64_t lo, std::int64_t hi, std::int64_t& out) {
    std::int64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size() || v < lo || v > hi) return false;
    out = v;
    return true;
}

}  // namespace

std::string EncodeRoom(const DirectoryRoom& room) {
    // Readable with redis-cli; the name is the hash field.
    nlohmann::json j = {{"version", room.appVersion}, {"mode", room.gameMode},  {"visible", room.isVisible},
                        {"open", room.isOpen},        {"players", room.players}, {"max", room.maxPlayers}};
    // Non-ASCII characters are written as escapes, and bytes that are not valid UTF-8 are replaced
    // instead of making dump throw.
    return j.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

std::optional<DirectoryRoom> DecodeRoom(std::string_view name, std::string_view value, std::string& why) {
    if (!Text(name, false)) {
        why = "room name empty, too long or not ASCII";
        return std::nullopt;
    }
    // With exceptions turned off, malformed JSON comes back as a discarded value, which the next
    // line catches.
    const nlohmann::json j = nlohmann::json::parse(value, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        why = "room value is not a JSON object";
        return std::nullopt;
    }
    auto str = [&](const char* key, std::string& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_string()) return false;
        out = it->get<std::string>();
        // Checked after parsing, because an escaped character is plain ASCII in the stored text
        // and turns into other bytes only here.
        return Text(out, true);
    };
    auto boolean = [&](const char* key, bool& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_boolean()) return false;
        out = it->get<bool>();
        return true;
    };
    auto count = [&](const char* key, std::int32_t lo, std::int32_t& out) {
        auto it = j.find(key);
        if (it == j.end() || !it->is_number_integer()) return false;
        const auto v = it->get<std::int64_t>();
        // The range is checked in 64 bits before narrowing: 4294967297 would otherwise become 1.
        if (v < lo || v > kMaxRoomPlayers) return false;
        out = static_cast<std::int32_t>(v);
        return true;
    };
    DirectoryRoom room;
    room.name = std::string(name);
    if (!str("version", room.appVersion) || !str("mode", room.gameMode) || !boolean("visible", room.isVisible) ||
        !boolean("open", room.isOpen) || !count("players", 0, room.players) || !count("max", 1, room.maxPlayers)) {
        why = "room value lacks a field or has one of the wrong type or range";
        return std::nullopt;
    }
    if (room.players > room.maxPlayers) {
        why = "room has more players than its maximum";
        return std::nullopt;
    }
    return room;
}

std::optional<DirectoryNode> DecodeNode(std::string_view name, const Fields& fields, std::string& why) {
    DirectoryNode node;
    node.name = std::string(name);
    bool haveAddress = false, haveLoad = false, haveCapacity = false;
    // Fields with other names are passed over, such as the rooms and epoch that
    // RedisDirectory::Write also stores. A missing rev is no error; the reader then fetches that
    // node's rooms on each read.
    for (const auto& [key, value] : fields) {
        if (key == "address") {
            auto hp = ParseHostPort(value);
            if (!hp) {
                why = "address is not HOST:PORT";
                return std::nullopt;
            }
            node.address = *hp;
            haveAddress = true;
        } else if (key == "load") {
            haveLoad = Integer(value, 0, kMaxLoad, node.load);
            if (!haveLoad) {
                why = "load out of range";
                return std::nullopt;
            }
        } else if (key == "capacity") {
            haveCapacity = Integer(value, 1, kMaxLoad, node.capacity);
            if (!haveCapacity) {
                why = "capacity out of range";
                return std::nullopt;
            }
        } else if (key == "rev") {
            if (value.size() > 64) {
                why = "rev too long";
                return std::nullopt;
            }
            node.rev = value;
        }
    }
    if (!haveAddress || !haveLoad || !haveCapacity) {
        why = "missing address, load or capacity";
        return std::nullopt;
    }
    return node;
}

}  // namespace records

}  // namespace karvoth::relay
