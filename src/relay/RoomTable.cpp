/*
 * Decides who may create, enter, leave and change relay rooms and where a game message goes,
 * without touching a socket. rooms_ owns each room by index and byName_ maps its name to that
 * index, so the two must change together. Members are raw pointers to seats the caller owns, and a
 * seat points back at its room, so Leave has to run before a seated player's object is destroyed.
 * Refusals come back as a reason text, decided before anything is written. Whatever alters a room
 * list's content raises listVersion_.
 */
#include "relay/RoomTable.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "net/wire/Frame.h"
#include "net/wire/RelayTags.h"

namespace karvoth::relay {

// Bytes outside printable ASCII, and the quote and backslash, come out as \xNN, so client text can
// neither end the quotes around it nor start a new log line. The limit counts input bytes, not
// output: 50 newlines at limit 40 give 160 characters and then the dots.
std::string Printable(std::string_view text, std::size_t limit) {
    std::string out;
    for (std::size_t i = 0; i < text.size() && i < limit; ++i) {
        // Where char is signed, a byte such as 0xE9 would otherwise reach %02X as a negative int
        // and print as FFFFFFE9.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
            out.push_back(static_cast<char>(c));
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        }
    }
    if (text.size() > limit) out += "...";
    return out;
}

// Ids count up from 1. The limit is tested before the increment because stepping past the largest
// int32 is undefined, so that last value is never handed out. The reserved target is stepped over
// in advance: handing out 64999 leaves nextId_ at 65001.
std::optional<std::int32_t> RoomTable::NewPlayerId() {
    if (nextId_ == std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    const std::int32_t id = nextId_++;
    if (nextId_ == RelayTag::AllOthers) ++nextId_;
    return id;
}

std::string RoomTable::Create(RoomSeat& seat, const CreateRoomRequest& q) {
    const std::string& name = q.name;
    if (seat.room) return "create while already in room \"" + Printable(seat.room->name) + "\"";
    if (name.empty()) return "create with an empty room name";
    if (name.size() > kMaxTextField || q.appVersion.size() > kMaxTextField ||
        q.gameMode.size() > kMaxTextField) {
        return "create with a name, version or mode longer than 255 bytes";
    }
    // The configured limit can only lower the hard cap: 64 stays 64, while 5000 becomes 1000.
    const int capacityLimit = std::min(limits_.maxRoomPlayers, kRoomPlayersCap);
    if (q.maxPlayers < 1 || q.maxPlayers > capacityLimit) {
        return "create with MaxPlayers " + std::to_string(q.maxPlayers) + " outside 1.." +
               std::to_string(capacityLimit);
    }
    if (byName_.count(name)) return "room \"" + Printable(name) + "\" exists";
    const auto count = static_cast<std::int64_t>(rooms_.size());
    // The 65536 bound holds whatever the configuration says: with every 16-bit index taken, the
    // search below would never end.
    if (count >= limits_.maxRooms || count >= 65536) {
        return "room limit (" + std::to_string(limits_.maxRooms) + ") reached";
    }
    // Indexes go round so a just-freed index is not handed out again at once.
    std::uint32_t index = nextIndex_ & 0xFFFF;
    while (rooms_.count(static_cast<std::uint16_t>(index))) index = (index + 1) & 0xFFFF;
    // The mask wraps the counter, so after index 65535 the next search starts at 0.
    nextIndex_ = (index + 1) & 0xFFFF;

    auto room = std::make_unique<TableRoom>();
    room->index = static_cast<std::uint16_t>(index);
    room->name = name;
    room->appVersion = q.appVersion;
    room->gameMode = q.gameMode;
    room->maxPlayers = q.maxPlayers;
    room->isVisible = q.isVisible;
    room->hostId = seat.id;
    // Taken before the move empties the pointer. The room itself stays at its heap address when
    // rooms_ rehashes, which keeps the seats' room pointers valid.
    TableRoom& raw = *room;
    rooms_.emplace(raw.index, std::move(room));
    byName_.emplace(name, raw.index);
    Add(seat, raw);
    return {};
}

// Visibility is not checked, so a hidden room can be entered by anyone who gives its exact name.
// The first failing test names the reason: a room both closed and full is reported as closed.
std::string RoomTable::Join(RoomSeat& seat, const ConnectRoomRequest& q) {
    const std::string& name = q.name;
    if (seat.room) return "join while already in room \"" + Printable(seat.room->name) + "\"";
    auto it = byName_.find(name);
    if (it == byName_.end()) return "no room \"" + Printable(name) + "\"";
    TableRoom& room = *rooms_.at(it->second);
    if (!room.isOpen) return "room \"" + Printable(name) + "\" is closed";
    if (static_cast<std::int64_t>(room.members.size()) >= room.maxPlayers) {
        return "room \"" + Printable(name) + "\" is full";
    }
    if (q.appVersion != room.appVersion) {
        return "version \"" + Printable(q.appVersion) + "\" differs from room's \"" + Printable(room.appVersion) +
               "\"";
    }
    Add(seat, room);
    return {};
}

// Links seat and room in both directions and checks nothing: the caller must already know that the
// seat is in no room and that this one has space. Appending at the end is what keeps members in
// order of entry.
void RoomTable::Add(RoomSeat& seat, TableRoom& room) {
    room.members.push_back(&seat);
    seat.room = &room;
    ++players_;
    ++listVersion_;
}

std::vector<RoomSeat*> RoomTable::Leave(RoomSeat& seat) {
    TableRoom* room = seat.room;
    if (!room) return {};
    seat.room = nullptr;
    auto& members = room->members;
    members.erase(std::remove(members.begin(), members.end(), &seat), members.end());
    --players_;
    ++listVersion_;
    // With host 7 gone and 12 and 9 left in that order of entry, 9 becomes host. When a player
    // other than the host leaves, the host stays.
    if (room->hostId == seat.id && !members.empty()) {
        // The game's hand-over rule: the smallest id left becomes host.
        room->hostId = (*std::min_element(members.begin(), members.end(),
                                          [](const RoomSeat* a, const RoomSeat* b) { return a->id < b->id; }))
                           ->id;
    }
    // A copy, because the member list is destroyed with an emptied room below.
    std::vector<RoomSeat*> left = members;
    if (members.empty()) {
        // An empty room goes at once; its name is free again.
        byName_.erase(room->name);
        // This destroys the room, so it must follow the last use of its name.
        rooms_.erase(room->index);
    }
    return left;
}

// On success `why` is left untouched, so callers that start with an empty string can return it as
// their own answer.
TableRoom* RoomTable::Own(const RoomSeat& seat, std::uint16_t index, const char* what, std::string& why) const {
    if (!seat.room) {
        why = std::string(what) + " for room " + std::to_string(index) + " while in no room";
        return nullptr;
    }
    if (seat.room->index != index) {
        why = std::string(what) + " for room " + std::to_string(index) + ", not its own room " +
              std::to_string(seat.room->index);
        return nullptr;
    }
    return seat.room;
}

RoomTable::Route RoomTable::RouteGame(const RoomSeat& from, const GameMessageRequest& q, std::string& why) const {
    TableRoom* room = Own(from, q.room, "game message", why);
    if (!room) return {};
    if (q.caseNumber == RelayTag::HostAnnouncementCase && from.id != room->hostId) {
        // Only the player the game's rule makes host may say so; anyone else
        // would take the host role from the others' point of view.
        why = "host announcement from a player who is not the room's host " + std::to_string(room->hostId);
        return {};
    }
    // The sender is still among the room's members here; leaving it out is up to whoever sends the
    // message.
    if (q.target == RelayTag::AllOthers) return {room, nullptr};
    // Only the sender's own room is searched, so an id that exists in another room counts as
    // unknown.
    for (RoomSeat* m : room->members) {
        if (m->id == q.target) return {room, m};
    }
    why = "game message to player " + std::to_string(q.target) + ", not in its room";
    return {};
}

std::string RoomTable::SetVisible(const RoomSeat& seat, const ChangeVisibleRequest& q) {
    std::string why;
    if (TableRoom* room = Own(seat, q.room, "visibility change", why)) {
        room->isVisible = q.isVisible;
        ++listVersion_;
    }
    return why;
}

std::string RoomTable::SetMode(const RoomSeat& seat, const ChangeModeRequest& q) {
    std::string why;
    TableRoom* room = Own(seat, q.room, "game mode change", why);
    if (!room) return why;
    // The same bound as in Create, so a room's mode never outgrows it later.
    if (q.gameMode.size() > kMaxTextField) return "game mode longer than 255 bytes";
    room->gameMode = q.gameMode;
    ++listVersion_;
    return {};
}

std::string RoomTable::SetOpen(const RoomSeat& seat, const ChangeOpenRequest& q) {
    std::string why;
    if (TableRoom* room = Own(seat, q.room, "openness change", why)) {
        room->isOpen = q.isOpen;
        ++listVersion_;
    }
    return why;
}

// Two passes over the rooms put the joinable ones ahead; within a pass the order is the hash
// map's, so it is unspecified.
wire::RoomListNotice RoomTable::List() const {
    wire::RoomListNotice list;
    std::size_t size = 6 + 4;
    auto consider = [&](bool joinablePass) {
        for (const auto& [index, rp] : rooms_) {
            const TableRoom& room = *rp;
            if (!room.isVisible || room.joinable() != joinablePass) continue;
            wire::RoomListEntry entry{room.isVisible, room.isOpen, room.appVersion, room.gameMode, room.name,
                                      room.maxPlayers, static_cast<std::int32_t>(room.members.size())};
            // The first entry that would overflow the frame ends the list, even if a shorter one
            // might still fit. The false also cancels the second pass, so rooms that cannot be
            // joined never take space from joinable ones.
            if (size + entry.EncodedSize() > static_cast<std::size_t>(wire::kMaxFrameLength)) return false;
            // Measured before the move on the next line empties the entry's strings.
            size += entry.EncodedSize();
            list.rooms.push_back(std::move(entry));
        }
        return true;
    };
    if (consider(true)) consider(false);
    return list;
}

// The seat must be in a room, as its pointer is followed unchecked. With members 4, 9, 12 and host
// 9, the players go out as 9, 4, 12.
wire::RoomEnteredNotice RoomTable::Entered(const RoomSeat& seat) const {
    const TableRoom& room = *seat.room;
    wire::RoomEnteredNotice notice;
    notice.name = room.name;
    notice.appVersion = room.appVersion;
    notice.gameMode = room.gameMode;
    notice.maxPlayers = room.maxPlayers;
    notice.isVisible = room.isVisible;
    notice.room = room.index;
    notice.ownId = seat.id;
    // The host first, then the others in order of entry: a newcomer learns
    // who may announce itself host (case 9999).
    notice.players.reserve(room.members.size());
    notice.players.push_back(room.hostId);
    for (const RoomSeat* m : room.members) {
        if (m->id != room.hostId) notice.players.push_back(m->id);
    }
    return notice;
}

// The pointer stays good until the room empties or the table is cleared, so it is not for keeping.
const TableRoom* RoomTable::Find(const std::string& name) const {
    auto it = byName_.find(name);
    return it == byName_.end() ? nullptr : rooms_.at(it->second).get();
}

// nextId_ and nextIndex_ carry on, so player ids stay distinct across a clear. The version rises
// so that a list built earlier no longer counts as current.
void RoomTable::Clear() {
    rooms_.clear();
    byName_.clear();
    players_ = 0;
    ++listVersion_;
}

}  // namespace karvoth::relay
