#include "relay/RelaySession.h"

#include <exception>

#include "net/wire/Frame.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"

namespace karvoth::relay {

RelaySession::RelaySession(RelayShared& shared, LoopCounters& counters, Outbox& out,
                           LoopPlacement& loops, int loop)
    : shared_(shared),
      cfg_(shared.cfg),
      table_(shared.table),
      n_(counters),
      out_(out),
      loops_(loops),
      loop_(loop) {}

void RelaySession::Greet(SessionClient& c) {
    SendSimple(c, RelayTag::Identify);
}

std::span<const std::uint8_t> RelaySession::PingFrame() {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, RelayTag::Ping);
    b.Finish();
    return scratch_;
}

void RelaySession::OnMessage(SessionClient& c, std::span<const std::uint8_t> message) {
    Request request;
    try {
        request = ParseRequest(message);
    } catch (const WireError& e) {
        out_.Close(c, std::string("malformed message: ") + e.what(), CloseCause::BadInput);
        return;
    }
    n_.in.Add();
    if (c.state == SessionClient::State::AwaitingId) {
        if (auto* id = std::get_if<IdentifyRequest>(&request)) {
            if (id->gameId == cfg_.gameId) {
                c.state = SessionClient::State::Identified;
                SendSimple(c, RelayTag::Accepted);
                if (shared_.directory->asksFollowsRedirects()) SendSimple(c, RelayTag::FollowsRedirects);
            } else {
                Refuse(c, "wrong game id \"" + Printable(id->gameId) + "\"");
                c.closing = true;
                c.closingSince = Clock::now();  // grace period for the refusal to leave
            }
        } else if (!std::holds_alternative<PingAnswer>(request)) {
            LogDrop(c, "request before identification");
        }
        return;
    }
    try {
        HandleIdentified(c, request);
    } catch (const std::exception& e) {
        // A fault of ours must not take the other players down: drop only
        // the connection whose request hit it.
        Log(LogLevel::Error,
            "request from player " + std::to_string(c.id) + " failed: " + e.what());
        out_.Close(c, "internal error", CloseCause::BadInput);
    }
}

void RelaySession::HandleIdentified(SessionClient& c, const Request& request) {
    if (auto* q = std::get_if<CreateRoomRequest>(&request)) return CreateRoom(c, *q);
    if (auto* q = std::get_if<ConnectRoomRequest>(&request)) return ConnectRoom(c, *q);
    if (auto* q = std::get_if<GameMessageRequest>(&request)) return Forward(c, *q);
    std::string why;
    TableRoom* changed = nullptr;
    if (auto* leave = std::get_if<LeaveRoomRequest>(&request)) {
        // Own() reads only this client's room, which this loop owns.
        if (table_.Own(c, leave->room, "leave", why)) Leave(c);
    } else if (std::holds_alternative<RoomListRequest>(request)) {
        SendRoomList(c);
    } else if (auto* visible = std::get_if<ChangeVisibleRequest>(&request)) {
        std::lock_guard lock(shared_.mutex);
        why = table_.SetVisible(c, *visible);
        changed = c.room;
    } else if (auto* mode = std::get_if<ChangeModeRequest>(&request)) {
        std::lock_guard lock(shared_.mutex);
        why = table_.SetMode(c, *mode);
        changed = c.room;
    } else if (auto* open = std::get_if<ChangeOpenRequest>(&request)) {
        std::lock_guard lock(shared_.mutex);
        why = table_.SetOpen(c, *open);
        changed = c.room;
    }
    if (!why.empty()) return LogDrop(c, why);
    // The room belongs to this loop: reading it here needs no lock.
    if (changed) shared_.directory->RoomChanged(Snapshot(*changed));
    if (std::holds_alternative<PingAnswer>(request)) return;  // lastHeard is already set
    if (std::holds_alternative<FollowsRedirectsAnswer>(request)) {
        c.followsRedirects = true;
        return;
    }
    if (std::holds_alternative<IdentifyRequest>(request))
        return LogDrop(c, "second identification");
    if (auto* q = std::get_if<UnknownRequest>(&request)) {
        return LogDrop(c, "unknown tag " + std::to_string(q->tag));
    }
}

