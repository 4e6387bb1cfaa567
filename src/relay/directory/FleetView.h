#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "net/wire/RelayMessages.h"
#include "relay/directory/DirectoryConfig.h"

namespace karvoth::relay {

// A room as the directory lists it. The room's name is also the code
// players type to join it when it is hidden.
struct DirectoryRoom {
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    std::int32_t players = 0;
    bool isVisible = true;
    bool isOpen = true;

    bool joinable() const { return isOpen && players < maxPlayers; }
    bool operator==(const DirectoryRoom&) const = default;
};

// Another relay of the fleet, as it last registered.
struct DirectoryNode {
    std::string name;
    HostPort address;        // where its clients connect
    std::int64_t load = 0;   // players in its rooms
    std::int64_t capacity = 0;
    std::string rev;         // changes whenever its room list does
};

// The other nodes and their rooms, as one read of the directory found
// them. Immutable once built: the event loops share it.
class FleetView {
public:
    struct RemoteRoom {
        DirectoryRoom room;
        std::size_t node = 0;  // index into nodes()
    };

    FleetView() = default;
    FleetView(std::vector<DirectoryNode> nodes, std::vector<RemoteRoom> rooms);

    const std::vector<DirectoryNode>& nodes() const { return nodes_; }
    const std::vector<RemoteRoom>& rooms() const { return rooms_; }
    // The node holding the named room, or null.
    const DirectoryNode* Holder(const std::string& roomName) const;
    const RemoteRoom* Find(const std::string& roomName) const;

    // Where a new room should go: the node with the smallest share of its
    // capacity in use, or null when it is this one. Another node is chosen
    // only when it holds at least `slack` players fewer than this node,
    // scaled to this node's capacity.
    const DirectoryNode* PlaceNewRoom(std::int64_t selfLoad, std::int64_t selfCapacity, std::int64_t slack) const;

    // Appends the other nodes' listed rooms (visible ones, joinable ones
    // first) to a room list while they fit in `bytesLeft`, which it lowers
    // by what it adds.
    void AppendListed(std::vector<wire::RoomListEntry>& rooms, std::size_t& bytesLeft) const;

private:
    std::vector<DirectoryNode> nodes_;
    std::vector<RemoteRoom> rooms_;
    std::unordered_map<std::string, std::size_t> byName_;
};

// How rooms and nodes are stored, and the checks on what is read back: the
// directory is shared by every node, so what it holds is outside input.
namespace records {

inline constexpr std::size_t kMaxText = 255;          // room name, version, mode
inline constexpr std::int32_t kMaxRoomPlayers = 1000;
inline constexpr std::int64_t kMaxLoad = 100'000'000;

// A room's hash value (its name is the hash field).
std::string EncodeRoom(const DirectoryRoom& room);
// Nothing, and `why` set, when the stored value is not a room.
std::optional<DirectoryRoom> DecodeRoom(std::string_view name, std::string_view value, std::string& why);

// A node's hash fields, as HGETALL returns them.
using Fields = std::vector<std::pair<std::string, std::string>>;
std::optional<DirectoryNode> DecodeNode(std::string_view name, const Fields& fields, std::string& why);

}  // namespace records

}  // namespace karvoth::relay
