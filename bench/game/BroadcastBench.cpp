// The host's broadcast tick (hero, items, monsters, inventory, host
// parameters: cases 2, 3, 6, 8, 13) for a level with 200 items and 10
// monsters, payloads built and handed to the match layer. Target: under
// 20 us a tick. The counters give the bytes of one tick and the bytes per
// second each other player receives from the host.
#include <benchmark/benchmark.h>

#include <memory>

#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "monsters/MonsterAiScr.h"
#include "net/NakamaNetwork.h"
#include "world/ItemsScr.h"

namespace karvoth::bench {
namespace {

struct HostWorld {
    std::unique_ptr<Engine> engine;
    GeneralScr* gm = nullptr;

    HostWorld() {
        EngineConfig c;
        c.name = "host";
        c.inMemorySettings = true;
        c.contentDir = KARVOTH_CONTENT_DIR;
        engine = std::make_unique<Engine>(c);
        engine->log().SetPrintLevel(LogLevel::Error);
        InstallGameContent(*engine);
        engine->LoadSceneNow("Level1");
        engine->RunFor(0.2f);
        gm = FindGeneralScr(*engine);
        const GameAnimations anims = MakeGameAssets().animations;
        // The level's own items and monster, then more up to 200 and 10:
        // a fifth doors, drawers and wardrobes (with their animation state),
        // the rest small items.
        int items = int(engine->FindGameObjectsWithTag("Items").size());
        for (int i = 0; items < 200; ++i, ++items) {
            GameObject* o = engine->CreateGameObject("BenchItem" + std::to_string(i));
            o->SetTag("Items");
            o->transform().SetPosition(Vector3(float(i % 20), 0.0f, float(i / 20)));
            auto* it = o->AddComponent<ItemsScr>();
            switch (i % 10) {
                case 0: it->ItemIdx = ItemType::Door; it->IsDoor = true;
                        o->AddComponent<Animator>(anims.door); break;
                case 1: it->ItemIdx = ItemType::Drawer; it->IsDesc = true;
                        o->AddComponent<Animator>(anims.drawer); break;
                case 2: it->ItemIdx = ItemType::Wardrobe; it->IsShkaf = true;
                        o->AddComponent<Animator>(anims.wardrobe); break;
                default: it->ItemIdx = i % 2 ? ItemType::Battery : ItemType::KeyCard;
                         it->IsSmallItem = true; break;
            }
        }
        int monsters = int(engine->FindGameObjectsWithTag("Monsters").size());
        for (int i = 0; monsters < 10; ++i, ++monsters) {
            GameObject* m = engine->CreateGameObject("BenchMonster" + std::to_string(i));
            m->SetTag("Monsters");
            m->transform().SetPosition(Vector3(float(i), 0.0f, -5.0f));
            auto* ai = m->AddComponent<MonsterAiScr>();
            ai->_Animator = m->AddComponent<Animator>(anims.monster);
        }
        engine->Step(1.0f / 60.0f);
        gm->GiveIdToItems();
        gm->GiveIdToMonsters();
        for (int k = 1; k <= 6; ++k) gm->Items.emplace_back(k % 2 + 1, k);
        // Host of a match; the relay client has no room, so nothing reaches
        // a socket: the tick's own work is measured.
        gm->IsMultiplayer = true;
        gm->IsServer = true;
        auto* n = gm->GetComponent<NakamaNetwork>();
        n->IsAuthenticated = n->IsSocketConnected = n->IsServer = true;
    }
};

void BM_HostBroadcastTick(benchmark::State& state) {
    HostWorld w;
    GeneralScr& gm = *w.gm;
    for (auto _ : state) {
        gm.Sending();
        benchmark::DoNotOptimize(gm.BufferWrite.Array.data());
    }
    // One tick's payloads, case by case (the writer keeps the last one).
    size_t bytes = 0;
    for (void (GeneralScr::*send)() : {&GeneralScr::SendHero, &GeneralScr::SendItems,
                                       &GeneralScr::SendMonsters, &GeneralScr::SendInventory,
                                       &GeneralScr::SendServerParams}) {
        (gm.*send)();
        bytes += gm.BufferWrite.Array.size();
    }
    state.counters["items"] = double(w.engine->FindGameObjectsWithTag("Items").size());
    state.counters["monsters"] = double(w.engine->FindGameObjectsWithTag("Monsters").size());
    state.counters["payload_bytes_per_tick"] = double(bytes);
    state.counters["bytes_per_s_per_player"] = double(bytes) * 10.0;
}
BENCHMARK(BM_HostBroadcastTick)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace karvoth::bench
