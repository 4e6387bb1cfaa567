// Four full game engines in one room over a link with a 100 +- 20 ms round
// trip and 1% loss each way: the relay on a test host of its own, the
// players on another, joined by veth and a bridge with wirefilter's delay
// and nftables' loss (scripts/netlab.sh). Frames run at the wall clock's
// pace. Remote heroes glide without jumps, doors and items agree on every
// player within a second, and the host hand-over still works.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include "engine/physics/PhysicsWorld.h"
#include "support/NetLab.h"
#include "support/RelayRoom.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

using Clock = std::chrono::steady_clock;

class LaggyLink : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string why = NetLabUnavailable(); !why.empty()) {
            GTEST_SKIP() << "no test hosts here: " << why;
        }
        // 50 +- 10 ms each way on the relay's link: every trip between a
        // player and the relay crosses it twice.
        lab_ = std::make_unique<NetLab>("10.201.9", std::vector<std::string>{"relay:delay=50+10:loss=1", "players"});
        RoomLink link{lab_->Namespace("relay"), lab_->Namespace("players"), lab_->Address("relay")};
        room_ = std::make_unique<RelayRoom>(4, RelayRoom::QuietRelay(), RoomLevel{}, link);
        rtt_ = ConnectRoundTripMs(link.relayAddress, 9);
        // The delay must be in force; a longer trip (wirefilter on a busy
        // machine adds to it) only makes the checks below harder.
        ASSERT_GE(rtt_, 75.0) << "the lab's delay is not in force";
        if (rtt_ > 120.0) std::printf("laggy link: the machine is busy, round trip %.1f ms\n", rtt_);
        ASSERT_TRUE(room_->Open()) << room_->error();
        ASSERT_TRUE(room_->Start(0, "Level1")) << room_->error();
        ASSERT_TRUE(room_->StepUntil([&] { return AllSeeAllHeroes(); })) << "every player sees every hero";
        room_->RunFor(0.5f);
    }
    void TearDown() override {
        if (lab_) Report("packets dropped on the relay's link", double(lab_->Dropped("relay")), "");
        room_.reset();  // the players' sockets close inside the lab
        lab_.reset();
    }

    bool AllSeeAllHeroes() {
        return room_->All([&](RoomPlayer& p) {
            for (size_t i = 0; i < room_->size(); ++i) {
                RoomPlayer& q = (*room_)[i];
                if (&q != &p && q.online() && !p.remoteHero(q.id())) return false;
            }
            return true;
        });
    }
    // Places a player's hero (its own world), as a walk step does.
    static void Place(RoomPlayer& p, Vector3 at) {
        p.gm->CurrentHero->transform().SetPosition(at);
        Physics(*p.engine).SyncTransforms();
    }
    // Wall seconds until `pred` holds (stepping), or -1 after `limit`.
    double SecondsUntil(const std::function<bool()>& pred, double limit = 5.0) {
        const auto start = Clock::now();
        const int frames = int(limit / kDt) + 1;
        if (!room_->StepUntil(pred, frames)) return -1.0;
        return std::chrono::duration<double>(Clock::now() - start).count();
    }
    // Every online player's copy of the host's item `id` satisfies `pred`.
    bool Everywhere(int32_t id, const std::function<bool(const ItemsScr&)>& pred) {
        return room_->All([&](RoomPlayer& p) {
            if (!p.online()) return true;
            GameObject* o = p.FindItem([id](const ItemsScr& i) { return i.ID == id; });
            return o && pred(*ItemOf(o));
        });
    }
    static void Report(const char* what, double value, const char* unit) {
        std::printf("laggy link: %s %.3f %s\n", what, value, unit);
        ::testing::Test::RecordProperty(what, std::to_string(value));
    }

    std::unique_ptr<NetLab> lab_;
    std::unique_ptr<RelayRoom> room_;
    double rtt_ = 0;
};

