#pragma once
// Headless players for network tests: each has its own engine with a
// "GeneralObj" carrying the transport, the relay client and the match layer,
// and a recorder on every match-layer event. Engines step with a fixed dt
// while a test waits (bounded in frames and in wall time) for the network.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "support/Engines.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"

namespace karvoth::testing {


struct Received {
    int caseNumber;
    std::vector<uint8_t> payload;
    int sender;
};

struct NetPlayer {
    std::unique_ptr<Engine> engine;
    GameObject* obj = nullptr;
    DarkRiftClient* transport = nullptr;
    ClientScr* client = nullptr;
    NakamaNetwork* match = nullptr;

    // Every match-layer event, in the order raised ("OnUserJoin:12", ...).
    std::vector<std::string> events;
    std::vector<Received> messages;
    std::vector<Room> lastRoomList;
    std::vector<std::string> errors;

    NetPlayer(const std::string& name, int port, const std::string& appVersion = "") {
        // Each player its own seed, as on separate machines: match names differ.
        uint64_t seed = std::hash<std::string>{}(name);
        engine = std::make_unique<Engine>(TestConfig(name, seed));
        engine->log().SetPrintLevel(LogLevel::Error);
        engine->log().SetCapture(true);
        if (!appVersion.empty()) engine->platform().version = appVersion;
        obj = engine->CreateGameObject("GeneralObj");
        transport = obj->AddComponent<DarkRiftClient>();
        client = obj->AddComponent<ClientScr>();
        match = obj->AddComponent<NakamaNetwork>();
        client->ServerPort = port;
        Record();
        engine->Step(kDt);  // Start: the components find each other
    }

    void Record() {
        auto& m = *match;
        auto simple = [this](const char* n) { return [this, n] { events.push_back(n); }; };
        m.OnConnected.Subscribe(simple("OnConnected"));
        m.OnPhoDisconnected.Subscribe(simple("OnPhoDisconnected"));
        m.OnMatchConnected.Subscribe(simple("OnMatchConnected"));
        m.OnMatchGamemodeRefresh.Subscribe(
            [this](Room& r) { events.push_back("OnMatchGamemodeRefresh:" + r.GameMode); });
        m.OnMatchFound.Subscribe([this](std::vector<Room>& rooms) {
            lastRoomList = rooms;
            events.push_back("OnMatchFound:" + std::to_string(rooms.size()));
        });
        m.OnLogout.Subscribe(simple("OnLogout"));
        m.OnLogged.Subscribe(simple("OnLogged"));
        m.OnError.Subscribe([this](const std::string& e) {
            errors.push_back(e);
            events.push_back("OnError");
        });
        m.OnMessage.Subscribe([this](int c, const std::vector<uint8_t>& p, int s) {
            messages.push_back({c, p, s});
            events.push_back("OnMessage:" + std::to_string(c) + ":" + std::to_string(s));
        });
        m.OnUserJoin.Subscribe(
            [this](int id) { events.push_back("OnUserJoin:" + std::to_string(id)); });
        m.OnUserLeft.Subscribe(
            [this](int id) { events.push_back("OnUserLeft:" + std::to_string(id)); });
        m.OnChangeServerToMe.Subscribe(simple("OnChangeServerToMe"));
        m.OnConnectRoomFailed.Subscribe(
            [this](const std::string&) { events.push_back("OnConnectRoomFailed"); });
        m.OnConnectFailed.Subscribe(simple("OnConnectFailed"));
    }

    bool Saw(const std::string& e) const {
        return std::find(events.begin(), events.end(), e) != events.end();
    }
    int Count(const std::string& e) const {
        return int(std::count(events.begin(), events.end(), e));
    }
    int id() const { return client->LocalPlayer; }
    void Step() { engine->Step(kDt); }
};

class NetWorld {
public:
    std::vector<std::unique_ptr<NetPlayer>> players;

    NetPlayer& Add(const std::string& name, int port, const std::string& appVersion = "") {
        players.push_back(std::make_unique<NetPlayer>(name, port, appVersion));
        return *players.back();
    }
    void StepAll() {
        for (auto& p : players)
            if (p) p->Step();
    }
    // Steps every engine until pred holds; false after maxFrames frames or
    // 5 s of wall time.
    bool StepUntil(const std::function<bool()>& pred, int maxFrames = 1800) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int i = 0; i < maxFrames; ++i) {
            if (pred()) return true;
            if (std::chrono::steady_clock::now() > end) return false;
            StepAll();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    void RunFor(float seconds) {
        int frames = int(seconds / kDt + 0.5f);
        for (int i = 0; i < frames; ++i) StepAll();
    }
};

}  // namespace karvoth::testing
