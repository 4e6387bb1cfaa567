// Two full game engines on the real relay server over loopback: the host's
// scene change and sound events reach the other player, and the room is
// relabelled with the stage the host plays.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "net/wire/NetReadPackage.h"
#include "relay/RelayServer.h"

namespace karvoth {
namespace {

constexpr float kDt = 1.0f / 60.0f;

struct Got {
    int caseNumber;
    std::vector<uint8_t> data;
    int sender;
};

struct Player {
    std::unique_ptr<Engine> engine;
    GeneralScr* gm = nullptr;
    NakamaNetwork* match = nullptr;
    ClientScr* client = nullptr;
    std::vector<Got> got;

    Player(const std::string& name, uint16_t port) {
        engine = std::make_unique<Engine>(EngineConfig{
            .name = name, .inMemorySettings = true, .seed = std::hash<std::string>{}(name)});
        engine->log().SetPrintLevel(LogLevel::Error);
        InstallGameContent(*engine);
        engine->LoadSceneNow("MainMenu");
        GameObject* hub = engine->Find("GeneralObj");
        gm = hub->GetComponent<GeneralScr>();
        match = hub->GetComponent<NakamaNetwork>();
        client = hub->GetComponent<ClientScr>();
        client->ServerPort = port;
        // What reaches the game manager's dispatch, as it arrives.
        match->OnMessage.Subscribe(
            [this](int c, const std::vector<uint8_t>& d, int s) { got.push_back({c, d, s}); });
        engine->Step(kDt);
    }
};

class MultiplayerScene : public ::testing::Test {
protected:
    void SetUp() override {
        relay::RelayConfig cfg;
        cfg.statsInterval = std::chrono::milliseconds(0);
        cfg.logLevel = relay::LogLevel::Error;
        server = std::make_unique<relay::RelayServer>(cfg);
        server->Start();
        host = std::make_unique<Player>("host", server->port());
        guest = std::make_unique<Player>("guest", server->port());
    }
    void TearDown() override {
        host.reset();
        guest.reset();
        server->Stop();
    }
    // Steps both engines until `pred`, a millisecond apart so the socket
    // threads keep up; false after 1800 frames or 5 s of wall time.
    bool StepUntil(const std::function<bool()>& pred) {
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        for (int i = 0; i < 1800 && std::chrono::steady_clock::now() < end; ++i) {
            if (pred()) return true;
            host->engine->Step(kDt);
            guest->engine->Step(kDt);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return pred();
    }
    void Connect() {
        for (Player* p : {host.get(), guest.get()}) {
            p->match->Authenticate();
            ASSERT_TRUE(StepUntil([&] { return p->match->IsAuthenticated; }));
            p->gm->IsMultiplayer = true;
        }
        host->gm->IsServer = true;
        host->match->CreateMatch();
        ASSERT_TRUE(StepUntil([&] { return host->match->IsSocketConnected; }));
        guest->match->ConnectToMatch(host->match->RoomName);
        ASSERT_TRUE(StepUntil([&] {
            return guest->match->IsSocketConnected && host->client->PlayerList.size() == 2;
        }));
    }
    const Got* Find(Player& p, int caseNumber) {
        for (const Got& g : p.got)
            if (g.caseNumber == caseNumber) return &g;
        return nullptr;
    }

    std::unique_ptr<relay::RelayServer> server;
    std::unique_ptr<Player> host, guest;
};

TEST_F(MultiplayerScene, TheHostsSceneChangeReachesThePlayerAsEightBytes) {
    Connect();
    host->gm->GoToScene("Level2", 0);
    ASSERT_TRUE(StepUntil([&] { return Find(*guest, 1) != nullptr; }));
    const Got* g = Find(*guest, 1);
    EXPECT_EQ(g->data, (std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(g->sender, host->client->LocalPlayer);
    EXPECT_EQ(host->engine->scenes().activeSceneName(), "Level2");
    // The guest follows the host into its scene.
    ASSERT_TRUE(StepUntil([&] { return guest->engine->scenes().activeSceneName() == "Level2"; }));
    // The room now shows the stage; a client's own change sends nothing.
    ASSERT_TRUE(host->client->CurrentRoom.has_value());
    EXPECT_EQ(host->client->CurrentRoom->GameMode, "Stage 2");
    EXPECT_EQ(host->match->NewGameMode, "Stage 2");

    // A client's scene change is its own: it loads and tells nobody. The
    // host's next sound event, sent after it, arrives alone.
    guest->gm->GoToScene("Level1", 0);
    ASSERT_TRUE(StepUntil([&] { return guest->engine->scenes().activeSceneName() == "Level1"; }));
    guest->gm->SendSoundAtPos(12, Vector3());
    ASSERT_TRUE(StepUntil([&] { return Find(*host, 18) != nullptr; }));
    EXPECT_EQ(Find(*host, 1), nullptr);
}

TEST_F(MultiplayerScene, ASoundEventCarriesItsIndexAndPosition) {
    Connect();
    host->gm->SendSoundAtPos(11, Vector3(1.5f, 2.0f, -3.0f));
    ASSERT_TRUE(StepUntil([&] { return Find(*guest, 18) != nullptr; }));
    NetReadPackage r;
    r.StartRead(Find(*guest, 18)->data);
    EXPECT_EQ(r.ReadInt(), 11);
    EXPECT_EQ(r.ReadFloat(), 1.5f);
    EXPECT_EQ(r.ReadFloat(), 2.0f);
    EXPECT_EQ(r.ReadFloat(), -3.0f);
}

}  // namespace
}  // namespace karvoth