void RelaySession::Arrived(SessionClient& c, Carried what) {
    if (auto* create = std::get_if<CreateRoomRequest>(&what)) {
        loops_.AddLoad(loop_, -1);  // counted as moving in; the create counts it again
        CreateRoom(c, *create);
    } else if (auto* join = std::get_if<ConnectRoomRequest>(&what)) {
        loops_.AddLoad(loop_, -1);
        ConnectRoom(c, *join);
    }
}

// A room is made on the least-loaded loop; a creator on another loop moves
// there first and the create is carried out on arrival.
void RelaySession::CreateRoom(SessionClient& c, const CreateRoomRequest& q) {
    if (RoomRequestBlocked(c)) return;
    if (!c.room && c.moves < kMaxMoves) {
        bool taken = false;
        {
            std::lock_guard lock(shared_.mutex);
            taken = table_.Find(q.name) != nullptr;
        }
        // A name already taken is refused here, without a move.
        if (!taken && c.moves == 0) {
            if (auto r = shared_.directory->PlaceRoom(q, c.followsRedirects)) return Redirected(c, *r, "create");
        }
        const int target = loops_.LeastLoaded(loop_);
        if (!taken && target != loop_) {
            ++c.moves;
            loops_.AddLoad(target, 1);  // counted at once, so a burst of creates spreads out
            return out_.Move(c, target, q);
        }
    }
    std::string why;
    {
        std::lock_guard lock(shared_.mutex);
        why = table_.Create(c, q);
        if (why.empty()) c.room->owner = loop_;
    }
    if (!why.empty()) return RefuseRoomRequest(c, why);
    Log(LogLevel::Debug, "player " + std::to_string(c.id) + " created room " +
                             std::to_string(c.room->index) + " \"" + Printable(q.name) +
                             "\" on loop " + std::to_string(loop_));
    Entered(c, false);
    shared_.directory->RoomOpened(Snapshot(*c.room));
}

// A joiner moves to the loop that owns the room; the join is carried out
// (and checked again) on arrival. A room this relay does not hold may be
// held by another one (the directory says where).
void RelaySession::ConnectRoom(SessionClient& c, const ConnectRoomRequest& q, bool askDirectory) {
    if (askDirectory && RoomRequestBlocked(c)) return;
    std::string why;
    int owner = loop_;
    bool elsewhere = false;
    {
        std::lock_guard lock(shared_.mutex);
        const TableRoom* room = c.room ? nullptr : table_.Find(q.name);
        if (!room && !c.room && askDirectory && c.moves == 0) {
            elsewhere = true;
        } else {
            if (room) owner = room->owner;
            if (owner != loop_ && c.moves >= kMaxMoves) {
                why = "room \"" + Printable(q.name) + "\" moved too often; try again";
            } else if (owner == loop_) {
                why = table_.Join(c, q);
            }
        }
    }
    if (elsewhere) {
        // Asked outside the lock; then looked up again, as the room may
        // have been made here meanwhile.
        if (auto r = shared_.directory->LocateRoom(q)) return Redirected(c, *r, "join");
        return ConnectRoom(c, q, false);
    }
    if (owner != loop_ && why.empty()) {
        ++c.moves;
        loops_.AddLoad(owner, 1);
        return out_.Move(c, owner, q);
    }
    if (!why.empty()) return RefuseRoomRequest(c, why);
    Entered(c, true);
    shared_.directory->RoomChanged(Snapshot(*c.room));
}

// A room held by another relay: the client hears where, then the refusal a
// client that does not know the redirect acts on.
void RelaySession::Redirected(SessionClient& c, const Redirect& r, const std::string& what) {
    Log(LogLevel::Debug, "player " + std::to_string(c.id) + ": " + what + " sent to " + r.where);
    out_.Send(c, r.frame);
    n_.refused.Add();
    SendSimple(c, RelayTag::Refused);
}

