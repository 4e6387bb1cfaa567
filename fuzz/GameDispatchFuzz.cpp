// The game manager's message dispatch as a match delivers it: a level with
// items, monsters and heroes, fed game messages of any case from the host,
// another player or a stranger, as host or as client. Input: a sequence of
// [case][sender and role][length][payload bytes].
// One world serves every input (building a level per input would leave no
// time for fuzzing); each input starts from a fresh room state.
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "protocol/GameMessages.h"

using namespace karvoth;

namespace {

struct World {
    std::unique_ptr<Engine> engine;
    World() {
        engine = std::make_unique<Engine>(EngineConfig{.name = "fuzz", .inMemorySettings = true});
        engine->log().SetPrintLevel(LogLevel::Error);
        InstallGameContent(*engine);
        engine->LoadSceneNow("Level1");
        engine->RunFor(0.3f, 0.05f);
    }
};

constexpr int32_t kPlayers[] = {5, 7, 9, 44};  // host, this player, another, a stranger

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static World world;
    Engine& e = *world.engine;
    GameObject* hub = e.Find("GeneralObj");
    if (!hub) return 0;
    auto* gm = hub->GetComponent<GeneralScr>();
    auto* match = hub->GetComponent<NakamaNetwork>();
    auto* client = hub->GetComponent<ClientScr>();
    if (e.scenes().activeSceneName() != "Level1") {
        e.scenes().LoadScene("Level1");
        e.RunFor(0.3f, 0.05f);
    }

    std::span<const std::uint8_t> rest(data, size);
    int messages = 0;
    while (rest.size() >= 3 && messages++ < 32) {
        // 0 and 20 lie outside the table; 21 stands for the voice case.
        int32_t caseNum = rest[0] % 22;
        if (caseNum == 21) caseNum = static_cast<int32_t>(protocol::Case::Voice);
        const int32_t sender = kPlayers[rest[1] % 4];
        const bool asHost = (rest[1] & 0x10) != 0;
        std::size_t len = std::min<std::size_t>(rest[2], rest.size() - 3);
        std::vector<std::uint8_t> payload(rest.begin() + 3, rest.begin() + 3 + long(len));
        rest = rest.subspan(3 + len);

        client->CurrentRoom = Room("01234", "", "Lobby", 4, true);
        client->LocalPlayer = asHost ? 5 : 7;
        client->PlayerList = {5, 7, 9};
        match->IsAuthenticated = match->IsSocketConnected = true;
        match->ServerUserID = asHost ? 0 : 5;
        gm->IsMultiplayer = true;
        gm->IsServer = match->IsServer = asHost;
        // The dispatch catches what a handler raises; anything escaping is a fault.
        gm->OnMessage(caseNum, payload, sender);
        if (rest.empty() || (rest[0] & 0x80)) e.Step(0.05f);
    }
    e.Step(0.05f);
    return 0;
}
