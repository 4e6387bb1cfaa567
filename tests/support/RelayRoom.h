#pragma once
// A room of N players on the real relay server over loopback: a relay on a
// free port and N full game engines (the game's content, its scenes, the hub
// on "GeneralObj"), each its own world as on separate machines. Open() makes
// player 0 create a room through the game manager's menu operations and the
// others join it by its code, so every test starts where players would: all
// in "LobbyLevel", with the host announced to everybody.
//
// Engines step with a fixed dt. Waits are bounded loops over a condition,
// in frames and in wall time; between frames the loop yields to the socket
// threads, it never sleeps to let time pass.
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
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "relay/RelayServer.h"

namespace karvoth::support {

inline constexpr float kRoomDt = 1.0f / 60.0f;

struct RoomPlayer {
    std::unique_ptr<Engine> engine;
    GeneralScr* gm = nullptr;
    NakamaNetwork* match = nullptr;
    ClientScr* client = nullptr;
    DarkRiftClient* transport = nullptr;

    // `levelMap` non-empty: every player's build also lists "RoomLevel",
    // built from that map text and sidecar (the same index everywhere).
    RoomPlayer(const std::string& name, uint16_t port, const std::string& levelMap = "",
               const std::string& levelSide = "") {
        engine = std::make_unique<Engine>(EngineConfig{
            .name = name, .inMemorySettings = true, .seed = std::hash<std::string>{}(name)});
        engine->log().SetPrintLevel(LogLevel::Error);
        engine->log().SetCapture(true);
        engine->settings().SetString(GeneralScr::kNicknameKey, name);
        InstallGameContent(*engine);
        if (!levelMap.empty()) {
            auto map = std::make_shared<LevelMap>(
                ParseLevelMap(levelMap, levelSide, "room.map", "room.side"));
            auto list = engine->scenes().buildList();
            list.push_back("RoomLevel");
            engine->scenes().SetBuildList(list);
            engine->scenes().RegisterBuilder("RoomLevel", [map](Engine& e) {
                e.Instantiate(e.templates().Get("GeneralObj"));
                BuildLevel(e, *map);
            });
        }
        engine->LoadSceneNow("MainMenu");
        GameObject* hub = engine->Find("GeneralObj");
        gm = hub->GetComponent<GeneralScr>();
        match = hub->GetComponent<NakamaNetwork>();
        client = hub->GetComponent<ClientScr>();
        transport = hub->GetComponent<DarkRiftClient>();
        client->ServerPort = port;
        engine->Step(kRoomDt);
    }
    int id() const { return client->LocalPlayer; }
    const std::string& scene() const { return engine->scenes().activeSceneName(); }
    HeroScr* hero() const {
        GameObject* h = gm->CurrentHero.get();
        return h ? h->GetComponent<HeroScr>() : nullptr;
    }
    // The image of another player's hero in this world, or nullptr.
    HeroScr* remoteHero(int playerId) const {
        for (GameObject* o : engine->FindGameObjectsWithTag("Heroes"))
            if (auto* h = o->GetComponent<HeroScr>(); h && h->IsClient && h->PlayerID == playerId)
                return h;
        return nullptr;
    }
    bool online() const { return match->IsSocketConnected; }
};

class RelayRoom {
public:
    explicit RelayRoom(int players, const std::string& levelMap = "",
                       const std::string& levelSide = "") {
        relay::RelayConfig cfg;
        cfg.statsInterval = std::chrono::milliseconds(0);
        cfg.logLevel = relay::LogLevel::Error;
        server_ = std::make_unique<relay::RelayServer>(cfg);
        server_->Start();
        for (int i = 0; i < players; ++i)
            players_.push_back(
                std::make_unique<RoomPlayer>("Player" + std::to_string(i + 1), server_->port(),
                                             levelMap, levelSide));
    }
    ~RelayRoom() {
        players_.clear();
        server_->Stop();
    }

