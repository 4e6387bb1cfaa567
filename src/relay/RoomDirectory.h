#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/wire/RelayMessages.h"
#include "relay/RelayRequest.h"

namespace karvoth::relay {

// A room as the rest of a fleet sees it: a copy, taken when it changed.
struct RoomSnapshot {
    std::uint16_t index = 0;
    std::string name, appVersion, gameMode;
    bool isVisible = true;
    bool isOpen = true;
    std::int32_t players = 0;
    std::int32_t maxPlayers = 0;
};

// Sends a client to another relay: the finished frame to write to it (the
// directory owns the message's layout), and a line for the log.
struct Redirect {
    std::vector<std::uint8_t> frame;
    std::string where;
};

// What the session asks of the world beyond this relay. A relay on its own
// uses LocalRoomDirectory, which knows nothing; a fleet plugs in one backed
// by a shared directory.
//
// Called on the event-loop threads, any number at once, never under the
// room table's lock: an implementation locks for itself and must not block
// (queue the work for a thread of its own).
class RoomDirectory {
public:
    virtual ~RoomDirectory() = default;

    // A room of this relay was made, changed what a room list shows of it
    // (players, mode, visibility, openness), or closed (its last player
    // left; a stopping relay says nothing, its directory drops its rooms).
    virtual void RoomOpened(const RoomSnapshot& room) = 0;
    virtual void RoomChanged(const RoomSnapshot& room) = 0;
    virtual void RoomClosed(const RoomSnapshot& room) = 0;

    // Rooms held elsewhere, for a room list (10008): appended after this
    // relay's own while the encoded list stays within `room` bytes, which
    // the call lowers by what it adds. Listed rooms only (visible ones).
    virtual void AppendRemoteRooms(std::vector<wire::RoomListEntry>& rooms, std::size_t& room) = 0;
    // Changes whenever what AppendRemoteRooms adds changes, so a built list
    // is sent again while neither side changed.
    virtual std::uint64_t remoteVersion() const = 0;

    // A join for a room this relay does not hold: where it is, if anywhere.
    virtual std::optional<Redirect> LocateRoom(const ConnectRoomRequest& q) = 0;
    // A create: where the new room should go instead of here, if anywhere
    // (another node has more room, or holds a room of that name). Only a
    // client that follows redirects can be sent on for room; any other
    // hears the redirect's refusal.
    virtual std::optional<Redirect> PlaceRoom(const CreateRoomRequest& q, bool followsRedirects) = 0;

    // A fleet's directory: the session asks each accepted client whether it
    // follows redirects (tag 10013), so that only those are sent elsewhere
    // to create a room.
    virtual bool asksFollowsRedirects() const { return false; }
};

// A relay without a fleet: nothing is published, nothing is elsewhere.
class LocalRoomDirectory final : public RoomDirectory {
public:
    void RoomOpened(const RoomSnapshot&) override {}
    void RoomChanged(const RoomSnapshot&) override {}
    void RoomClosed(const RoomSnapshot&) override {}
    void AppendRemoteRooms(std::vector<wire::RoomListEntry>&, std::size_t&) override {}
    std::uint64_t remoteVersion() const override { return 0; }
    std::optional<Redirect> LocateRoom(const ConnectRoomRequest&) override { return std::nullopt; }
    std::optional<Redirect> PlaceRoom(const CreateRoomRequest&, bool) override { return std::nullopt; }
};

}  // namespace karvoth::relay