void RelaySession::Entered(SessionClient& c, bool announce) {
    loops_.AddLoad(loop_, 1);
    n_.players.Add();
    wire::RoomEnteredNotice notice;
    {
        std::lock_guard lock(shared_.mutex);
        notice = table_.Entered(c);
    }
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::RoomEnteredNotice::kTag);
    wire::WriteFields(b, notice);
    b.Finish();
    out_.Send(c, scratch_);
    if (!announce) return;
    for (RoomSeat* m : c.room->members) {
        if (m != &c)
            SendPlayerEvent(static_cast<SessionClient&>(*m), RelayTag::PlayerEntered, c.id);
    }
}

// The forwarding path: no lock. The sender's room and its members belong to
// this loop.
void RelaySession::Forward(SessionClient& c, const GameMessageRequest& q) {
    std::string why;
    const RoomTable::Route route = table_.RouteGame(c, q, why);
    if (!route.room) return LogDrop(c, why);
    // Built once, copied into each recipient's queue. The answer is two
    // bytes shorter than the request, so it always fits.
    scratch_.clear();
    wire::FrameBuilder b(scratch_, wire::GameMessageNotice::kTag);
    wire::WriteFields(b, wire::GameMessageNotice{q.caseNumber, q.payload, c.id});
    b.Finish();
    if (route.to) {
        out_.Send(static_cast<SessionClient&>(*route.to), scratch_);
        return;
    }
    for (RoomSeat* m : route.room->members) {
        if (m != &c) out_.Send(static_cast<SessionClient&>(*m), scratch_);
    }
}

// A list is built once per change of the rooms and sent again until the
// next change, so clients asking over and over cost a copy each.
void RelaySession::SendRoomList(SessionClient& c) {
    const std::uint64_t remote = shared_.directory->remoteVersion();
    {
        std::lock_guard lock(shared_.mutex);
        const std::uint64_t version = table_.listVersion();
        if (!haveList_ || version != listVersion_ || remote != remoteVersion_) {
            wire::RoomListNotice list = table_.List();
            std::size_t used = 6 + 4;  // header and count
            for (const auto& entry : list.rooms) used += entry.EncodedSize();
            std::size_t room = wire::kMaxFrameLength - used;
            shared_.directory->AppendRemoteRooms(list.rooms, room);
            listFrame_.clear();
            wire::FrameBuilder b(listFrame_, wire::RoomListNotice::kTag);
            wire::WriteFields(b, list);
            b.Finish();
            listVersion_ = version;
            remoteVersion_ = remote;
            haveList_ = true;
        }
    }
    out_.Send(c, listFrame_);
}

void RelaySession::Closed(SessionClient& c) {
    if (c.room) Leave(c);
}

void RelaySession::Leave(SessionClient& c) {
    const std::int32_t id = c.id;
    std::vector<RoomSeat*> left;
    RoomSnapshot room = Snapshot(*c.room);
    {
        std::lock_guard lock(shared_.mutex);
        left = table_.Leave(c);
    }
    loops_.AddLoad(loop_, -1);
    n_.players.Add(-1);
    for (RoomSeat* m : left)
        SendPlayerEvent(static_cast<SessionClient&>(*m), RelayTag::PlayerLeft, id);
    room.players = static_cast<std::int32_t>(left.size());
    if (left.empty()) {
        shared_.directory->RoomClosed(room);
    } else {
        shared_.directory->RoomChanged(room);
    }
}

RoomSnapshot RelaySession::Snapshot(const TableRoom& room) const {
    return {room.index,
            room.name,
            room.appVersion,
            room.gameMode,
            room.isVisible,
            room.isOpen,
            static_cast<std::int32_t>(room.members.size()),
            room.maxPlayers};
}

