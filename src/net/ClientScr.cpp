/*
 * Keeps the client's session with the relay server: requests go out as tagged messages, and the
 * relay's messages come back as state changes and notifications for NakamaNetwork. The message
 * handler updates room and player state at once but queues the matching notification in
 * GotMessActionsList, which Update empties once a frame. A create or join request stays in
 * PendingRoomRequest until it is answered, so that a redirect can repeat it on another node. Start
 * must run before anything is received, since it subscribes to the transport's events. A lost
 * connection is noticed by the transport's event, by Update's own check, or by CheckPing when the
 * relay falls silent.
 */
#include "net/ClientScr.h"

#include <algorithm>
#include <exception>

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "net/wire/GameIdentity.h"
#include "net/wire/Message.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"

namespace karvoth {

namespace {
// Every outgoing relay message is built in a buffer of the largest size.
constexpr int kMessageBuffer = Message::kMaxSize;

// The layout type supplies the tag, so a message cannot go out with one layout's fields under
// another's tag.
template <class Layout>
Message Build(const Layout& layout) {
    Message m(Layout::kTag, kMessageBuffer);
    wire::WriteFields(m, layout);
    return m;
}
}  // namespace

// Invoke finds CheckPing by this bound name, so the string here must match the ones in Start and
// CheckPing.
ClientScr::ClientScr() : GameId(kDefaultGameId) {
    Bind("CheckPing", [this] { CheckPing(); });
}

// Siblings are looked up again at Start: they may be added after this one.
void ClientScr::Awake() {
    _NakamaNetwork = GetComponent<NakamaNetwork>();
    _DarkRiftClient = GetComponent<DarkRiftClient>();
}

void ClientScr::Start() {
    if (!_NakamaNetwork) _NakamaNetwork = GetComponent<NakamaNetwork>();
    if (!_DarkRiftClient) _DarkRiftClient = GetComponent<DarkRiftClient>();
    // A stored GameId replaces the default from the constructor; it is read before any Identify
    // can be answered, because messages are subscribed to only further down.
    std::string stored = engine().settings().GetString("GameId");
    if (!stored.empty()) GameId = stored;
    Invoke("CheckPing", PingCheckInterval);
    if (_DarkRiftClient) {
        _DarkRiftClient->MessageReceived.Subscribe(this,
                                                   [this](Message& m) { OnMessageRecieved(m); });
        _DarkRiftClient->Disconnected.Subscribe(this, [this] { OnThreadDisconnected(); });
    } else {
        engine().log().Error("ClientScr: no DarkRiftClient on " + name() +
                             "; the relay client stays offline");
    }
    // Replaces whatever address was set before Start; the port stays as configured.
    if (IsLocalTest) ServerIP = "localhost";
}

bool ClientScr::TransportConnected() const {
    return _DarkRiftClient && _DarkRiftClient->IsConnected();
}

// For messages whose tag says everything: room list requests, pings and the answer about
// redirects.
void ClientScr::SendTagOnly(uint16_t tag) {
    if (!_DarkRiftClient) return;
    Message m(tag, kMessageBuffer);
    _DarkRiftClient->Send(m);
}

// ------------------------------------------------------------------ requests

void ClientScr::ConnectToServer() {
    PingCounter = 0;
    if (_DarkRiftClient) _DarkRiftClient->Connect(ServerIP, ServerPort);
}

// Forgets the room, the open request and any redirect under way before closing, so a redirect
// still queued finds no request and does nothing. NoEvent only skips the direct call to
// OnDisconnected.
void ClientScr::DisconnectFromServer(bool NoEvent) {
    CurrentRoom.reset();
    PendingRoomRequest.reset();
    IsRedirecting = false;
    IsRefusalAfterRedirect = false;
    if (_DarkRiftClient) _DarkRiftClient->Disconnect();
    // Cleared here as well so that Update's check does not report this deliberate disconnect as a
    // lost connection.
    IsConnected = false;
    if (!NoEvent) OnDisconnected();
}

void ClientScr::CreateRoom(const std::string& RoomName, const std::string& AppVer,
                           const std::string& GameMode, int MaxPlayers, bool IsVisible) {
    // One room at a time: with a room entered the call is ignored, and LeaveRoom must come first.
    // A second request made before the answer replaces the pending one.
    if (CurrentRoom || !_DarkRiftClient) return;
    RedirectCount = 0;
    PendingRoomRequest = RoomRequest{true, RoomName, AppVer, GameMode, int32_t(MaxPlayers), IsVisible};
    SendRoomRequest(*PendingRoomRequest);
}

void ClientScr::ConnectRoom(const std::string& RoomName) {
    if (CurrentRoom || !_DarkRiftClient) return;
    RedirectCount = 0;
    // Only the name and version are sent for a join; the mode, player limit and visibility are
    // fillers that SendRoomRequest does not read.
    PendingRoomRequest = RoomRequest{false, RoomName, AppVersion, {}, 0, true};
    SendRoomRequest(*PendingRoomRequest);
}

// Sends the first request and also its repeat after a redirect. It leaves RedirectCount alone, so
// the hops of one request add up across nodes. Callers check _DarkRiftClient beforehand.
void ClientScr::SendRoomRequest(const RoomRequest& q) {
    Message m = q.IsCreate ? Build(wire::CreateRoomAsk{q.RoomName, q.AppVer, q.GameMode, q.MaxPlayers, q.IsVisible})
                           : Build(wire::ConnectRoomAsk{q.RoomName, q.AppVer});
    _DarkRiftClient->Send(m);
}

// ------------------------------------------------------------------ redirects

void ClientScr::OnRedirect(const std::string& room, const std::string& host, int port) {
    // Only an answer to what this client asked is followed: anything else
    // would let a relay move players around at will.
    const bool asked = PendingRoomRequest && PendingRoomRequest->RoomName == room && !CurrentRoom;
    // RedirectCount holds the hops already followed, so a limit of 2 would allow the redirects
    // arriving at counts 0 and 1 and turn down the one at 2. A new request or an entered room
    // starts it again from 0.
    if (!asked || RedirectCount >= MaxRedirects || host.empty() || port < 1) {
        engine().log().Warning("ClientScr: redirect for room \"" + room + "\" to " + host + ":" +
                               std::to_string(port) + " not followed" +
                               (asked ? " (too many hops)" : " (not asked for)"));
        // The refusal that follows it reaches the match layer as usual.
        return;
    }
    ++RedirectCount;
    IsRefusalAfterRedirect = true;
    // Queued for Update, so the connection is not closed from inside the handler of a message it
    // has just delivered. Until then IsRefusalAfterRedirect hides the old node's refusal.
    GotMessActionsList.push_back([this, host, port] { FollowRedirect(host, port); });
}

void ClientScr::FollowRedirect(const std::string& host, int port) {
    // The request may have been dropped between queueing and this frame, for instance by
    // DisconnectFromServer; there is then nothing to ask for at the new node.
    if (!PendingRoomRequest || !_DarkRiftClient) return;
    engine().log().Info("ClientScr: room \"" + PendingRoomRequest->RoomName + "\" is on " + host + ":" +
                        std::to_string(port) + "; moving there");
    // Must be set before Disconnect: this runs within Update, whose closing check would otherwise
    // see the transport down and report a lost connection in the same frame.
    IsRedirecting = true;
    // The old connection's events, its refusal among them, are dropped with it.
    IsRefusalAfterRedirect = false;
    PingCounter = 0;
    _DarkRiftClient->Disconnect();
    _DarkRiftClient->Connect(host, port);
}

void ClientScr::LeaveRoom() {
    if (!CurrentRoom || !_DarkRiftClient) return;
    Message m = Build(wire::LeaveRoomAsk{CurrentRoom->IndexServerArray});
    _DarkRiftClient->Send(m);
    // Reset last, since the message needs the room's index. The client counts itself out at once,
    // without waiting for an answer.
    CurrentRoom.reset();
}

// Like the two methods below, changes the local copy right after sending, without waiting for the
// relay to confirm.
void ClientScr::ChangeRoomVisible(bool IsVisible) {
    if (!CurrentRoom || !_DarkRiftClient) return;
    Message m = Build(wire::ChangeVisibleAsk{CurrentRoom->IndexServerArray, IsVisible});
    _DarkRiftClient->Send(m);
    CurrentRoom->IsVisible = IsVisible;
}

void ClientScr::ChangeRoomOpen(bool IsOpen) {
    if (!CurrentRoom || !_DarkRiftClient) return;
    Message m = Build(wire::ChangeOpenAsk{CurrentRoom->IndexServerArray, IsOpen});
    _DarkRiftClient->Send(m);
    CurrentRoom->IsOpen = IsOpen;
}

void ClientScr::ChangeGameMode(const std::string& Mode) {
    if (!CurrentRoom || !_DarkRiftClient) return;
    Message m = Build(wire::ChangeModeAsk{CurrentRoom->IndexServerArray, Mode});
    _DarkRiftClient->Send(m);
    CurrentRoom->GameMode = Mode;
}

void ClientScr::AskRooms() {
    if (!TransportConnected()) return;
    SendTagOnly(RelayTag::RoomList);
}

// Sends a game message to the room; without a room or a live connection it is dropped silently. A
// standard exception while building or sending is logged and goes no further, so the caller's
// frame carries on.
void ClientScr::SendMess(int CaseNumber, const std::vector<uint8_t>& bytes, int PlayerID) {
    if (!CurrentRoom || !TransportConnected()) return;
    try {
        Message m = Build(wire::GameMessageAsk{CurrentRoom->IndexServerArray, int32_t(PlayerID),
                                               int32_t(CaseNumber), bytes});
        _DarkRiftClient->Send(m);
    } catch (const std::exception& e) {
        engine().log().Error(std::string("Cant Send Message: ") + e.what());
    }
}

// ------------------------------------------------------------------ receiving

void ClientScr::OnMessageRecieved(Message& message) {
    switch (message.Tag) {
        case RelayTag::Identify: {
            Message answer = Build(wire::IdentifyAnswer{GameId});
            if (_DarkRiftClient) _DarkRiftClient->Send(answer);
            break;
        }
        case RelayTag::Accepted:
            if (IsRedirecting) {
                // Accepted by the node the room is on: ask it again there.
                IsRedirecting = false;
                // The match layer hears nothing of the move: OnConnectedToMaster is not queued,
                // and the next thing it learns is the answer to this repeated request.
                if (PendingRoomRequest) SendRoomRequest(*PendingRoomRequest);
                break;
            }
            GotMessActionsList.push_back([this] { OnConnectedToMaster(); });
            break;
        case RelayTag::Refused:
            if (IsRefusalAfterRedirect) {
                // Swallows one refusal only, and leaves PendingRoomRequest in place because
                // FollowRedirect still needs it.
                IsRefusalAfterRedirect = false;
                break;
            }
            PendingRoomRequest.reset();
            GotMessActionsList.push_back([this] { OnError(); });
            break;
        case RelayTag::FollowsRedirects:
            SendTagOnly(RelayTag::FollowsRedirects);
            break;
        case RelayTag::Redirect: {
            auto redirect = wire::ReadFields<wire::RedirectNotice>(message);
            OnRedirect(redirect.room, redirect.host, redirect.port);
            break;
        }
        case RelayTag::RoomEntered: {
            // Parsed whole before anything changes, so a truncated answer
            // leaves the client as it was.
            auto entered = wire::ReadFields<wire::RoomEnteredNotice>(message);
            Room room(entered.name, entered.appVersion, entered.gameMode, entered.maxPlayers,
                      entered.isVisible);
            // The relay's index for the room; every later request about the room carries it.
            room.IndexServerArray = entered.room;
            CurrentRoom = std::move(room);
            // With the request settled, a late redirect for this room counts as not asked for.
            PendingRoomRequest.reset();
            RedirectCount = 0;
            LocalPlayer = entered.ownId;
            NumberPlayers = static_cast<int32_t>(entered.players.size());
            // The relay lists the room's host first.
            HostPlayer = entered.players.empty() ? entered.ownId : entered.players.front();
            PlayerList = std::move(entered.players);
            GotMessActionsList.push_back([this] { OnRoomConnected(); });
            break;
        }
        case RelayTag::PlayerEntered: {
            int32_t id = wire::ReadFields<wire::PlayerNotice>(message).playerId;
            // Queued even when the id is already listed; only the list itself is kept free of
            // duplicates.
            GotMessActionsList.push_back([this, id] { OnJoinPlayer(id); });
            if (std::find(PlayerList.begin(), PlayerList.end(), id) == PlayerList.end())
                PlayerList.push_back(id);
            break;
        }
        case RelayTag::PlayerLeft: {
            int32_t id = wire::ReadFields<wire::PlayerNotice>(message).playerId;
            GotMessActionsList.push_back([this, id] { OnLeftPlayer(id); });
            std::erase(PlayerList, id);
            // The game's hand-over rule: the smallest id left is host.
            if (id == HostPlayer && !PlayerList.empty()) {
                // With players 2, 5 and 7 and host 2 leaving, 5 takes over. The departed id must
                // already be erased, or it would win again. If nobody is left, HostPlayer keeps
                // its old value.
                HostPlayer = *std::min_element(PlayerList.begin(), PlayerList.end());
            }
            break;
        }
        case RelayTag::GameMessage: {
            auto game = wire::ReadFields<wire::GameMessageNoticeOf<wire::ByteVector>>(message);
            const int32_t caseNumber = game.caseNumber;
            const int32_t sender = game.sender;
            if (caseNumber == RelayTag::HostAnnouncementCase && sender != HostPlayer) {
                // Only the room's host by the game's rule may claim the role.
                engine().log().Debug("ignored a host announcement from player " + std::to_string(sender) +
                                     ", not the host " + std::to_string(HostPlayer));
                break;
            }
            // The payload is moved into the action because the parsed message is gone by the time
            // Update runs it.
            GotMessActionsList.push_back([this, caseNumber, payload = std::move(game.payload), sender] {
                OnMessReceived(caseNumber, payload, sender);
            });
            break;
        }
        case RelayTag::RoomList: {
            auto list = wire::ReadFields<wire::RoomListNotice>(message);
            // Counts all listed rooms, also those filtered out below: of 5 rooms with 2 hidden,
            // RoomsCount is 5 while RoomsGotList holds 3.
            const auto count = static_cast<int32_t>(list.rooms.size());
            std::vector<Room> kept;
            for (auto& entry : list.rooms) {
                // The Refr fields are scratch space overwritten for each entry; afterwards they
                // describe the last room listed, whether kept or not.
                RefrIsVisible = entry.isVisible;
                RefrIsOpen = entry.isOpen;
                RefrAppVer = std::move(entry.appVersion);
                RefrGameMode = std::move(entry.gameMode);
                RefrName = std::move(entry.name);
                RefrMaxPlayers = entry.maxPlayers;
                RefrPlayersCount = entry.playersCount;
                if (RefrIsVisible && RefrIsOpen && RefrAppVer == AppVersion) {
                    Room room(RefrName, RefrAppVer, RefrGameMode, RefrMaxPlayers, RefrIsVisible);
                    room.PlayersCount = RefrPlayersCount;
                    kept.push_back(std::move(room));
                }
            }
            RoomsCount = count;
            RoomsGotList = std::move(kept);
            // The list is read when the action runs, so two answers within one frame both deliver
            // the newer list.
            GotMessActionsList.push_back([this] { OnRoomsGot(RoomsGotList); });
            break;
        }
        case RelayTag::Ping:
            // While paused a ping is neither answered nor counted as a sign of life, so
            // PingCounter is not set back.
            if (!IsPaused) {
                PingCounter = 0;
                SendTagOnly(RelayTag::Ping);
            }
            break;
        default:
            break;
    }
}

// ------------------------------------------------------------------ notifications

void ClientScr::OnConnectedToMaster() {
    IsConnected = true;
    if (_NakamaNetwork) _NakamaNetwork->OnConnectedToMaster();
}

void ClientScr::OnRoomConnected() {
    IsConnected = true;
    if (_NakamaNetwork) _NakamaNetwork->OnJoinedRoom();
}

void ClientScr::OnJoinPlayer(int PlayerId) {
    if (_NakamaNetwork) _NakamaNetwork->OnPlayerEnteredRoom(PlayerId);
}

void ClientScr::OnLeftPlayer(int PlayerId) {
    if (_NakamaNetwork) _NakamaNetwork->OnPlayerLeftRoom(PlayerId);
}

void ClientScr::OnMessReceived(int CaseNumb, const std::vector<uint8_t>& Mess, int PlayerID) {
    if (_NakamaNetwork) _NakamaNetwork->OnRealTimeMessageReceived(CaseNumb, Mess, PlayerID);
}

void ClientScr::OnRoomsGot(std::vector<Room>& _Rooms) {
    if (_NakamaNetwork) _NakamaNetwork->OnRoomListUpdate(_Rooms);
}

void ClientScr::OnError() {
    if (_NakamaNetwork) _NakamaNetwork->OnConnectionFailed();
}

// NakamaNetwork is told first, so on a queued loss it can still find CurrentRoom set. Clearing
// IsConnected afterwards keeps Update's check from reporting the same loss again.
void ClientScr::OnDisconnected() {
    if (_NakamaNetwork) _NakamaNetwork->OnDisconnected();
    CurrentRoom.reset();
    engine().log().Debug("Disconnect");
    IsConnected = false;
}

void ClientScr::OnThreadDisconnected() {
    if (IsRedirecting) {
        // The node the room is on cannot be reached: the connection is
        // lost, as any other (back to the menu, from where the entry
        // address is tried again).
        engine().log().Warning("ClientScr: the node a redirect named cannot be reached");
        IsRedirecting = false;
        PendingRoomRequest.reset();
    }
    GotMessActionsList.push_back([this] { OnDisconnected(); });
}

// ------------------------------------------------------------------ frame work

void ClientScr::Update() {
    // Most recent first; an entry is removed before it runs, so one that
    // throws is neither repeated nor holds back the rest.
    for (size_t i = GotMessActionsList.size(); i-- > 0;) {
        // An action may itself change the list. Entries it adds wait for the next frame: with A,
        // B, C queued and C adding D, the order is C, B, A, and D remains.
        if (i >= GotMessActionsList.size()) continue;
        // Moved out before the erase, so the running action does not live in a vector it may add
        // to.
        std::function<void()> action = std::move(GotMessActionsList[i]);
        GotMessActionsList.erase(GotMessActionsList.begin() + std::ptrdiff_t(i));
        if (!action) continue;
        try {
            action();
        } catch (const std::exception& e) {
            engine().log().Error(std::string("ClientScr: notification failed: ") + e.what());
        } catch (...) {
            engine().log().Error("ClientScr: notification failed");
        }
    }
    // Refreshed once a frame, after the notifications, so it can lag behind CurrentRoom until this
    // point.
    InRoom = CurrentRoom.has_value();
    // Catches a dropped transport that no queued event has reported. During a redirect the
    // connection is down on purpose, so the check is held off.
    if (IsConnected && !TransportConnected() && !IsRedirecting) {
        IsConnected = false;
        CurrentRoom.reset();
        if (_NakamaNetwork) _NakamaNetwork->OnDisconnected();
        engine().log().Debug("Disconnect");
    }
}

// Counts checks since the relay's last ping while in a room. Counts 1 to 3 are tolerated and the
// fourth disconnects, so silence lasts between three and four intervals before the client gives
// up.
void ClientScr::CheckPing() {
    // Scheduled first, so the check keeps repeating even outside a room or after a disconnect.
    Invoke("CheckPing", PingCheckInterval);
    if (CurrentRoom && IsConnected) {
        PingCounter += 1;
        if (PingCounter > 3) {
            PingCounter = 0;
            DisconnectFromServer(false);
        }
    }
}

void ClientScr::OnApplicationPause(bool paused) {
    IsPaused = paused;
}

}  // namespace karvoth
