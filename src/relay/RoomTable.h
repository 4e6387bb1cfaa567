#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "net/wire/RelayMessages.h"
#include "relay/RelayRequest.h"

namespace karvoth::relay {

struct TableRoom;

// A player as the room table sees it: an id and the room it is in. The
// event loop's connection derives from it; tests use it bare.
struct RoomSeat {
    std::int32_t id = 0;
    TableRoom* room = nullptr;  // set by the table
};

struct TableRoom {
    std::uint16_t index = 0;
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
    bool isOpen = true;
    std::int32_t hostId = 0;         // the creator, then after a hand-over the smallest id left
    int owner = 0;                   // the event loop holding the room and its players' sockets
    std::vector<RoomSeat*> members;  // in order of entry

    bool joinable() const {
        return isOpen && static_cast<std::int64_t>(members.size()) < maxPlayers;
    }
};

// The rooms of one relay and every rule about them, with no sockets: who may
// create or join what (and why not), membership and target checks, the
// host rule, room lists and the room-entered answer. The event loop sends
// what these decisions say.
class RoomTable {
public:
    struct Limits {
        int maxRooms = 16384;
        int maxRoomPlayers = 64;
    };
    static constexpr std::size_t kMaxTextField = 255;  // room name, version, mode
    static constexpr int kRoomPlayersCap = 1000;       // so a member list fits one 10003

    explicit RoomTable(Limits limits) : limits_(limits) {}

    // A player id for a new connection: distinct, never reused while the
    // relay runs, never 65000 (the "every other player" target). Nothing
    // once the 32-bit range is used up.
    std::optional<std::int32_t> NewPlayerId();

    // Create or join: empty on success (the seat is in the room), otherwise
    // the reason for the refusal. The table is unchanged by a refusal.
    std::string Create(RoomSeat& seat, const CreateRoomRequest& q);
    std::string Join(RoomSeat& seat, const ConnectRoomRequest& q);
    // Takes the seat out of its room (if any); returns the players left in
    // it, who are to hear 10005. An emptied room is removed at once.
    std::vector<RoomSeat*> Leave(RoomSeat& seat);

    // The seat's room when `index` names it; otherwise null and `why` says
    // what was wrong (for the drop log).
    TableRoom* Own(const RoomSeat& seat, std::uint16_t index, const char* what, std::string& why) const;

    // Where a game message goes: `to` is the one target, or null with
    // `room` set for every other member. Null room: dropped, `why` says why.
    struct Route {
        TableRoom* room = nullptr;
        RoomSeat* to = nullptr;
    };
    Route RouteGame(const RoomSeat& from, const GameMessageRequest& q, std::string& why) const;

    // Room settings; a non-empty answer is the drop reason.
    std::string SetVisible(const RoomSeat& seat, const ChangeVisibleRequest& q);
    std::string SetMode(const RoomSeat& seat, const ChangeModeRequest& q);
    std::string SetOpen(const RoomSeat& seat, const ChangeOpenRequest& q);

    // 10008: listed rooms, joinable ones first, within one 20000-byte message.
    // Hidden rooms are private (their names are join codes) and never listed.
    wire::RoomListNotice List() const;
    // 10003 for a seat that has just entered: the host's id first.
    wire::RoomEnteredNotice Entered(const RoomSeat& seat) const;

    std::size_t rooms() const { return rooms_.size(); }
    // Changes whenever anything a room list shows changes, so a built list
    // can be sent again while it stays the same.
    std::uint64_t listVersion() const { return listVersion_; }
    std::int64_t players() const { return players_; }
    const TableRoom* Find(const std::string& name) const;
    void Clear();

private:
    void Add(RoomSeat& seat, TableRoom& room);

    Limits limits_;
    std::unordered_map<std::uint16_t, std::unique_ptr<TableRoom>> rooms_;
    std::unordered_map<std::string, std::uint16_t> byName_;
    std::uint32_t nextIndex_ = 0;
    std::int32_t nextId_ = 1;
    std::int64_t players_ = 0;
    std::uint64_t listVersion_ = 0;
};

// Client-supplied text for log lines: escaped and shortened.
std::string Printable(std::string_view text, std::size_t limit = 40);

}  // namespace karvoth::relay
