#pragma once

// The fixture of the relay's loopback tests: an in-process server whose log
// lines are kept, identified players, and readers for the common answers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "relay/RelayServer.h"
#include "support/RelayTestClient.h"

namespace karvoth::testing {

using relay::RelayConfig;
using relay::RelayServer;
using namespace std::chrono_literals;

class RelayFixture : public ::testing::Test {
protected:
    // Event loops of the server under test: KARVOTH_RELAY_TEST_THREADS, else
    // 1 (the sanitizer run repeats the suite with 4).
    static int DefaultThreads() {
        const char* v = std::getenv("KARVOTH_RELAY_TEST_THREADS");
        return v && *v ? std::atoi(v) : 1;
    }
    // Busy polling of the loops, in microseconds: KARVOTH_RELAY_TEST_BUSY_POLL,
    // else off (ctest repeats the suite with it on).
    static std::chrono::microseconds DefaultBusyPoll() {
        const char* v = std::getenv("KARVOTH_RELAY_TEST_BUSY_POLL");
        return std::chrono::microseconds(v && *v ? std::atoi(v) : 0);
    }
    // io_uring for the sends: KARVOTH_RELAY_TEST_IO_URING=1 (ctest repeats
    // the suite with it).
    static bool DefaultIoUring() {
        const char* v = std::getenv("KARVOTH_RELAY_TEST_IO_URING");
        return v && std::string(v) == "1";
    }
    void StartServer(RelayConfig config = {}) {
        if (config.threads == 1) config.threads = DefaultThreads();
        if (config.busyPoll.count() == 0) config.busyPoll = DefaultBusyPoll();
        if (!config.ioUring) config.ioUring = DefaultIoUring();
        config.statsInterval = 0ms;
        config.logLevel = relay::LogLevel::Info;
        config.logSink = [this](relay::LogLevel, std::string_view line) {
            std::lock_guard lock(logMutex_);
            log_.emplace_back(line);
        };
        server_ = std::make_unique<RelayServer>(config);
        server_->Start();
    }
    void SetUp() override {}
    void TearDown() override {
        if (server_) server_->Stop();
    }

    std::unique_ptr<TestClient> Player() {
        if (!server_) StartServer();
        auto c = std::make_unique<TestClient>(server_->port());
        EXPECT_EQ(c->Identify(), RelayTag::Accepted);
        return c;
    }

    // A player through the WebSocket door; starts a server with the door
    // when none runs.
    std::unique_ptr<TestClient> WsPlayer(const std::string& origin = "") {
        if (!server_) {
            RelayConfig config;
            config.wsEnabled = true;
            StartServer(config);
        }
        auto c = std::make_unique<TestClient>(server_->wsPort(), TestClient::WebSocket{origin});
        EXPECT_EQ(c->Identify(), RelayTag::Accepted);
        return c;
    }

    // `count` listed rooms with 200-character names, each held by its
    // creator: twenty make a room list answer of about 4.5 KB.
    std::vector<std::unique_ptr<TestClient>> LongNamedRooms(int count) {
        std::vector<std::unique_ptr<TestClient>> owners;
        for (int i = 0; i < count; ++i) {
            owners.push_back(Player());
            owners.back()->Create(std::string(200, static_cast<char>('a' + i)));
        }
        return owners;
    }

    bool LogContains(const std::string& text) {
        std::lock_guard lock(logMutex_);
        for (const auto& l : log_) {
            if (l.find(text) != std::string::npos) return true;
        }
        return false;
    }

    std::unique_ptr<RelayServer> server_;
    std::mutex logMutex_;
    std::vector<std::string> log_;
};

inline Bytes B(std::initializer_list<std::uint8_t> b) { return Bytes(b); }

struct GameMsg {
    std::int32_t caseNumber;
    Bytes payload;
    std::int32_t sender;
};

inline GameMsg ExpectGame(TestClient& c) {
    auto m = c.Receive();
    if (!m || m->Tag != RelayTag::GameMessage) {
        ADD_FAILURE() << "expected 10006, got " << (m ? m->Tag : 0);
        return {};
    }
    GameMsg g;
    g.caseNumber = m->ReadInt();
    g.payload = m->ReadBytes();
    g.sender = m->ReadInt();
    return g;
}

inline std::int32_t ExpectPlayerEvent(TestClient& c, std::uint16_t tag) {
    auto m = c.Receive();
    if (!m || m->Tag != tag) {
        ADD_FAILURE() << "expected " << tag << ", got " << (m ? m->Tag : 0);
        return 0;
    }
    return m->ReadInt();
}

}  // namespace karvoth::testing
