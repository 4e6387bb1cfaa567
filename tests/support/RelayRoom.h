#pragma once
// A room of N players on the real relay server: the relay library runs on
// 127.0.0.1 with a free port, each player is a full game engine (content
// installed, "GeneralObj" with the manager and the network components), its
// own world and seed as on its own machine.
//
// Two ways in: Connect() signs everybody in through the match layer and puts
// them in the first player's room (for tests of the layers below the game);
// Open() goes the way players do, through the game manager's menu
// operations: player 0 creates a public room, the others join it by its
// code, and all end up in "LobbyLevel" knowing player 0 as the host. Start()
// then has the host take everybody into a level.
//
// Engines step with a fixed dt. Each frame is followed by a bounded wait
// until what the engines sent has passed the relay and sits in the
// receivers' queues, so a message sent in one frame is read in the next
// however busy the machine is. Waits are bounded in frames and wall time;
// nothing sleeps to let time pass.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/GameContent.h"
#include "content/LevelBuilder.h"
#include "content/LevelMap.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "relay/RelayServer.h"
#include "world/ItemsScr.h"
#include "support/Engines.h"
#include "support/GameAssets.h"
#include "support/NetLab.h"

namespace karvoth::testing {

// A game message as the manager's dispatch received it.
struct GotMessage {
    int caseNumber;
    std::vector<uint8_t> data;
    int sender;
    float at;  // the receiver's game time
};

// Where the relay and the players are: all on loopback unless a lab (see
// NetLab.h) puts the relay on one host and the players on another. Then
// frames run at the wall clock's pace, as on real machines, instead of
// waiting for the network after each frame.
struct RoomLink {
    std::string relayNamespace, playersNamespace;
    std::string relayAddress;  // the relay host's address
    bool onLoopback() const { return relayNamespace.empty(); }
};

// A level every player's build lists as "RoomLevel" (the same index
// everywhere), made from map text; empty: none.
struct RoomLevel {
    std::string map;
    std::string side;
};

// One player: its own engine and seed, in the main menu.
struct RoomPlayer {
    std::unique_ptr<Engine> engine;
    GeneralScr* gm = nullptr;
    NakamaNetwork* match = nullptr;
    ClientScr* client = nullptr;
    DarkRiftClient* transport = nullptr;
    std::vector<GotMessage> got;  // every game message, as it arrived
    std::function<void(float)> afterStep;  // after each of its frames (a sound recorder)

