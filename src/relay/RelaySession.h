#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "relay/AddressLimits.h"
#include "relay/RelayConfig.h"
#include "relay/RelayCounters.h"
#include "relay/RelayLog.h"
#include "relay/RelayRequest.h"
#include "relay/RoomDirectory.h"
#include "relay/RoomTable.h"

namespace karvoth::relay {

using Clock = std::chrono::steady_clock;

// A create or join carried by a client that moves to another loop; the
// loop it arrives on carries it out.
using Carried = std::variant<std::monostate, CreateRoomRequest, ConnectRoomRequest>;

// A client as the session sees it. The event loop's connection derives
// from it; the session's tests use it bare.
struct SessionClient : RoomSeat {
    enum class State { AwaitingId, Identified };

    State state = State::AwaitingId;
    bool closing = false;  // refused: closed once the refusal is written, input ignored
    bool loopback = false;
    bool followsRedirects = false;  // answered 10013
    int moves = 0;        // loops it moved to for a room
    std::string peer;     // address:port, for log lines
    std::string address;  // address only: the key of the per-address limits
    Clock::time_point accepted, lastHeard, closingSince;
    std::deque<Clock::time_point> refusals;  // refused room requests within the window
};

// Why a connection was closed, for the stats.
enum class CloseCause { Quiet, BadInput, Slow, Timeout, OverBudget };

// Where the session's decisions go. The event loop implements it with
// sockets; the session's tests record what it is told.
class Outbox {
public:
    // Queue one relay frame (length word included) for `to`.
    virtual void Send(SessionClient& to, std::span<const std::uint8_t> frame) = 0;
    virtual void Close(SessionClient& c, const std::string& reason, CloseCause cause) = 0;
    // Hand `c` to another loop; it carries out `what` there (RelaySession::Arrived).
    virtual void Move(SessionClient& c, int loop, Carried what) = 0;

protected:
    ~Outbox() = default;
};

// The loops of one relay as a room's placement sees them: each loop's load
// is the players in its rooms plus the players moving in.
class LoopPlacement {
public:
    virtual int LeastLoaded(int self) const = 0;
    virtual void AddLoad(int loop, std::int64_t n) = 0;

protected:
    ~LoopPlacement() = default;
};

// What every loop's session shares: the settings, the log, the room table
// and the per-address limits. The table is taken under `mutex` by room
// requests only; forwarding reads the sender's room without it, because a
// room's members change only on the loop that owns the room.
struct RelayShared {
    explicit RelayShared(RelayConfig config)
        : cfg(std::move(config)),
          log(cfg),
          table({cfg.maxRooms, cfg.maxRoomPlayers}),
          addresses(cfg) {}

    const RelayConfig cfg;
    RelayLog log;
    std::mutex mutex;
    RoomTable table;
    AddressLimits addresses;
    LocalRoomDirectory localDirectory;
    RoomDirectory* directory = &localDirectory;
};

// The relay's rules for one loop's clients, with no sockets: identification,
// create, join (and where each goes when there are several loops), leave,
// forwarding, room lists and settings, the refusal limits, the timers.
// Everything it decides goes to the outbox.
class RelaySession {
public:
    static constexpr int kMaxMoves =
        3;  // a join chasing a room re-made elsewhere gives up after this
    static constexpr auto kRefusedCloseGrace = std::chrono::milliseconds(1000);
    static constexpr int kDropLogsPerSecond = 20;

    RelaySession(RelayShared& shared, LoopCounters& counters, Outbox& out, LoopPlacement& loops,
                 int loop);

    // A new connection: ask it for the game id.
    void Greet(SessionClient& c);
    // One relay message from `c` (the bytes of one frame).
    void OnMessage(SessionClient& c, std::span<const std::uint8_t> message);
    // `c` arrived on this loop carrying `what`.
    void Arrived(SessionClient& c, Carried what);
    // `c` closes: out of its room, its mates hear 10005.
    void Closed(SessionClient& c);
    // Why `c` is to be closed at `now` (a timer ran out), or null.
    const char* Expired(const SessionClient& c, Clock::time_point now, CloseCause& cause) const;
    // The ping every identified player hears each ping interval.
    bool WantsPing(const SessionClient& c) const {
        return c.state == SessionClient::State::Identified && !c.closing;
    }
    std::span<const std::uint8_t> PingFrame();

    void Log(LogLevel level, const std::string& line) { shared_.log(level, line); }

private:
    void HandleIdentified(SessionClient& c, const Request& request);
    void CreateRoom(SessionClient& c, const CreateRoomRequest& q);
    void ConnectRoom(SessionClient& c, const ConnectRoomRequest& q, bool askDirectory = true);
    void Forward(SessionClient& c, const GameMessageRequest& q);
    void SendRoomList(SessionClient& c);
    void Leave(SessionClient& c);
    void Entered(SessionClient& c, bool announce);
    void Redirected(SessionClient& c, const Redirect& r, const std::string& what);

    void SendSimple(SessionClient& c, std::uint16_t tag);
    void SendPlayerEvent(SessionClient& c, std::uint16_t tag, std::int32_t playerId);
    void Refuse(SessionClient& c, const std::string& why);
    bool RoomRequestBlocked(SessionClient& c);
    void RefuseRoomRequest(SessionClient& c, const std::string& why);
    void LogDrop(const SessionClient& c, const std::string& what);
    RoomSnapshot Snapshot(const TableRoom& room) const;

    RelayShared& shared_;
    const RelayConfig& cfg_;
    RoomTable& table_;
    LoopCounters& n_;
    Outbox& out_;
    LoopPlacement& loops_;
    const int loop_;

    std::vector<std::uint8_t> scratch_;
    std::vector<std::uint8_t> listFrame_;  // the last room list built, framed
    std::uint64_t listVersion_ = 0, remoteVersion_ = 0;
    bool haveList_ = false;
    Clock::time_point dropWindow_{};
    int dropLogs_ = 0;
};

}  // namespace karvoth::relay