const char* RelaySession::Expired(const SessionClient& c, Clock::time_point now,
                                  CloseCause& cause) const {
    cause = CloseCause::Timeout;
    if (c.closing) {
        cause = CloseCause::Quiet;
        return now - c.closingSince >= kRefusedCloseGrace ? "refused" : nullptr;
    }
    if (c.state == SessionClient::State::AwaitingId) {
        return now - c.accepted >= cfg_.identifyTimeout ? "did not identify in time" : nullptr;
    }
    if (cfg_.idleTimeout.count() > 0 && now - c.lastHeard >= cfg_.idleTimeout)
        return "silent past the idle timeout";
    return nullptr;
}

// ---------------------------------------------------------------- answers

void RelaySession::SendSimple(SessionClient& c, std::uint16_t tag) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    b.Finish();
    out_.Send(c, scratch_);
}

void RelaySession::SendPlayerEvent(SessionClient& c, std::uint16_t tag, std::int32_t playerId) {
    scratch_.clear();
    wire::FrameBuilder b(scratch_, tag);
    wire::WriteFields(b, wire::PlayerNotice{playerId});
    b.Finish();
    out_.Send(c, scratch_);
}

void RelaySession::Refuse(SessionClient& c, const std::string& why) {
    n_.refused.Add();
    Log(LogLevel::Info, "refused player " + std::to_string(c.id) + " (" + c.peer + "): " + why);
    SendSimple(c, RelayTag::Refused);
}

// Refused creates and joins are how a guesser learns which five-digit codes
// are taken, so they are limited per connection and per address.
void RelaySession::RefuseRoomRequest(SessionClient& c, const std::string& why) {
    Refuse(c, why);
    const auto now = Clock::now();
    auto& mine = c.refusals;
    mine.push_back(now);
    while (now - mine.front() >= cfg_.connectionRefusalWindow) mine.pop_front();
    if (auto block = shared_.addresses.NoteRefusal(c.address, now)) {
        Log(LogLevel::Warn, "address " + c.address + ": " +
                                std::to_string(cfg_.addressRoomRefusals) +
                                " refused room requests within " +
                                std::to_string(cfg_.addressRefusalWindow.count() / 1000) +
                                " s; its room requests are refused for " +
                                std::to_string(block->count() / 1000) + " s");
    }
    if (static_cast<int>(mine.size()) >= cfg_.connectionRoomRefusals && !c.closing) {
        n_.refusalRate.Add();
        Log(LogLevel::Warn, "player " + std::to_string(c.id) + " (" + c.peer + "): " +
                                std::to_string(mine.size()) + " refused room requests within " +
                                std::to_string(cfg_.connectionRefusalWindow.count() / 1000) +
                                " s; closing the connection");
        // Closed once the refusal is written; later input is ignored.
        c.closing = true;
        c.closingSince = now;
    }
}

bool RelaySession::RoomRequestBlocked(SessionClient& c) {
    if (!shared_.addresses.Blocked(c.address, Clock::now())) return false;
    RefuseRoomRequest(c, "room requests from " + c.address + " are blocked for a while");
    return true;
}

// Drops are logged, but a hostile client cannot flood the log: at most a few
// lines a second per loop, the rest counted in the stats line.
void RelaySession::LogDrop(const SessionClient& c, const std::string& what) {
    n_.dropped.Add();
    if (!shared_.log.enabled(LogLevel::Info) && !cfg_.logSink) return;
    const auto now = Clock::now();
    if (now - dropWindow_ >= std::chrono::seconds(1)) {
        dropWindow_ = now;
        dropLogs_ = 0;
    }
    if (dropLogs_ >= kDropLogsPerSecond) {
        n_.dropLinesSuppressed.Add();
        return;
    }
    ++dropLogs_;
    Log(LogLevel::Info,
        "dropped from player " + std::to_string(c.id) + " (" + c.peer + "): " + what);
}

}  // namespace karvoth::relay
