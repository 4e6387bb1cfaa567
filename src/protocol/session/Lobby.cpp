// The lobby side of the match layer: private codes, hosting on this
// computer, room lists, names, bringing a new player into the host's scene,
// players leaving, taking over as host, and saving progress per room.
#include "protocol/session/Lobby.h"

#include "engine/navigation/NavMeshAgent.h"
#include "engine/ui/InputField.h"
#include "monsters/MonsterAiScr.h"
#include "net/ClientScr.h"
#include "net/LocalRelayScr.h"
#include "net/NakamaNetwork.h"
#include "ui/ServerBtScr.h"
#include "net/ServerSaveList.h"
#include "player/HeroScr.h"
#include "protocol/session/SessionLink.h"
#include "ui/CanvasMenuScr.h"
#include "ui/CanvasScr.h"

namespace karvoth {

using namespace protocol;

namespace {
bool Has(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}
}  // namespace

// Clearing createOnConnect_ ends a hosting attempt that failed. Left set, it would make the next
// successful connection, perhaps to a different relay, open a room by itself in OnMasterConnected.
void Lobby::OnRelayUnreachable() {
    s_.gm().RelayUnreachable = true;
    createOnConnect_ = false;
    s_.world().log().Warning("no relay at the configured address; \"Host on this computer\" is offered");
}

// The code the player typed in the main menu's "ConnectInput" field.
void Lobby::ConnectPrivateRoom() {
    GeneralScr& g = s_.gm();
    GameObject* canvas = s_.world().Find("Canvas");
    if (!canvas) return;
    auto* menu = canvas->GetComponent<CanvasMenuScr>();
    // The menu's own reference is preferred; a search by object name covers a menu that has none
    // set.
    GameObject* input = menu && menu->ConnectInput ? menu->ConnectInput.get()
                                                   : s_.world().Find("ConnectInput");
    auto* field = input ? input->GetComponent<InputField>() : nullptr;
    if (!field) return;
    // A code typed with spaces around it still joins.
    std::string code = field->text();
    while (!code.empty() && code.back() == ' ') code.pop_back();
    while (!code.empty() && code.front() == ' ') code.erase(code.begin());
    g.JoinRoom(code);
}

// Starts or reuses the relay component and points the client at it. The room itself is created
// later, when OnMasterConnected finds createOnConnect_ set.
void Lobby::HostOnThisComputer() {
    GeneralScr& g = s_.gm();
    auto* client = g.GetComponent<ClientScr>();
    if (!client || !g._NakamaNetwork) return;
    auto* local = g.GetComponent<LocalRelayScr>();
    if (!local) local = g.gameObject().AddComponent<LocalRelayScr>();
    // The relay starts before anything else changes, so a failed start leaves the current
    // connection and the client's address as they were.
    if (!local->StartRelay(g.LocalRelayBindHost, client->ServerPort, client->GameId)) return;
    if (g._NakamaNetwork->IsAuthenticated) g.FullDisconnect();
    client->ServerIP = "127.0.0.1";
    // The port is read back from the relay, so the client follows the one it reports even when
    // that differs from the one asked for.
    client->ServerPort = local->port();
    g.RelayUnreachable = false;
    // Must be set before ConnectToMaster, because OnMasterConnected reads it to choose between
    // creating a room and looking for one.
    createOnConnect_ = true;
    g.LocalHostAddress = local->ShareAddress();
    g.ConnectToMaster();
}

void Lobby::OnMasterConnected() {
    GeneralScr& g = s_.gm();
    g.IsMultiplayer = true;
    g.RelayUnreachable = false;
    g.LoadMenu("1");
    if (createOnConnect_) {
        // Cleared before the room is created, so a later reconnect goes back to listing rooms
        // instead of hosting again.
        createOnConnect_ = false;
        g.CreateRoom();
        return;
    }
    g.Invoke("FindRooms", 1.0f);
}

void Lobby::OnJoinedRoom() {
    GeneralScr& g = s_.gm();
    // Only a host whose local relay is running gets the room name added to the address it shows;
    // the name is not known before the room is joined.
    if (auto* local = g.GetComponent<LocalRelayScr>(); local && local->running() && g.IsServer)
        g.LocalHostAddress = local->ShareAddress() + ", room " + s_.MatchRoomName();
    if (!g._ServerSaveList) g._ServerSaveList = std::make_shared<ServerSaveList>();
    g._ServerSaveList->LockServer(s_.MatchRoomName());
    SendMyName();
    g.GoToScene("LobbyLevel", 0);
}

void Lobby::OnGetRooms(std::vector<Room>& _RoomsList) {
    GeneralScr& g = s_.gm();
    // Kept even when the menu is not showing the list, since ShowRoomList draws from ListedRooms
    // and not from the argument.
    g.ListedRooms = _RoomsList;
    if (s_.world().scenes().activeSceneName() != "MainMenu" || g.MenuIdx != 1) return;
    ShowRoomList();
}

void Lobby::ShowRoomList() {
    GeneralScr& g = s_.gm();
    GameObject* canvas = s_.world().Find("Canvas");
    auto* menu = canvas ? canvas->GetComponent<CanvasMenuScr>() : nullptr;
    GameObject* content = menu ? menu->ListOfServersContent.get() : nullptr;
    if (!content) return;
    Transform& list = content->transform();
    // Counting down keeps the remaining indices valid whether a child leaves the list at once or
    // later. The old buttons go before the prefab check, so a missing prefab leaves an empty list
    // and not a stale one.
    for (int i = list.childCount(); i-- > 0;) s_.world().Destroy(&list.GetChild(i)->gameObject());
    if (g.GuiItemsToCreate.size() < 3 || !g.GuiItemsToCreate[2]) return;
    for (const Room& r : g.ListedRooms) {
        GameObject* bt = s_.world().Instantiate(g.GuiItemsToCreate[2], &list, false);
        if (!bt) continue;
        g.ServerBtObj = bt;
        if (auto* s = bt->GetComponent<ServerBtScr>()) {
            s->Name = r.Name;
            s->Title = r.Name;
            s->Stage = r.GameMode;
            // Two players in a room for four reads "2/4".
            s->Players = std::to_string(r.PlayersCount) + "/" + std::to_string(r.MaxPlayers);
        }
    }
}

void Lobby::OnUserJoin(int32_t PlayerID) {
    GeneralScr& g = s_.gm();
    // Only the host answers; otherwise each player in the room would send the newcomer a scene
    // change.
    if (g.IsMultiplayer && g.IsServer) s_.owner().StartCoroutine(SendRoomCor(PlayerID));
}

// A player who entered loads the scene the host is in, about a second after
// entering (the match layer's half second, then this one).
Task Lobby::SendRoomCor(int32_t PlayerID) {
    GeneralScr& g = s_.gm();
    co_await Wait{0.5f};
    // Hosting or the match may have ended during the wait, so both are tested again. The scene is
    // also read after the wait, so the newcomer gets the current one. The 0 marks this as no
    // restart, which lets a player already in that scene ignore it.
    if (!g.IsMultiplayer || !g.IsServer) co_return;
    SceneManager& sm = s_.world().scenes();
    s_.SendToUser(SceneChange{sm.GetBuildIndexByName(sm.activeSceneName()), 0}, PlayerID);
}

void Lobby::OnUserLeft(int32_t PlayerID) {
    HeroScr* h = s_.HeroOfPlayer(PlayerID, false);
    // The lookup also accepts the local hero, so this test keeps a player's own hero from being
    // destroyed.
    if (!h || !h->IsClient) return;
    // "LobbyLevel" contains "Level" too, so the line also appears in the lobby. It is written
    // before Destroy because it reads the nickname from the hero.
    if (s_.SceneHas("Level"))
        if (CanvasScr* hud = s_.Hud())
            hud->ChatText("<color=red>" + h->Nickname + " left</color>");
    s_.world().Destroy(&h->gameObject());
}

void Lobby::OnChangeServerToMe() {
    GeneralScr& g = s_.gm();
    g.IsServer = true;
    const std::string& scene = s_.world().scenes().activeSceneName();
    // The lobby has to be tested first: "LobbyLevel" would also pass the "Level" test below and be
    // treated as a level with monsters.
    if (Has(scene, "Lobby")) {
        if (CanvasScr* hud = s_.Hud())
            if (GameObject* panel = hud->StageSelect.get()) panel->SetActive(true);
        return;
    }
    if (!Has(scene, "Level")) return;
    // The monsters now move by this player's path-finding.
    for (GameObject* o : s_.world().FindGameObjectsWithTag("Monsters")) {
        auto* ai = o->GetComponent<MonsterAiScr>();
        // The agent itself too (a client's monsters had it switched off), and
        // a chase the old host had going goes on.
        if (ai) ai->TakeUpDecisions();
        // The agent the monster script holds comes first, then one on the object itself; a monster
        // with neither is skipped.
        NavMeshAgent* agent = ai && ai->_PathAgent ? ai->_PathAgent : o->GetComponent<NavMeshAgent>();
        if (!agent) continue;
        agent->SetSearchEnabled(true);
        agent->canMove = true;
        agent->SetSmoothingEnabled(true);
    }
    g.CheckBugKeys();
}

void Lobby::SendMyName() {
    GeneralScr& g = s_.gm();
    s_.SendToAll(MyName{g.Nickname});
}

void Lobby::Handle(const MyName& m, int32_t) {
    // Holds only the latest name received; a further MyName overwrites it.
    s_.gm().GetNickname = m.Nickname;
    if (CanvasScr* hud = s_.Hud()) hud->ChatText("<color=green>" + m.Nickname + " joined</color>");
}

void Lobby::ServerSaving() {
    GeneralScr& g = s_.gm();
    // Re-arms itself before any early return, so the five-second cycle goes on through menus, the
    // lobby and moments without a hero.
    g.Invoke("ServerSaving", 5.0f);
    const std::string& scene = s_.world().scenes().activeSceneName();
    // Both name tests are needed, as "LobbyLevel" passes the first. There is no host test, so
    // clients record their progress in the room as well.
    if (!g.IsMultiplayer || !Has(scene, "Level") || Has(scene, "Lobby")) return;
    HeroScr* hero = s_.LocalHero();
    if (!hero) return;
    if (!g._ServerSaveList) g._ServerSaveList = std::make_shared<ServerSaveList>();
    g._ServerSaveList->AddServer(s_.MatchRoomName(), s_.world().scenes().GetBuildIndexByName(scene), g.Lives,
                               hero->IsDie, g.EnergyBatteries, g.OxygenBalloons, g.Energy, g.Oxygen);
    // Save comes after AddServer so that the stored string includes the entry just written.
    g.ServerListStr = g._ServerSaveList->Save();
    SettingsStore& st = s_.world().settings();
    st.SetString(GeneralScr::kServerListStrKey, g.ServerListStr);
    st.Save();
}

}  // namespace karvoth
