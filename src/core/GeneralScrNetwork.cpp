// The game manager's side of the match layer: subscriptions, forwarding
// sends and the leave operations. The handlers' bodies come with the lobby,
// dispatch and host-change code.
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "net/NakamaNetwork.h"

namespace karvoth {

void GeneralScr::SubscribeMatchLayer() {
    _NakamaNetwork = GetComponent<NakamaNetwork>();
    if (!_NakamaNetwork || subscribed_) return;
    subscribed_ = true;
    NakamaNetwork& n = *_NakamaNetwork;
    n.MaxPlayers = MaxPlayers;
    n.OnConnected.Subscribe(this, [this] { OnMasterConnected(); });
    n.OnMatchConnected.Subscribe(this, [this] { OnJoinedRoom(); });
    n.OnMatchFound.Subscribe(this, [this](std::vector<Room>& rooms) { OnGetRooms(rooms); });
    n.OnPhoDisconnected.Subscribe(this, [this] { OnDisconnected(); });
    n.OnMessage.Subscribe(
        this, [this](int c, const std::vector<uint8_t>& d, int u) { OnMessage(c, d, u); });
    n.OnUserJoin.Subscribe(this, [this](int id) { OnUserJoin(id); });
    n.OnUserLeft.Subscribe(this, [this](int id) { OnUserLeft(id); });
    n.OnConnectFailed.Subscribe(this, [this] { OnConnectionFailed(); });
    n.OnChangeServerToMe.Subscribe(this, [this] { OnChangeServerToMe(); });
}

void GeneralScr::OnMasterConnected() {}
void GeneralScr::OnJoinedRoom() {}
void GeneralScr::OnGetRooms(std::vector<Room>&) {}
void GeneralScr::OnDisconnected() {}
void GeneralScr::OnMessage(int32_t CaseNum, const std::vector<uint8_t>& Data, int32_t UserID) {
    if (MessageHook) MessageHook(CaseNum, Data, UserID);
}
void GeneralScr::OnUserJoin(int32_t) {}
void GeneralScr::OnUserLeft(int32_t) {}
void GeneralScr::OnConnectionFailed() {}
void GeneralScr::OnChangeServerToMe() {}

void GeneralScr::SendMessageToAll(int32_t CaseNum, const std::vector<uint8_t>& Bytes) {
    if (_NakamaNetwork) _NakamaNetwork->SendMess(CaseNum, Bytes);
}

void GeneralScr::SendMessageToUser(int32_t CaseNum, const std::vector<uint8_t>& Bytes,
                                   int32_t UserID) {
    if (_NakamaNetwork) _NakamaNetwork->SendMess(CaseNum, Bytes, UserID);
}

void GeneralScr::Disconnect() {
    if (_NakamaNetwork) _NakamaNetwork->FullDisconnect(false);
    IsMultiplayer = false;
    IsServer = false;
}

void GeneralScr::FullDisconnect() {
    IsMultiplayer = false;
    IsServer = false;
    if (_NakamaNetwork) _NakamaNetwork->FullDisconnect(false);
}

int32_t GeneralScr::MatchUserId() const {
    return _NakamaNetwork ? _NakamaNetwork->UserID : 0;
}

std::string GeneralScr::MatchRoomName() const {
    return _NakamaNetwork ? _NakamaNetwork->RoomName : std::string();
}

void GeneralScr::MatchChangeRoomSettings(const std::string& label) {
    if (_NakamaNetwork) _NakamaNetwork->ChangeRoomSettings(label);
}

}  // namespace karvoth