    RoomPlayer(const std::string& name, uint16_t port, const RoomLevel& level = {}) {
        engine = std::make_unique<Engine>(TestConfig(name, std::hash<std::string>{}(name)));
        engine->log().SetPrintLevel(LogLevel::Error);
        engine->settings().SetString(GeneralScr::kNicknameKey, name);
        InstallGameContent(*engine, TestContent());
        if (!level.map.empty()) {
            auto map = std::make_shared<LevelMap>(
                ParseLevelMap(level.map, level.side, "room.map", "room.side"));
            auto list = engine->scenes().buildList();
            list.push_back("RoomLevel");
            engine->scenes().SetBuildList(list);
            engine->scenes().RegisterBuilder("RoomLevel", [map](Engine& e) {
                e.Instantiate(e.templates().Get("GeneralObj"));
                BuildLevel(e, *map);
            });
        }
        engine->LoadSceneNow("MainMenu");
        gm = FindGeneralScr(*engine);
        GameObject& hub = gm->gameObject();
        match = hub.GetComponent<NakamaNetwork>();
        client = hub.GetComponent<ClientScr>();
        transport = hub.GetComponent<DarkRiftClient>();
        client->ServerPort = port;
        match->OnMessage.Subscribe([this](int c, const std::vector<uint8_t>& d, int s) {
            got.push_back({c, d, s, engine->time().time()});
        });
        engine->Step(kDt);
    }
    // The first live item of this player's scene that `pick` accepts, or null.
    GameObject* FindItem(const std::function<bool(const ItemsScr&)>& pick) const {
        for (GameObject* o : engine->FindGameObjectsWithTag("Items"))
            if (ItemsScr* it = ItemOf(o); it && !o->isPendingDestroy() && pick(*it)) return o;
        return nullptr;
    }
    // The same item as `other` (of another player's scene), by identity.
    GameObject* SameItem(GameObject* other) const {
        const int32_t id = ItemOf(other)->ID;
        return FindItem([id](const ItemsScr& i) { return i.ID == id; });
    }
    // The first message of that case received, or null.
    const GotMessage* Find(int caseNumber) const {
        for (const GotMessage& g : got)
            if (g.caseNumber == caseNumber) return &g;
        return nullptr;
    }
    int Count(int caseNumber) const {
        int n = 0;
        for (const GotMessage& g : got) n += g.caseNumber == caseNumber;
        return n;
    }
    int id() const { return client->LocalPlayer; }
    const std::string& scene() const { return engine->scenes().activeSceneName(); }
    bool online() const { return match->IsSocketConnected; }
    HeroScr* hero() const {
        GameObject* h = gm->CurrentHero.get();
        return h ? h->GetComponent<HeroScr>() : nullptr;
    }
    // The image of another player's hero in this world, or null.
    HeroScr* remoteHero(int playerId) const {
        for (GameObject* o : engine->FindGameObjectsWithTag("Heroes"))
            if (auto* h = o->GetComponent<HeroScr>(); h && h->IsClient && h->PlayerID == playerId)
                return h;
        return nullptr;
    }
};

// The player's hero, aimed at `obj` (or at nothing), performs "Use" as the
// E key does.
inline void UseItem(RoomPlayer& p, GameObject* obj) {
    HeroScr* h = p.hero();
    ASSERT_TRUE(h->_InputActions);
    InputCallbackContext c;
    c.action = h->_InputActions->FindAction("Use");
    ASSERT_NE(c.action, nullptr);
    c.phase = InputActionPhase::Performed;
    c.value = Vector2(1.0f, 0.0f);
    h->SelectedItemObj = obj;
    h->OnInputAction(c);
}

class RelayRoom {
public:
    // Starts the relay and `players` engines (player 0 will host); nobody is
    // connected yet (see Connect and Open).
    explicit RelayRoom(int players, relay::RelayConfig config = QuietRelay(),
                       const RoomLevel& level = {}, const RoomLink& link = {})
        : link_(link) {
        if (link_.onLoopback()) {
            server_ = std::make_unique<relay::RelayServer>(config);
            server_->Start();
        } else {
            // The relay's sockets are made on its host; the players' (made
            // when they connect) on theirs, where this thread stays.
            config.host = link_.relayAddress;
            server_ = std::make_unique<relay::RelayServer>(config);
            {
                InNetns relayHost(link_.relayNamespace);
                server_->Start();
            }
            playersHost_ = std::make_unique<InNetns>(link_.playersNamespace);
        }
        for (int i = 0; i < players; ++i) {
            players_.push_back(std::make_unique<RoomPlayer>(
                i == 0 ? "host" : "player" + std::to_string(i), server_->port(), level));
            if (!link_.onLoopback()) players_.back()->client->ServerIP = link_.relayAddress;
        }
        paceStart_ = std::chrono::steady_clock::now();
    }
    ~RelayRoom() {
        players_.clear();  // their sockets close before the relay stops
        server_->Stop();
    }
    RelayRoom(const RelayRoom&) = delete;
    RelayRoom& operator=(const RelayRoom&) = delete;

    static relay::RelayConfig QuietRelay() {
        relay::RelayConfig c;
        c.statsInterval = std::chrono::milliseconds(0);
        c.logLevel = relay::LogLevel::Error;
        return c;
    }

    // Signs every player in, makes player 0 host a room and brings the
    // others into it; true once the host lists every player. On false,
    // `error` says which step did not happen.
    bool Connect() {
        for (auto& p : players_) {
            p->match->Authenticate();
            if (!WaitConnected(*p) || !StepUntil([&] { return p->match->IsAuthenticated; }))
                return Fail(p->engine->config().name + " was never signed in");
            p->gm->IsMultiplayer = true;
        }
        RoomPlayer& h = host();
        h.gm->IsServer = true;
        h.match->CreateMatch();
        if (!StepUntil([&] { return h.match->IsSocketConnected; }))
            return Fail("the host's room never opened");
        code_ = h.match->RoomName;
        for (size_t i = 1; i < players_.size(); ++i) {
            RoomPlayer& p = *players_[i];
            p.match->ConnectToMatch(code_);
            if (!StepUntil([&] { return p.match->IsSocketConnected; }))
                return Fail(p.engine->config().name + " never joined the room");
        }
        if (!StepUntil([&] { return h.client->PlayerList.size() == players_.size(); }))
            return Fail("the host lists " + std::to_string(h.client->PlayerList.size()) +
                        " players, not " + std::to_string(players_.size()));
        return true;
    }

