/*
 * Passes the game manager's requests down to ClientScr and raises the relay client's callbacks as
 * events. The calls have an order: Authenticate, wait for OnConnectedToMaster, create or join a
 * room, wait for OnJoinedRoom. IsAuthenticated and IsSocketConnected record those two steps and
 * guard the requests; FullDisconnect clears both. IsServer says whether this player is the host,
 * while ServerUserID names the player whose host role this client accepts. Incoming messages pass
 * through OnRealTimeMessageReceived, which keeps the control cases and forwards the others.
 */
#include "net/NakamaNetwork.h"

#include <algorithm>
#include <cstdio>

#include "engine/core/Engine.h"
#include <nlohmann/json.hpp>

#include "engine/store/SettingsStore.h"
#include "net/ClientScr.h"
#include "net/RelayAddress.h"

namespace karvoth {

void NakamaNetwork::Awake() {
    _ClientScr = GetComponent<ClientScr>();
}

void NakamaNetwork::Start() {
    // A second lookup for a ClientScr that was not there yet during Awake. Most methods test the
    // pointer again, so a missing client makes them do nothing.
    if (!_ClientScr) _ClientScr = GetComponent<ClientScr>();
    AppVer = engine().platform().version;
    // A relay address the player typed (or --relay gave) replaces the built-in one.
    const std::string typed = engine().settings().GetString(kRelayAddressKey);
    if (_ClientScr && !typed.empty()) {
        std::string host;
        // The built-in port is the default for a typed address without one. A failed parse leaves
        // the client's address as it was.
        int port = _ClientScr->ServerPort;
        if (ParseRelayAddress(typed, host, port)) {
            _ClientScr->ServerIP = host;
            _ClientScr->ServerPort = port;
        } else {
            engine().log().Warning("relay address '" + typed + "' is not HOST or HOST:PORT; using " +
                                   _ClientScr->ServerIP + ":" +
                                   std::to_string(_ClientScr->ServerPort));
        }
    }
    if (_ClientScr)
        _ClientScr->AppVersion = AppVer;
    else
        engine().log().Error("NakamaNetwork: no ClientScr on " + name() +
                             "; matches are unavailable");
}

void NakamaNetwork::Update() {
    if (!_ClientScr) return;
    PlayersList = &_ClientScr->PlayerList;
    UserID = _ClientScr->LocalPlayer;
    // Never below 1, so this player is counted even while the relay client's list is empty.
    PlayersNumber = std::max<int32_t>(int32_t(PlayersList->size()), 1);
}

// ------------------------------------------------------------------ game manager side

void NakamaNetwork::Authenticate() {
    if (IsAuthenticated || !_ClientScr) return;
    // Set before the call, so a failure reported from inside ConnectToServer still counts as a
    // failed attempt and raises OnRelayUnreachable.
    connecting_ = true;
    _ClientScr->ConnectToServer();
}

void NakamaNetwork::CreateRoomNamed(const std::string& gameMode, bool visible) {
    if (!IsAuthenticated || !_ClientScr) {
        OnError("Error to create match");
        return;
    }
    char code[8];
    // The code is zero-padded to five digits, so 42 becomes "00042". With the terminator it takes
    // 6 of the 8 bytes.
    std::snprintf(code, sizeof code, "%05d", engine().random().Range(0, 99999));
    RoomName = code;
    _ClientScr->CreateRoom(RoomName, AppVer, gameMode, MaxPlayers, visible);
    IsServer = true;
}

void NakamaNetwork::CreateNamedMatch(const std::string& Name, bool IsVisible) {
    if (!IsAuthenticated || !_ClientScr) {
        OnError("Error to create match");
        return;
    }
    RoomName = Name;
    // The same pairs of mode and visibility as CreateMatch ("Lobby", shown) and CreatePrivateMatch
    // ("test", hidden).
    _ClientScr->CreateRoom(RoomName, AppVer, IsVisible ? "Lobby" : "test", MaxPlayers, IsVisible);
    // The role is taken when the room is requested, so it already holds when OnJoinedRoom raises
    // its event on a later callback.
    IsServer = true;
}

void NakamaNetwork::CreateMatch() {
    CreateRoomNamed("Lobby", true);
}

void NakamaNetwork::CreatePrivateMatch() {
    CreateRoomNamed("test", false);
}

void NakamaNetwork::ConnectToMatch(const std::string& MatchID) {
    if (MatchID.empty() || !_ClientScr) return;
    // A player who hosted an earlier room must drop the role before joining, or the new host's
    // announcement would be ignored.
    IsServer = false;
    _ClientScr->ConnectRoom(MatchID);
}

void NakamaNetwork::FindMatch() {
    if (IsAuthenticated && _ClientScr) _ClientScr->AskRooms();
}

// The broadcast form needs only the relay connection; the targeted form below also needs a joined
// room.
void NakamaNetwork::SendMess(int CaseNumber, const std::vector<uint8_t>& bytes) {
    if (IsAuthenticated && _ClientScr) _ClientScr->SendMess(CaseNumber, bytes, AllPlayers);
}

void NakamaNetwork::SendMess(int CaseNumber, const std::vector<uint8_t>& bytes, int ToUser) {
    if (IsAuthenticated && IsSocketConnected && _ClientScr)
        _ClientScr->SendMess(CaseNumber, bytes, ToUser);
}

// Host only, and only inside a room. The new mode goes out twice: to the relay client through
// ChangeGameMode, and as a control message from which the other players update their copy of the
// room.
void NakamaNetwork::ChangeRoomSettings(const std::string& GameMode) {
    if (!IsServer || !_ClientScr || !_ClientScr->CurrentRoom) return;
    NewGameMode = GameMode;
    _ClientScr->ChangeGameMode(GameMode);
    BufferWrite.StartPackage(50);
    BufferWrite.AddBytes(GameMode);
    BufferWrite.EndPackage();
    SendMess(GameModeChangeCase, BufferWrite.Array);
}

void NakamaNetwork::ChangeOpen(bool IsOpen) {
    if (!IsServer || !_ClientScr || !_ClientScr->CurrentRoom) return;
    // Nothing is sent when the room already has the wanted state.
    if (_ClientScr->CurrentRoom->IsOpen != IsOpen) _ClientScr->ChangeRoomOpen(IsOpen);
}

void NakamaNetwork::ChangeVisible(bool IsVisible) {
    if (!IsServer || !_ClientScr || !_ClientScr->CurrentRoom) return;
    if (_ClientScr->CurrentRoom->IsVisible != IsVisible) _ClientScr->ChangeRoomVisible(IsVisible);
}

void NakamaNetwork::FullDisconnect(bool NoEvent) {
    if (!IsAuthenticated) return;
    // The flags are cleared before the client disconnects. If that leads back into this class,
    // OnDisconnected raises no second event and a nested FullDisconnect returns at once.
    IsAuthenticated = false;
    IsSocketConnected = false;
    RoomName.clear();
    if (_ClientScr) _ClientScr->DisconnectFromServer(NoEvent);
}

int32_t NakamaNetwork::UserIdNow() const {
    return _ClientScr ? _ClientScr->LocalPlayer : UserID;
}

bool NakamaNetwork::HasPlayer(int32_t id) const {
    // Outside a room the answer is false, whatever the client's list still holds.
    if (!_ClientScr || !_ClientScr->CurrentRoom) return false;
    const std::vector<int32_t>& list = _ClientScr->PlayerList;
    return std::find(list.begin(), list.end(), id) != list.end();
}

// ------------------------------------------------------------------ relay client side

void NakamaNetwork::OnConnectedToMaster() {
    // Set before OnConnected is raised, so a handler can create or join a room straight away.
    IsAuthenticated = true;
    connecting_ = false;
    OnConnected();
    engine().log().Debug("OnConnectedToMaster");
}

void NakamaNetwork::OnJoinedRoom() {
    IsSocketConnected = true;
    // A guest learns the name here, since ConnectToMatch does not store it.
    if (_ClientScr && _ClientScr->CurrentRoom) RoomName = _ClientScr->CurrentRoom->Name;
    // The relay names the room's host on entry: its messages count from the
    // first frame, and no other player's announcement can take the role in
    // the half second before the host greets us (nor a host of an earlier room).
    if (_ClientScr) ServerUserID = _ClientScr->HostPlayer;
    OnMatchConnected();
}

void NakamaNetwork::OnRoomListUpdate(std::vector<Room>& roomList) {
    OnMatchFound(roomList);
}

void NakamaNetwork::OnConnectionFailed() {
    OnConnectFailed();
}

// Control cases are handled first and do not reach OnMessage. Other messages are dropped until
// OnJoinedRoom has run.
void NakamaNetwork::OnRealTimeMessageReceived(int CaseNumber, const std::vector<uint8_t>& data,
                                              int UserID) {
    if (CaseNumber == GameModeChangeCase) {
        BufferRead.StartRead(data);
        GetNewRoomGameMode = BufferRead.ReadString();
        if (_ClientScr && _ClientScr->CurrentRoom) {
            _ClientScr->CurrentRoom->GameMode = GetNewRoomGameMode;
            OnMatchGamemodeRefresh(*_ClientScr->CurrentRoom);
        }
        return;
    }
    if (CaseNumber == HostAnnouncementCase) {
        // A present host is never replaced by another player's claim: the
        // role moves only when the announced host has left the room (or
        // before any announcement), and never away from this player.
        const bool hostGone = ServerUserID == 0 || !HasPlayer(ServerUserID);
        // With host 3 present, a claim by player 5 is logged and ignored; once 3 has left, it is
        // accepted. The sender must be in the room, and a repeat from the current host changes
        // nothing.
        if (!IsServer && HasPlayer(UserID) && (hostGone || UserID == ServerUserID))
            ServerUserID = UserID;
        else
            engine().log().Warning("host announcement from player " + std::to_string(UserID) +
                                   " ignored: the host is " + std::to_string(ServerUserID));
        return;
    }
    if (IsSocketConnected) OnMessage(CaseNumber, data, UserID);
}

void NakamaNetwork::SendHostAnnouncement(int target) {
    BufferWrite.StartPackage(1);
    // The receiver looks only at the case number and the sender's id, not at this byte.
    BufferWrite.AddBytes(uint8_t(1));
    if (target == AllPlayers)
        SendMess(HostAnnouncementCase, BufferWrite.Array);
    else
        SendMess(HostAnnouncementCase, BufferWrite.Array, target);
}

Task NakamaNetwork::GreetNewPlayer(int newPlayer) {
    co_await Wait{0.5f};
    // Tested after the wait, so a role gained or lost during that half second counts. The host's
    // announcement is sent before OnUserJoin is raised, which happens on hosts and guests alike.
    if (IsServer) SendHostAnnouncement(newPlayer);
    OnUserJoin(newPlayer);
}

void NakamaNetwork::OnPlayerEnteredRoom(int newPlayer) {
    StartCoroutine(GreetNewPlayer(newPlayer));
}

// OnUserLeft is raised for everyone who leaves; the rest matters only when it was the host. With
// migration off, losing the host is handled as a lost connection.
void NakamaNetwork::OnPlayerLeftRoom(int otherPlayer) {
    OnUserLeft(otherPlayer);
    if (otherPlayer != ServerUserID) return;
    if (!IsServerCanMigrate) {
        OnDisconnected();
        return;
    }
    if (!_ClientScr) return;
    // The relay client has already removed the leaving player; every
    // remaining player picks the same smallest id.
    PlayersID = _ClientScr->PlayerList;
    std::sort(PlayersID.begin(), PlayersID.end());
    if (PlayersID.empty()) return;
    engine().log().Debug("Server lived, now " + std::to_string(PlayersID.front()));
    // From players 7, 4 and 9, player 4 takes over and announces it. The others accept the claim
    // because the old host is no longer in their list.
    if (_ClientScr->LocalPlayer == PlayersID.front()) {
        IsServer = true;
        SendHostAnnouncement(AllPlayers);
        OnChangeServerToMe();
    }
}

// Tells two endings apart: a connection that had been accepted raises OnPhoDisconnected, while an
// attempt that never got that far raises OnRelayUnreachable. The flags must therefore be read
// before they are cleared below.
void NakamaNetwork::OnDisconnected() {
    if (IsAuthenticated) OnPhoDisconnected();
    if (connecting_ && !IsAuthenticated) {
        connecting_ = false;
        OnRelayUnreachable();
    }
    FullDisconnect(true);
    IsAuthenticated = false;
    IsSocketConnected = false;
    engine().log().Debug("OnDisconnected");
}

void NakamaNetwork::DescribeState(nlohmann::json& out) const {
    nlohmann::json players = nlohmann::json::array();
    if (_ClientScr)
        for (int32_t id : _ClientScr->PlayerList) players.push_back(id);
    // This assignment replaces the whole object, so "Relay" has to be added after it.
    out = {{"IsAuthenticated", IsAuthenticated},
           {"IsSocketConnected", IsSocketConnected},
           {"IsServer", IsServer},
           {"RoomName", RoomName},
           {"UserID", UserIdNow()},
           {"ServerUserID", ServerUserID},
           {"Players", players}};
    if (_ClientScr)
        out["Relay"] = _ClientScr->ServerIP + ":" + std::to_string(_ClientScr->ServerPort);
}

}  // namespace karvoth
