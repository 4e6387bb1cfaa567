// The game manager's lobby side of the match layer: connecting, room lists,
// creating and joining rooms, names, bringing a new player into the host's
// scene, players leaving, taking over as host, and the way back to the main
// menu when the connection ends.
#include "core/GeneralScrProtocol.h"
#include "core/MenuCanvas.h"
#include "ui/CanvasMenuScr.h"
#include "engine/input/InputSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "monsters/MonsterAiScr.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "net/LocalRelayScr.h"
#include "net/ServerBtScr.h"
#include "net/ServerSaveList.h"
#include "engine/ui/InputField.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"

namespace karvoth {

using namespace protocol;

namespace {
CanvasScr* Hud(Engine& e) {
    GameObject* c = e.Find("Canvas");
    return c ? c->GetComponent<CanvasScr>() : nullptr;
}
}  // namespace

void GeneralScr::SubscribeMatchLayer() {
    _NakamaNetwork = GetComponent<NakamaNetwork>();
    // The flag lets this be called again without harm. A second round of subscriptions would run
    // each handler twice per event, for example handling every game message twice.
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
    n.OnRelayUnreachable.Subscribe(this, [this] {
        RelayUnreachable = true;
        // Drops the pending wish to host, so a later successful connection does not open a room
        // nobody asked for.
        createOnConnect_ = false;
        engine().log().Warning("no relay at the configured address; \"Host on this computer\" is offered");
    });
}

// ------------------------------------------------------------------ menu operations

void GeneralScr::ConnectToMaster() {
    if (_NakamaNetwork) _NakamaNetwork->Authenticate();
}

void GeneralScr::CreateRoom() {
    // Set when the room is requested, not when it is ready, because OnJoinedRoom already reads it
    // to tell a host from a guest.
    IsServer = true;
    if (_NakamaNetwork) _NakamaNetwork->CreateMatch();
}

void GeneralScr::CreatePrivateRoom() {
    IsServer = true;
    if (_NakamaNetwork) _NakamaNetwork->CreatePrivateMatch();
}

// The code the player typed in the main menu's "ConnectInput" field.
void GeneralScr::ConnectPrivateRoom() {
    GameObject* canvas = engine().Find("Canvas");
    if (!canvas) return;
    auto* menu = canvas->GetComponent<CanvasMenuScr>();
    // The menu's own reference is preferred, and the lookup by object name serves when it is not
    // set.
    GameObject* input = menu && menu->ConnectInput ? menu->ConnectInput.get()
                                                   : engine().Find("ConnectInput");
    auto* field = input ? input->GetComponent<InputField>() : nullptr;
    if (!field) return;
    // A code typed with spaces around it still joins.
    std::string code = field->text();
    while (!code.empty() && code.back() == ' ') code.pop_back();
    while (!code.empty() && code.front() == ' ') code.erase(code.begin());
    // Only spaces at the ends are cut: "  AB12 " joins as "AB12". A field holding nothing but
    // spaces is passed on as an empty code.
    JoinRoom(code);
}

void GeneralScr::JoinRoom(const std::string& Name) {
    // Clears what an earlier CreateRoom may have left, so this player enters as a guest.
    IsServer = false;
    if (_NakamaNetwork) _NakamaNetwork->ConnectToMatch(Name);
}

void GeneralScr::FindRooms() {
    if (_NakamaNetwork) _NakamaNetwork->FindMatch();
}

// ------------------------------------------------------------------ match layer events

void GeneralScr::HostOnThisComputer() {
    // Starts a relay inside this process, points the client at it and connects. The room itself is
    // created later, in OnMasterConnected, once the connection stands.
    auto* client = GetComponent<ClientScr>();
    if (!client || !_NakamaNetwork) return;
    auto* local = GetComponent<LocalRelayScr>();
    if (!local) local = gameObject().AddComponent<LocalRelayScr>();
    // The relay is started before the old session is closed, so a failed start leaves the current
    // connection and the client's settings as they were.
    if (!local->StartRelay(LocalRelayBindHost, client->ServerPort, client->GameId)) return;
    if (_NakamaNetwork->IsAuthenticated) FullDisconnect();
    client->ServerIP = "127.0.0.1";
    // The port is read back from the running relay instead of assuming that it got the one asked
    // for.
    client->ServerPort = local->port();
    RelayUnreachable = false;
    // Has to be set before ConnectToMaster, because the connection event looks at it to decide
    // between creating a room and listing rooms.
    createOnConnect_ = true;
    LocalHostAddress = local->ShareAddress();
    ConnectToMaster();
}

void GeneralScr::OnMasterConnected() {
    IsMultiplayer = true;
    RelayUnreachable = false;
    LoadMenu("1");
    if (createOnConnect_) {
        // Cleared before the room is created so the wish counts once; the next ordinary connection
        // goes to the room list again. The return keeps the delayed search from running beside the
        // new room.
        createOnConnect_ = false;
        CreateRoom();
        return;
    }
    Invoke("FindRooms", 1.0f);
}

void GeneralScr::OnJoinedRoom() {
    // Only the player who both runs the relay and hosts gets the room name added, so that the text
    // to pass on holds the address and the room together.
    if (auto* local = GetComponent<LocalRelayScr>(); local && local->running() && IsServer)
        LocalHostAddress = local->ShareAddress() + ", room " + MatchRoomName();
    if (!_ServerSaveList) _ServerSaveList = std::make_shared<ServerSaveList>();
    _ServerSaveList->LockServer(MatchRoomName());
    SendMyName();
    GoToScene("LobbyLevel", 0);
}

void GeneralScr::OnGetRooms(std::vector<Room>& _RoomsList) {
    // The list is kept even when it is not shown, so ShowRoomList can draw it later. The test
    // below lets it be drawn at once only on page 1 of the main menu, the page OnMasterConnected
    // opens.
    ListedRooms = _RoomsList;
    if (engine().scenes().activeSceneName() != "MainMenu" || MenuIdx != 1) return;
    ShowRoomList();
}

void GeneralScr::ShowRoomList() {
    GameObject* canvas = engine().Find("Canvas");
    auto* menu = canvas ? canvas->GetComponent<CanvasMenuScr>() : nullptr;
    GameObject* content = menu ? menu->ListOfServersContent.get() : nullptr;
    if (!content) return;
    Transform& list = content->transform();
    // The old rows go before the template is checked, so a missing template leaves an empty list
    // and not outdated rooms.
    for (int i = list.childCount(); i-- > 0;) engine().Destroy(&list.GetChild(i)->gameObject());
    if (GuiItemsToCreate.size() < 3 || !GuiItemsToCreate[2]) return;
    for (const Room& r : ListedRooms) {
        GameObject* bt = engine().Instantiate(GuiItemsToCreate[2], &list, false);
        if (!bt) continue;
        ServerBtObj = bt;
        if (auto* s = bt->GetComponent<ServerBtScr>()) {
            s->Name = r.Name;
            s->Title = r.Name;
            s->Stage = r.GameMode;
            // Two players in a room for four are shown as "2/4".
            s->Players = std::to_string(r.PlayersCount) + "/" + std::to_string(r.MaxPlayers);
        }
    }
}

void GeneralScr::OnDisconnected() {
    // The cursor is freed first, since the main menu cannot be used with the mouse while it is
    // locked. The match flags are cleared before the scene loads, so the menu does not start as if
    // still in a room.
    Input(engine()).SetCursorLocked(false);
    IsMultiplayer = false;
    IsServer = false;
    engine().scenes().LoadScene("MainMenu");
}

void GeneralScr::OnUserJoin(int32_t PlayerID) {
    // Only the host answers, so a newcomer is not sent a scene by each player in the room.
    if (IsMultiplayer && IsServer) StartCoroutine(SendRoomCor(PlayerID));
}

// A player who entered loads the scene the host is in, about a second after
// entering (the match layer's half second, then this one).
Task GeneralScr::SendRoomCor(int32_t PlayerID) {
    co_await Wait{0.5f};
    // Checked again after the wait, because in that half second the match may have ended or the
    // host may have changed.
    if (!IsMultiplayer || !IsServer) co_return;
    SceneManager& sm = engine().scenes();
    // The scene is read after the wait, so a host that has just changed level sends the new one.
    // It travels as a build index, so both sides need the same scene order.
    SendToUser(SceneChange{sm.GetBuildIndexByName(sm.activeSceneName()), 0}, PlayerID);
}

void GeneralScr::OnUserLeft(int32_t PlayerID) {
    // The nickname comes from the hero, so the chat line has to be written before the hero is
    // destroyed. Without a hero for that player nothing is shown.
    HeroScr* h = HeroOfPlayer(PlayerID, false);
    if (!h || !h->IsClient) return;
    if (mp::Contains(engine().scenes().activeSceneName(), "Level"))
        if (CanvasScr* hud = Hud(engine()))
            hud->ChatText("<color=red>" + h->Nickname + " left</color>");
    engine().Destroy(&h->gameObject());
}

void GeneralScr::OnConnectionFailed() {}

void GeneralScr::OnChangeServerToMe() {
    // Set before anything else, so that Sending broadcasts the host's state from its next run even
    // where this method returns early.
    IsServer = true;
    const std::string& scene = engine().scenes().activeSceneName();
    // The lobby must be tested first: "LobbyLevel" also contains "Level" and would otherwise go on
    // to the monsters part.
    if (mp::Contains(scene, "Lobby")) {
        if (CanvasScr* hud = Hud(engine()))
            if (GameObject* panel = hud->StageSelect.get()) panel->SetActive(true);
        return;
    }
    if (!mp::Contains(scene, "Level")) return;
    // The monsters now move by this player's path-finding.
    for (GameObject* o : engine().FindGameObjectsWithTag("Monsters")) {
        auto* ai = o->GetComponent<MonsterAiScr>();
        // The agent itself too (a client's monsters had it switched off), and
        // a chase the old host had going goes on.
        if (ai) ai->TakeUpDecisions();
        // The agent the monster's AI already holds is preferred, then one on the object itself. A
        // monster with neither is skipped.
        NavMeshAgent* agent = ai && ai->_PathAgent ? ai->_PathAgent : o->GetComponent<NavMeshAgent>();
        if (!agent) continue;
        agent->SetSearchEnabled(true);
        agent->canMove = true;
        agent->SetSmoothingEnabled(true);
    }
    CheckBugKeys();
}

// ------------------------------------------------------------------ names (case 19)

void GeneralScr::SendMyName() {
    SendToAll(MyName{Nickname});
}

// The name is taken from the message alone, so the line appears even before the new player has a
// hero here.
void GeneralScr::GetMyName(const Bytes& _data) {
    const MyName m = Read<MyName>(BufferRead, _data);
    GetNickname = m.Nickname;
    if (CanvasScr* hud = Hud(engine())) hud->ChatText("<color=green>" + m.Nickname + " joined</color>");
}

// ------------------------------------------------------------------ forwarding sends

void GeneralScr::SendMessageToAll(int32_t CaseNum, const std::vector<uint8_t>& Bytes) {
    // Without a match layer the message is dropped quietly, so callers need not check for one. The
    // same holds for the send to a single user.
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
    // The flags fall before the layer closes, so a handler that runs during the closing already
    // finds no match. Disconnect does it the other way round.
    IsMultiplayer = false;
    IsServer = false;
    if (_NakamaNetwork) _NakamaNetwork->FullDisconnect(false);
}

int32_t GeneralScr::MatchUserId() const {
    // Zero means that there is no match layer to ask.
    return _NakamaNetwork ? _NakamaNetwork->UserIdNow() : 0;
}

std::string GeneralScr::MatchRoomName() const {
    return _NakamaNetwork ? _NakamaNetwork->RoomName : std::string();
}

void GeneralScr::MatchChangeRoomSettings(const std::string& label) {
    if (_NakamaNetwork) _NakamaNetwork->ChangeRoomSettings(label);
}

// ------------------------------------------------------------------ saved progress

void GeneralScr::RestoreServerList(const std::string& stored) {
    // An empty list is put in place first, so the pointer is valid whichever way this method ends,
    // including after a failed load.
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
    st.SetString(kServerListAsideKey, stored);
    st.Save();
    engine().log().Error(std::string("saved server list: ") + why +
                         "; starting empty, the text was kept as \"" + kServerListAsideKey + "\"");
}

void GeneralScr::ServerSaving() {
    // The next run is booked before any early return. Moved to the end, saving would stop for good
    // the first time it ran in a menu or without a hero.
    Invoke("ServerSaving", 5.0f);
    const std::string& scene = engine().scenes().activeSceneName();
    // The lobby needs its own test because the name "LobbyLevel" contains "Level" as well.
    if (!IsMultiplayer || !mp::Contains(scene, "Level") || mp::Contains(scene, "Lobby")) return;
    HeroScr* hero = LocalHero();
    if (!hero) return;
    if (!_ServerSaveList) _ServerSaveList = std::make_shared<ServerSaveList>();
    // The entry is filed under the room's name and takes the level by build index, so reordering
    // the scenes would change what older entries point to.
    _ServerSaveList->AddServer(MatchRoomName(), engine().scenes().GetBuildIndexByName(scene), Lives,
                               hero->IsDie, EnergyBatteries, OxygenBalloons, Energy, Oxygen);
    ServerListStr = _ServerSaveList->Save();
    SettingsStore& st = engine().settings();
    st.SetString(kServerListStrKey, ServerListStr);
    // Written out at every run, so a crash costs roughly the last five seconds of progress.
    st.Save();
}

}  // namespace karvoth