    // Player 0 creates a public room from the menu and the others join it by
    // its code; true once all are in "LobbyLevel" and know player 0 as host.
    bool Open() {
        RoomPlayer& h = host();
        h.gm->ConnectToMaster();
        if (!WaitConnected(h) || !StepUntil([&] { return h.gm->IsMultiplayer; }))
            return Fail("the host was not accepted by the relay");
        h.gm->CreateRoom();
        if (!StepUntil([&] { return h.online() && h.scene() == "LobbyLevel"; }))
            return Fail("the host's room was not created");
        code_ = h.match->RoomName;
        for (size_t i = 1; i < players_.size(); ++i)
            if (!Join(i)) return false;
        const bool gathered = StepUntil([&] {
            return All([&](RoomPlayer& p) {
                return p.scene() == "LobbyLevel" && p.client->PlayerList.size() == players_.size() &&
                       (&p == &h || p.match->ServerUserID == h.id());
            });
        });
        return gathered || Fail("the players did not all gather in the lobby with the host known");
    }
    // Player i connects from the menu and joins the room by its code.
    bool Join(size_t i) {
        RoomPlayer& p = player(i);
        p.gm->ConnectToMaster();
        if (!WaitConnected(p) || !StepUntil([&] { return p.gm->IsMultiplayer; }))
            return Fail(p.engine->config().name + " was not accepted by the relay");
        p.gm->JoinRoom(code_);
        return StepUntil([&] { return p.online() && p.scene() == "LobbyLevel"; }) ||
               Fail(p.engine->config().name + " could not join room " + code_);
    }
    // Player `hostIndex` (the host) takes everybody into `level`; true once
    // every player still in the room plays it with its items numbered.
    bool Start(size_t hostIndex, const std::string& level) {
        player(hostIndex).gm->GoToScene(level, 0);
        return StepUntil([&] {
                   return All([&](RoomPlayer& p) {
                       return !p.online() || (p.scene() == level && p.gm->IsIdsReady && p.hero());
                   });
               }) ||
               Fail("not everybody reached " + level);
    }
    // Player i's connection is cut, as by a lost network: its socket closes.
    void Cut(size_t i) { player(i).transport->Disconnect(); }

    // Steps every engine a frame at a time until `pred` holds; false after
    // `maxFrames` frames or 20 s of wall time.
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 3000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            StepAll();
        }
        return pred();
    }
    // One frame of every engine, then the network settles (on loopback) or
    // the wall clock catches up with the frame (over a lab's links).
    void StepAll() {
        for (auto& p : players_) {
            p->engine->Step(kDt);
            if (p->afterStep) p->afterStep(kDt);
        }
        if (link_.onLoopback()) {
            Settle();
            return;
        }
        ++paced_;
        const auto due = paceStart_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                          std::chrono::duration<double>(paced_ * double(kDt)));
        const auto now = std::chrono::steady_clock::now();
        if (due > now) {
            std::this_thread::sleep_until(due);
        } else if (now - due > std::chrono::milliseconds(250)) {
            // Far behind (a slow frame): carry on from now rather than race.
            paceStart_ = now;
            paced_ = 0;
        }
    }
    // Frames of game time, waiting for nothing.
    void RunFor(float seconds) {
        const int frames = int(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) StepAll();
    }
    bool All(const std::function<bool(RoomPlayer&)>& pred) {
        for (auto& p : players_)
            if (!pred(*p)) return false;
        return true;
    }

    RoomPlayer& host() { return *players_.front(); }
    RoomPlayer& player(size_t i) { return *players_.at(i); }
    RoomPlayer& operator[](size_t i) { return player(i); }
    size_t size() const { return players_.size(); }
    relay::RelayServer& server() { return *server_; }
    const std::string& code() const { return code_; }
    const std::string& error() const { return error_; }

private:
    // Until everything sent has been read by the relay and everything the
    // relay queued sits in a receiver's queue (bounded: a message to a
    // socket that closed never arrives).
    void Settle() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
        while (std::chrono::steady_clock::now() < end) {
            int64_t sent = 0, got = 0;
            for (auto& p : players_) {
                sent += p->transport->SentMessages;
                got += p->transport->ReceivedMessages +
                       int64_t(p->transport->_Client ? p->transport->_Client->QueuedEvents() : 0);
            }
            const relay::RelayStats st = server_->stats();
            if (st.messagesIn >= sent && got >= st.messagesOut) return;
            std::this_thread::yield();
        }
    }
    // The player's socket is open and the relay has taken it (it then talks
    // first). Waited for without frames, so game time does not run ahead of
    // the relay's clock meanwhile.
    bool WaitConnected(RoomPlayer& p) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ++connects_;
        while (!p.transport->IsConnected() || server_->stats().accepted < connects_) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    bool Fail(std::string why) {
        error_ = std::move(why);
        ADD_FAILURE() << "room: " << error_;
        return false;
    }

    RoomLink link_;
    std::unique_ptr<relay::RelayServer> server_;
    std::unique_ptr<InNetns> playersHost_;  // left after the players are gone
    std::chrono::steady_clock::time_point paceStart_;
    int64_t paced_ = 0;
    std::vector<std::unique_ptr<RoomPlayer>> players_;
    std::string code_;
    std::string error_;
    int64_t connects_ = 0;  // sockets the relay must have accepted by now
};

}  // namespace karvoth::testing
