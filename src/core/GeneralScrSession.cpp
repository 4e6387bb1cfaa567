// The game manager's side of the network: the match layer's events and
// operations it owns, and the thin forwards to the game session (dispatch,
// replication, events, the lobby) attached from above.
#include "core/GeneralScr.h"
#include "core/SessionPort.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/store/SettingsStore.h"
#include "net/NakamaNetwork.h"
#include "net/ServerSaveList.h"

namespace karvoth {

// Connects the manager to the match layer below and to the game session attached from above.
// SubscribeMatchLayer routes network events into the manager's own handlers, and all but the
// disconnect and failed-connection ones go on to session_. Room operations and outgoing bytes
// travel the other way, through _NakamaNetwork. Either pointer may be null, and the forwards then
// do nothing. The manager itself changes IsServer and IsMultiplayer when rooms are opened, joined
// or left.
void GeneralScr::SubscribeMatchLayer() {
    _NakamaNetwork = GetComponent<NakamaNetwork>();
    // The pointer is refreshed on each call, but the handlers are added once; a second round would
    // deliver events twice.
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
    // session_ is read when the event fires, so a session attached after subscribing still gets
    // it.
    n.OnRelayUnreachable.Subscribe(this, [this] {
        if (session_) session_->OnRelayUnreachable();
    });
}

void GeneralScr::ConnectToMaster() {
    if (_NakamaNetwork) _NakamaNetwork->Authenticate();
}

void GeneralScr::CreateRoom() {
    // The role is set before the request, so handlers that run once the match connects already see
    // it.
    IsServer = true;
    if (_NakamaNetwork) _NakamaNetwork->CreateMatch();
}

void GeneralScr::CreatePrivateRoom() {
    IsServer = true;
    if (_NakamaNetwork) _NakamaNetwork->CreatePrivateMatch();
}

void GeneralScr::JoinRoom(const std::string& Name) {
    // Whoever joins is a client, even after hosting a room before.
    IsServer = false;
    if (_NakamaNetwork) _NakamaNetwork->ConnectToMatch(Name);
}

void GeneralScr::FindRooms() {
    if (_NakamaNetwork) _NakamaNetwork->FindMatch();
}

void GeneralScr::OnDisconnected() {
    // Update locks the cursor during level play, and the menu needs it back.
    Input(engine()).SetCursorLocked(false);
    // Cleared before the menu is requested, so its scene setup and Update's player list no longer
    // see a multiplayer game.
    IsMultiplayer = false;
    IsServer = false;
    engine().scenes().LoadScene("MainMenu");
}

void GeneralScr::OnConnectionFailed() {}

void GeneralScr::SendMessageToAll(int32_t CaseNum, const std::vector<uint8_t>& Bytes) {
    // Without a match layer the bytes are dropped and the caller is not told.
    if (_NakamaNetwork) _NakamaNetwork->SendMess(CaseNum, Bytes);
}

void GeneralScr::SendMessageToUser(int32_t CaseNum, const std::vector<uint8_t>& Bytes,
                                   int32_t UserID) {
    if (_NakamaNetwork) _NakamaNetwork->SendMess(CaseNum, Bytes, UserID);
}

void GeneralScr::Disconnect() {
    // The flags keep their old values while this call runs; FullDisconnect clears them first.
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
    return _NakamaNetwork ? _NakamaNetwork->UserIdNow() : 0;
}

// Hands out a copy, so callers can keep it while players come and go; no match layer or no list
// gives an empty one.
std::vector<int32_t> GeneralScr::MatchRoomIds() const {
    return _NakamaNetwork && _NakamaNetwork->PlayersList ? *_NakamaNetwork->PlayersList
                                                         : std::vector<int32_t>();
}

std::string GeneralScr::MatchRoomName() const {
    return _NakamaNetwork ? _NakamaNetwork->RoomName : std::string();
}

void GeneralScr::MatchChangeRoomSettings(const std::string& label) {
    if (_NakamaNetwork) _NakamaNetwork->ChangeRoomSettings(label);
}

void GeneralScr::RestoreServerList(const std::string& stored) {
    // A fresh list is put in place first, so each way out of this method leaves a _ServerSaveList
    // for OnSceneLoad, which skips the restore when there is none.
    _ServerSaveList = std::make_shared<ServerSaveList>();
    if (stored.empty()) return;
    std::string why;
    if (std::optional<ServerSaveList> list = ServerSaveList::Load(stored, &why)) {
        *_ServerSaveList = std::move(*list);
        return;
    }
    // Never lost silently: the text is kept aside under its own key, where
    // the next saves do not overwrite it.
    SettingsStore& st = engine().settings();
    // Saved at once instead of waiting for the next settings save. The key holds one text, so a
    // later unreadable list replaces this one.
    st.SetString(kServerListAsideKey, stored);
    st.Save();
    engine().log().Error(std::string("saved server list: ") + why +
                         "; starting empty, the text was kept as \"" + kServerListAsideKey + "\"");
}

// ------------------------------------------------------------------ the session

void GeneralScr::AttachSession(SessionPort* session) {
    // Replaces a session set before without notifying it.
    session_ = session;
}

void GeneralScr::DetachSession(SessionPort* session) {
    // Only the session now attached can be removed. If B was attached before A detaches, A's late
    // call leaves B in place.
    if (session_ == session) session_ = nullptr;
}

// What reaches past the core (heroes, items, monsters, the HUD) is the
// session's; without one attached these do nothing.
void GeneralScr::OnMessage(int32_t CaseNum, const std::vector<uint8_t>& Data, int32_t UserID) {
    // The message number is still a plain integer here, while Receive takes the typed case; making
    // sense of the number is left to the session.
    if (session_) session_->OnMessage(CaseNum, Data, UserID);
}

void GeneralScr::Receive(protocol::Case c, const Bytes& Data, int32_t UserID) {
    if (session_) session_->Receive(c, Data, UserID);
}

// Typed entry points: each one fixes its case and hands the bytes on undecoded. Those with a
// PlayerID pass it through, the others pass 0.
void GeneralScr::GetScene(const Bytes& d) { Receive(protocol::Case::Scene, d, 0); }
void GeneralScr::GetHero(const Bytes& d, int32_t PlayerID) { Receive(protocol::Case::Hero, d, PlayerID); }
void GeneralScr::GetItems(const Bytes& d) { Receive(protocol::Case::ItemState, d, 0); }
void GeneralScr::GetUseItem(const Bytes& d, int32_t PlayerID) { Receive(protocol::Case::UseItem, d, PlayerID); }
void GeneralScr::GetFlyKey(const Bytes& d) { Receive(protocol::Case::FlyKey, d, 0); }
void GeneralScr::GetMonsters(const Bytes& d) { Receive(protocol::Case::MonsterState, d, 0); }
void GeneralScr::GetKillHero(const Bytes& d) { Receive(protocol::Case::KillHero, d, 0); }
void GeneralScr::GetInventory(const Bytes& d) { Receive(protocol::Case::Inventory, d, 0); }
void GeneralScr::GetAskShkaf(const Bytes& d, int32_t PlayerID) { Receive(protocol::Case::AskShkaf, d, PlayerID); }
void GeneralScr::GetOkShkaf(const Bytes& d) { Receive(protocol::Case::OkShkaf, d, 0); }
void GeneralScr::GetExitShkaf(const Bytes& d) { Receive(protocol::Case::ExitShkaf, d, 0); }
void GeneralScr::GetMeDie(const Bytes& d, int32_t PlayerID) { Receive(protocol::Case::MeDie, d, PlayerID); }
void GeneralScr::GetServerParams(const Bytes& d) { Receive(protocol::Case::ServerParams, d, 0); }
// This message carries no data, so an empty buffer goes with the case.
void GeneralScr::GetLiveUse() { Receive(protocol::Case::LiveUse, {}, 0); }
void GeneralScr::GetAskNextLevel(const Bytes& d) { Receive(protocol::Case::AskNextLevel, d, 0); }
void GeneralScr::GetChatText(const Bytes& d) { Receive(protocol::Case::ChatText, d, 0); }
void GeneralScr::GetSign(const Bytes& d) { Receive(protocol::Case::Sign, d, 0); }
void GeneralScr::GetSoundAtPos(const Bytes& d) { Receive(protocol::Case::SoundAtPos, d, 0); }
void GeneralScr::GetMyName(const Bytes& d) { Receive(protocol::Case::MyName, d, 0); }

// The call is pasted after the session pointer, so its arguments are not evaluated when no session
// is attached. The do-while wrapper makes the expansion a single statement closed by the caller's
// semicolon, so it also fits an unbraced if.
#define KARVOTH_TO_SESSION(call) \
    do {                         \
        if (session_) session_->call; \
    } while (false)
void GeneralScr::Sending() { KARVOTH_TO_SESSION(Sending()); }
void GeneralScr::ServerSaving() { KARVOTH_TO_SESSION(ServerSaving()); }
void GeneralScr::SendHero() { KARVOTH_TO_SESSION(SendHero()); }
void GeneralScr::SendItems() { KARVOTH_TO_SESSION(SendItems()); }
void GeneralScr::SendMonsters() { KARVOTH_TO_SESSION(SendMonsters()); }
void GeneralScr::SendInventory() { KARVOTH_TO_SESSION(SendInventory()); }
void GeneralScr::SendServerParams() { KARVOTH_TO_SESSION(SendServerParams()); }
void GeneralScr::SendUseItem(GameObject* ItemObj) { KARVOTH_TO_SESSION(SendUseItem(ItemObj)); }
void GeneralScr::SendAskShkaf(GameObject* ShkafObj) { KARVOTH_TO_SESSION(SendAskShkaf(ShkafObj)); }
void GeneralScr::SendExitShkaf(GameObject* ShkafObj) { KARVOTH_TO_SESSION(SendExitShkaf(ShkafObj)); }
void GeneralScr::SendFlyKey(GameObject* KeyObj, int32_t PlayerID) { KARVOTH_TO_SESSION(SendFlyKey(KeyObj, PlayerID)); }
void GeneralScr::SendKillHero(int32_t HeroId, int32_t TypeOfMonster) { KARVOTH_TO_SESSION(SendKillHero(HeroId, TypeOfMonster)); }
void GeneralScr::SendAskNextLevel(int32_t LevelIdx) { KARVOTH_TO_SESSION(SendAskNextLevel(LevelIdx)); }
void GeneralScr::SendMeDie() { KARVOTH_TO_SESSION(SendMeDie()); }
void GeneralScr::SendLiveUse() { KARVOTH_TO_SESSION(SendLiveUse()); }
void GeneralScr::SendChatText(const std::string& Text) { KARVOTH_TO_SESSION(SendChatText(Text)); }
void GeneralScr::SendSign(Vector3 Pos) { KARVOTH_TO_SESSION(SendSign(Pos)); }
void GeneralScr::SendMyName() { KARVOTH_TO_SESSION(SendMyName()); }
void GeneralScr::ConnectPrivateRoom() { KARVOTH_TO_SESSION(ConnectPrivateRoom()); }
void GeneralScr::HostOnThisComputer() { KARVOTH_TO_SESSION(HostOnThisComputer()); }
void GeneralScr::OnMasterConnected() { KARVOTH_TO_SESSION(OnMasterConnected()); }
void GeneralScr::OnJoinedRoom() { KARVOTH_TO_SESSION(OnJoinedRoom()); }
void GeneralScr::OnGetRooms(std::vector<Room>& _RoomsList) { KARVOTH_TO_SESSION(OnGetRooms(_RoomsList)); }
void GeneralScr::OnUserJoin(int32_t PlayerID) { KARVOTH_TO_SESSION(OnUserJoin(PlayerID)); }
void GeneralScr::OnUserLeft(int32_t PlayerID) { KARVOTH_TO_SESSION(OnUserLeft(PlayerID)); }
// IsServer is not touched here; acting on the new role is left to the session.
void GeneralScr::OnChangeServerToMe() { KARVOTH_TO_SESSION(OnChangeServerToMe()); }
#undef KARVOTH_TO_SESSION

}  // namespace karvoth
