// The relay client as the game runs it: a headless engine with the transport,
// relay client and match layer on one object, fed relay messages as if they
// had come off the socket, then stepped so queued notifications run. Input:
// a sequence of [2-byte little-endian length][message bytes].
#include <cstdint>
#include <span>

#include "engine/core/Engine.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "net/wire/Message.h"

using namespace karvoth;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Engine engine(EngineConfig{.name = "fuzz", .inMemorySettings = true});
    engine.log().SetPrintLevel(LogLevel::Error);
    GameObject* hub = engine.CreateGameObject("GeneralObj");
    hub->AddComponent<DarkRiftClient>();
    auto* client = hub->AddComponent<ClientScr>();
    auto* match = hub->AddComponent<NakamaNetwork>();
    engine.Step(0.02f);
    // Listeners that read what the layers hand on, as the game manager will.
    std::size_t seen = 0;
    match->OnMessage.Subscribe([&](int, const std::vector<std::uint8_t>& payload, int) {
        seen += payload.size();
    });

    std::span<const std::uint8_t> rest(data, size);
    int messages = 0;
    while (rest.size() >= 2 && messages++ < 64) {
        std::size_t len = rest[0] | (std::size_t(rest[1]) << 8);
        rest = rest.subspan(2);
        len = std::min(len, rest.size());
        try {
            Message m(rest.first(len));
            client->OnMessageRecieved(m);
        } catch (const WireError&) {
            // A short message is the transport's to refuse; nothing else may throw.
        }
        rest = rest.subspan(len);
        engine.Step(0.02f);
    }
    engine.Step(0.02f);
    // Sanitizers and the engine's own checks find the faults; keep `seen` live.
    return seen == SIZE_MAX ? 1 : 0;
}