    int size() const { return int(players_.size()); }
    RoomPlayer& operator[](int i) { return *players_.at(size_t(i)); }
    relay::RelayServer& server() { return *server_; }
    const std::string& code() const { return code_; }

    // One frame of every engine, then a bounded wait until what they sent
    // has passed the relay and sits in the receivers' queues, so a message
    // sent in a frame is read in the next one however busy the machine is.
    void StepAll() {
        for (auto& p : players_)
            if (p) p->engine->Step(kRoomDt);
        Settle();
    }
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
    // Steps every engine until `pred` holds; false after `maxFrames` frames
    // or `wallSeconds` of real time, whichever comes first.
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 3000,
                   double wallSeconds = 20.0) {
        const auto end = std::chrono::steady_clock::now() +
                         std::chrono::duration<double>(wallSeconds);
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            StepAll();
            std::this_thread::yield();
        }
        return pred();
    }
    // Frames of game time, waiting for nothing.
    void RunFor(float seconds) {
        const int frames = int(seconds / kRoomDt + 0.5f);
        for (int i = 0; i < frames; ++i) StepAll();
    }
    bool All(const std::function<bool(RoomPlayer&)>& pred) {
        for (auto& p : players_)
            if (p && !pred(*p)) return false;
        return true;
    }

    // Player 0 creates a public room, the others join it by its code; true
    // once all are in "LobbyLevel" and know player 0 as the host.
    bool Open() {
        RoomPlayer& host = (*this)[0];
        host.gm->ConnectToMaster();
        if (!WaitConnected(host) || !StepUntil([&] { return host.gm->IsMultiplayer; }))
            return Fail("player 1 was not accepted by the relay");
        host.gm->CreateRoom();
        if (!StepUntil([&] { return host.online() && host.scene() == "LobbyLevel"; }))
            return Fail("player 1's room was not created");
        code_ = host.match->RoomName;
        for (int i = 1; i < size(); ++i)
            if (!Join(i)) return Fail("player " + std::to_string(i + 1) + " could not join");
        const bool settled = StepUntil([&] {
            return All([&](RoomPlayer& p) {
                return p.scene() == "LobbyLevel" && int(p.client->PlayerList.size()) == size() &&
                       (&p == &host || p.match->ServerUserID == host.id());
            });
        });
        return settled || Fail("the players did not all gather in the lobby with the host known");
    }
    // Player i connects and joins the room by its code.
    bool Join(int i) {
        RoomPlayer& p = (*this)[i];
        p.gm->ConnectToMaster();
        if (!WaitConnected(p) || !StepUntil([&] { return p.gm->IsMultiplayer; })) return false;
        p.gm->JoinRoom(code_);
        return StepUntil([&] { return p.online() && p.scene() == "LobbyLevel"; });
    }
    // The host starts `level`; true once every player in the room plays it
    // with its items numbered.
    bool Start(int hostIndex, const std::string& level) {
        (*this)[hostIndex].gm->GoToScene(level, 0);
        return StepUntil([&] {
            return All([&](RoomPlayer& p) {
                return !p.online() || (p.scene() == level && p.gm->IsIdsReady && p.hero());
            });
        });
    }
    // The socket of a player who asked to connect is open (the relay then
    // talks first). Waited for without frames, so game time does not run
    // ahead of the relay's clock meanwhile.
    bool WaitConnected(RoomPlayer& p) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        ++connects_;
        while (!p.transport->IsConnected() || server_->stats().accepted < connects_) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::yield();
        }
        return true;
    }
    // Player i's connection is cut, as by a lost network: its socket closes.
    void Cut(int i) { (*this)[i].transport->Disconnect(); }

private:
    static bool Fail(const std::string& why) {
        ADD_FAILURE() << "room: " << why;
        return false;
    }
    std::unique_ptr<relay::RelayServer> server_;
    std::vector<std::unique_ptr<RoomPlayer>> players_;
    std::string code_;
    int64_t connects_ = 0;  // sockets the relay must have accepted by now
};

}  // namespace karvoth::support
