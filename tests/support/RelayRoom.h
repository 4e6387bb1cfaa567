#pragma once
// A room of N players on the real relay server: the relay library runs on
// 127.0.0.1 with a free port, each player is a full game engine (content
// installed, "GeneralObj" with the manager and the network components), and
// Connect() signs them all in and puts them in the first player's room. The
// engines step with a fixed dt while a test waits, bounded in frames and in
// wall time, for what the network should bring.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "relay/RelayServer.h"
#include "support/Engines.h"

namespace karvoth::testing {

// A game message as the manager's dispatch received it.
struct GotMessage {
    int caseNumber;
    std::vector<uint8_t> data;
    int sender;
};

// One player: its own engine and seed (as on its own machine), in the main menu.
struct RoomPlayer {
    std::unique_ptr<Engine> engine;
    GeneralScr* gm = nullptr;
    NakamaNetwork* match = nullptr;
    ClientScr* client = nullptr;
    std::vector<GotMessage> got;  // every game message, as it arrived

    RoomPlayer(const std::string& name, uint16_t port) {
        engine = std::make_unique<Engine>(TestConfig(name, std::hash<std::string>{}(name)));
        engine->log().SetPrintLevel(LogLevel::Error);
        InstallGameContent(*engine);
        engine->LoadSceneNow("MainMenu");
        gm = FindGeneralScr(*engine);
        GameObject& hub = gm->gameObject();
        match = hub.GetComponent<NakamaNetwork>();
        client = hub.GetComponent<ClientScr>();
        client->ServerPort = port;
        match->OnMessage.Subscribe(
            [this](int c, const std::vector<uint8_t>& d, int s) { got.push_back({c, d, s}); });
        engine->Step(kDt);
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
};

class RelayRoom {
public:
    // Starts the relay and `players` engines (player 0 will host); nobody is
    // connected yet (see Connect).
    explicit RelayRoom(int players, relay::RelayConfig config = QuietRelay()) {
        server_ = std::make_unique<relay::RelayServer>(config);
        server_->Start();
        for (int i = 0; i < players; ++i)
            players_.push_back(std::make_unique<RoomPlayer>(
                i == 0 ? "host" : "player" + std::to_string(i), server_->port()));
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
            if (!StepUntil([&] { return p->match->IsAuthenticated; }))
                return Fail(p->engine->config().name + " was never signed in");
            p->gm->IsMultiplayer = true;
        }
        RoomPlayer& h = host();
        h.gm->IsServer = true;
        h.match->CreateMatch();
        if (!StepUntil([&] { return h.match->IsSocketConnected; }))
            return Fail("the host's room never opened");
        for (size_t i = 1; i < players_.size(); ++i) {
            RoomPlayer& p = *players_[i];
            p.match->ConnectToMatch(h.match->RoomName);
            if (!StepUntil([&] { return p.match->IsSocketConnected; }))
                return Fail(p.engine->config().name + " never joined the room");
        }
        if (!StepUntil([&] { return h.client->PlayerList.size() == players_.size(); }))
            return Fail("the host lists " + std::to_string(h.client->PlayerList.size()) +
                        " players, not " + std::to_string(players_.size()));
        return true;
    }

    // Steps every engine a frame at a time until `pred` holds; false after
    // `maxFrames` frames or 5 s of wall time. The pause between frames only
    // lets the socket threads run; `pred` is what the test waits for.
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 1800) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int i = 0; i < maxFrames && std::chrono::steady_clock::now() < end; ++i) {
            if (pred()) return true;
            StepAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    void StepAll() {
        for (auto& p : players_) p->engine->Step(kDt);
    }

    RoomPlayer& host() { return *players_.front(); }
    RoomPlayer& player(size_t i) { return *players_.at(i); }
    size_t size() const { return players_.size(); }
    relay::RelayServer& server() { return *server_; }
    const std::string& error() const { return error_; }

private:
    bool Fail(std::string why) {
        error_ = std::move(why);
        return false;
    }
    std::unique_ptr<relay::RelayServer> server_;
    std::vector<std::unique_ptr<RoomPlayer>> players_;
    std::string error_;
};

}  // namespace karvoth::testing
