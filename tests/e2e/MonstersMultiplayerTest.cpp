// Monsters shared by two full game engines on the real relay over loopback:
// the host decides, the client's monster mirrors it, a client's hero is
// hunted by the host's monster and dies by its own reach test, and a client
// that becomes host takes the monster over.
#include <gtest/gtest.h>

#include <functional>

#include "engine/math/Mathf.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/PhysicsWorld.h"
#include "monsters/MonsterAiScr.h"
#include "support/RelayRoom.h"

namespace karvoth::testing {
namespace {

class MonstersMultiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.Connect()) << room.error();
        host->gm->GoToScene("Level1", 0);
        ASSERT_TRUE(room.StepUntil([&] { return Ready(*host) && Ready(*guest); }));
    }
    static MonsterAiScr* Monster(RoomPlayer& p) {
        for (GameObject* o : p.engine->FindGameObjectsWithTag("Monsters"))
            if (auto* m = o->GetComponent<MonsterAiScr>(); m && m->ID == 1) return m;
        return nullptr;
    }
    static bool Ready(RoomPlayer& p) {
        return p.scene() == "Level1" && p.gm->CurrentHero && Monster(p) != nullptr;
    }
    static float Flat(Vector3 a, Vector3 b) {
        a.y = b.y = 0.0f;
        return Vector3::Distance(a, b);
    }
    // Moves a player's local hero far from everything that could see it.
    static void Away(RoomPlayer& p) {
        p.gm->CurrentHero->transform().SetPosition(Vector3(3.0f, 0.0f, 13.0f));  // the exit corridor
        Physics(*p.engine).SyncTransforms();
    }

    RelayRoom room{2};
    RoomPlayer* host = &room.host();
    RoomPlayer* guest = &room.player(1);
};

TEST_F(MonstersMultiplayer, TheClientsMonsterFollowsTheHostsPatrol) {
    Away(*host);
    Away(*guest);
    MonsterAiScr* hm = Monster(*host);
    MonsterAiScr* gm = Monster(*guest);
    EXPECT_FALSE(hm->IsMirror());
    EXPECT_TRUE(gm->IsMirror());
    EXPECT_FALSE(gm->_PathAgent->enabled()) << "only the host path-finds";
    const Vector3 start = hm->transform().position();
    room.RunFor(3.0f);
    ASSERT_GT(Flat(hm->transform().position(), start), 2.0f) << "the host's monster patrols";
    // A broadcast every 0.1 s, glided over: the mirror trails by a step or so.
    EXPECT_LT(Flat(gm->transform().position(), hm->transform().position()), 1.0f);
    EXPECT_LT(std::abs(Mathf::DeltaAngle(gm->transform().eulerAngles().y,
                                         hm->transform().eulerAngles().y)),
              30.0f);
    EXPECT_EQ(gm->TargetTrId, 99999);
}

TEST_F(MonstersMultiplayer, TheHostsMonsterHuntsAClientsHeroWhichDiesOnItsOwnMachine) {
    Away(*host);
    MonsterAiScr* hm = Monster(*host);
    room.RunFor(0.5f);
    // The client's hero steps onto the patrol point the host's monster is heading for.
    const Vector3 point =
        hm->MonsterPointsList[static_cast<size_t>(hm->MonsterPointIdx) % hm->MonsterPointsList.size()];
    GameObject* hero = guest->gm->CurrentHero.get();
    hero->transform().SetPosition(point);
    Physics(*guest->engine).SyncTransforms();
    ASSERT_TRUE(room.StepUntil([&] { return hm->TargetTrId == guest->id(); }, 600))
        << "the host's monster hunts the client's hero by its player id";
    HeroScr* image = host->remoteHero(guest->id());
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(hm->TargetTr.get(), &image->gameObject()) << "the host's image of that hero";
    ASSERT_TRUE(room.StepUntil([&] { return Monster(*guest)->TargetTr.get() == hero; }, 120))
        << "the client learns its own hero is the target";
    ASSERT_TRUE(room.StepUntil([&] { return guest->hero()->IsDie; }, 600))
        << "killed by its own reach test against the mirrored monster";
    ASSERT_TRUE(room.StepUntil([&] { return hm->TargetTrId == 99999; }, 120))
        << "the host lets go once the death arrives";
}

TEST_F(MonstersMultiplayer, AClientThatBecomesHostTakesTheMonsterOver) {
    Away(*host);
    Away(*guest);
    room.RunFor(1.0f);
    MonsterAiScr* gm = Monster(*guest);
    room.Cut(0);  // the host leaves
    ASSERT_TRUE(room.StepUntil([&] { return guest->gm->IsServer; }, 1200)) << "host change";
    EXPECT_FALSE(gm->IsMirror());
    EXPECT_TRUE(gm->_PathAgent->isActiveAndEnabled());
    const Vector3 from = gm->transform().position();
    for (int i = 0; i < 180; ++i) guest->engine->Step(kDt);
    EXPECT_GT(Flat(gm->transform().position(), from), 1.5f) << "the patrol goes on";
}

}  // namespace
}  // namespace karvoth::testing