TEST_F(LaggyLink, RemoteHeroesGlideWithoutJumpsDuringASteadyWalk) {
    Report("round trip (median connect)", rtt_, "ms");
    RoomPlayer& walker = (*room_)[1];
    constexpr float kSpeed = 2.0f;  // m/s along the exit corridor, clear of the patrols
    const Vector3 from(3.0f, 0.0f, 13.0f);
    Place(walker, from);
    room_->RunFor(1.5f);  // every image has glided there

    struct Watch {
        RoomPlayer* p;
        Vector3 last;
        float worstError = 0, worstStep = 0;
    };
    std::vector<Watch> watches;
    for (size_t i = 0; i < room_->size(); ++i) {
        if (&(*room_)[i] == &walker) continue;
        HeroScr* image = (*room_)[i].remoteHero(walker.id());
        ASSERT_NE(image, nullptr);
        watches.push_back({&(*room_)[i], image->transform().position()});
    }
    const int frames = int(3.0f / kDt);
    for (int f = 1; f <= frames; ++f) {
        const Vector3 truth = from + Vector3(kSpeed * kDt * float(f), 0.0f, 0.0f);
        Place(walker, truth);
        room_->StepAll();
        for (Watch& w : watches) {
            const Vector3 at = w.p->remoteHero(walker.id())->transform().position();
            const Vector3 flat(at.x, truth.y, at.z);  // the image's height follows its own ground
            w.worstError = std::max(w.worstError, Vector3::Distance(flat, truth));
            w.worstStep = std::max(w.worstStep, Vector3::Distance(at, w.last));
            w.last = at;
        }
    }
    float worstError = 0, worstStep = 0;
    for (const Watch& w : watches) {
        worstError = std::max(worstError, w.worstError);
        worstStep = std::max(worstStep, w.worstStep);
    }
    Report("worst position error", worstError, "m");
    Report("fastest image speed", worstStep / kDt, "m/s");
    // A jump would be a frame's move far past the walking pace.
    EXPECT_LT(worstStep, 4.0f * kSpeed * kDt) << "an image jumped";
    EXPECT_LT(worstError, 1.5f) << "an image fell far behind";
    // And the images end up where the walker stopped.
    room_->RunFor(1.5f);
    for (const Watch& w : watches) {
        const Vector3 at = w.p->remoteHero(walker.id())->transform().position();
        EXPECT_LT(Vector3::Distance(Vector3(at.x, 0.0f, at.z), from + Vector3(kSpeed * 3.0f, 0, 0)), 0.2f);
    }
}

TEST_F(LaggyLink, DoorsDrawersAndKeysAgreeOnEveryPlayerWithinASecond) {
    RoomPlayer& host = room_->host();
    RoomPlayer& guest = (*room_)[2];

    // A client opens a door: its copy at once, the others by the host.
    GameObject* hostDoor = host.FindItem([](const ItemsScr& i) { return i.IsDoor && !i.IsLocked && !i.IsExit && !i.IsOpened; });
    GameObject* hostDesc = host.FindItem([](const ItemsScr& i) { return i.IsDesc && !i.IsOpened; });
    ASSERT_TRUE(hostDesc) << "Level1 has a closed drawer";
    struct Case {
        const char* what;
        GameObject* hostItem;
    };
    for (const Case& c : {Case{"door", hostDoor}, Case{"drawer", hostDesc}}) {
        if (!c.hostItem) continue;  // Level1 may have no plain door
        const int32_t id = ItemOf(c.hostItem)->ID;
        UseItem(guest, guest.SameItem(c.hostItem));
        const double took = SecondsUntil([&] { return Everywhere(id, [](const ItemsScr& i) { return i.IsOpened; }); });
        Report(c.what, took, "s until every player sees it open");
        EXPECT_GE(took, 0.0) << c.what << " never agreed";
        EXPECT_LE(took, 1.0) << c.what;
    }

    // The host takes a key card: every inventory shows it.
    GameObject* key = host.FindItem([](const ItemsScr& i) { return i.IsKey; });
    ASSERT_NE(key, nullptr) << "Level1 has a key card";
    const int32_t kind = ItemOf(key)->ItemIdx, number = ItemOf(key)->ItemKey;
    host.gm->TakeKey(key, host.gm->CurrentHero->transform().position());
    const double took = SecondsUntil([&] {
        return room_->All([&](RoomPlayer& p) { return p.gm->IsHasKey(kind, number); });
    });
    Report("key", took, "s until every inventory holds it");
    EXPECT_GE(took, 0.0) << "the key never reached every inventory";
    EXPECT_LE(took, 1.0);
}

TEST_F(LaggyLink, TheHostHandOverStillWorks) {
    size_t next = 1;
    for (size_t i = 2; i < room_->size(); ++i)
        if ((*room_)[i].id() < (*room_)[next].id()) next = i;
    RoomPlayer& heir = (*room_)[next];
    room_->Cut(0);
    const double promoted = SecondsUntil([&] {
        if (!heir.gm->IsServer) return false;
        for (size_t i = 1; i < room_->size(); ++i)
            if (i != next && (*room_)[i].match->ServerUserID != heir.id()) return false;
        return true;
    }, 10.0);
    Report("hand-over", promoted, "s until the smallest id is everybody's host");
    ASSERT_GE(promoted, 0.0) << "no hand-over";

    // The heir now owns the world: a client's drawer reaches everybody.
    size_t other = next == 1 ? 2 : 1;
    RoomPlayer& client = (*room_)[other];
    GameObject* desc = heir.FindItem([](const ItemsScr& i) { return i.IsDesc && !i.IsOpened; });
    ASSERT_NE(desc, nullptr);
    const int32_t id = ItemOf(desc)->ID;
    UseItem(client, client.SameItem(desc));
    const double took = SecondsUntil([&] { return Everywhere(id, [](const ItemsScr& i) { return i.IsOpened; }); });
    Report("drawer after the hand-over", took, "s until every player sees it open");
    EXPECT_GE(took, 0.0);
    EXPECT_LE(took, 1.0);
}

}  // namespace
}  // namespace karvoth::testing
