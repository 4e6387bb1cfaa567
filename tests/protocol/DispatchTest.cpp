// The game manager's message dispatch: which messages it acts on (case,
// scene, sender) and what the handlers change, driven with the payload
// structs of the message table on a small level; no connection needed.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include <cmath>

#include "monsters/MonsterAiScr.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "protocol/GameMessages.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

using namespace protocol;

constexpr int32_t kHost = 5, kSelf = 7, kOther = 9, kStranger = 44;

class Dispatch : public ::testing::Test {
protected:
    void SetUp() override {
        w.LoadMap(
            "#########\n"
            "#S.f..k.#\n"
            "#...W...#\n"
            "#...w..M#\n"
            "###D#####\n"
            "#.p...p.#\n"
            "#########\n",
            "2:7 key=1\n5:4 key=1\n4:8 points=6:3,6:7\n");
        g = w.gm();
        GameObject* hub = w.engine().Find("GeneralObj");
        n = hub->GetComponent<NakamaNetwork>();
        c = hub->GetComponent<ClientScr>();
        JoinAs(kSelf);
        w.Run(0.2f);  // monster identities
    }
    // This player in a room of kHost, kSelf and kOther, with kHost announced.
    void JoinAs(int32_t self) {
        c->CurrentRoom = Room("01234", "", "Lobby", 4, true);
        c->LocalPlayer = self;
        c->PlayerList = {kHost, kSelf, kOther};
        n->IsAuthenticated = n->IsSocketConnected = true;
        n->ServerUserID = self == kHost ? 0 : kHost;
        g->IsMultiplayer = true;
        g->IsServer = n->IsServer = self == kHost;
    }
    template <class M>
    void Send(const M& m, int32_t from) {
        g->OnMessage(int32_t(M::kCase), Encode(m), from);
    }
    ItemsScr* ItemOfType(int32_t type) {
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
            if (auto* it = o->GetComponent<ItemsScr>(); it && it->ItemIdx == type) return it;
        return nullptr;
    }
    std::vector<HeroScr*> RemoteHeroes() {
        std::vector<HeroScr*> out;
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Heroes"))
            if (auto* h = o->GetComponent<HeroScr>(); h && h->IsClient) out.push_back(h);
        return out;
    }
    HeroState HeroAt(int32_t id, Vector3 p) {
        HeroState h;
        h.PlayerID = id;
        h.X = p.x;
        h.Y = p.y;
        h.Z = p.z;
        h.Nickname = "Ann";
        h.Lives = 2;
        return h;
    }

    GameWorld w;
    GeneralScr* g = nullptr;
    NakamaNetwork* n = nullptr;
    ClientScr* c = nullptr;
};

TEST_F(Dispatch, HostMessagesAreTakenFromTheHostOnly) {
    const Inventory inv{{{1, 1}, {2, 3}}};
    Send(inv, kOther);     // a client pretending
    Send(inv, kStranger);  // not in the room at all
    EXPECT_TRUE(g->Items.empty());
    EXPECT_EQ(g->RefusedMessages, 2);
    Send(inv, kHost);
    EXPECT_EQ(g->Items, (std::vector<Item>{{1, 1}, {2, 3}}));
}

TEST_F(Dispatch, TheHostTakesNoHostMessageFromAnyone) {
    JoinAs(kHost);
    g->Items = {{1, 1}};
    Send(Inventory{}, kOther);
    Send(ServerParams{0, 3}, kOther);
    EXPECT_EQ(g->Items, (std::vector<Item>{{1, 1}}));
    EXPECT_EQ(g->GotSelectedLevel, 0);
}

TEST_F(Dispatch, AHeroStateIsTakenOnlyForItsOwnSender) {
    Send(HeroAt(kHost, Vector3(4, 0, 4)), kOther);  // names another player
    EXPECT_TRUE(RemoteHeroes().empty());
    Send(HeroAt(kOther, Vector3(4, 0, 4)), kOther);
    ASSERT_EQ(RemoteHeroes().size(), 1u);
    HeroScr* h = RemoteHeroes()[0];
    EXPECT_EQ(h->PlayerID, kOther);
    EXPECT_EQ(h->Nickname, "Ann");
    EXPECT_EQ(h->transform().position(), Vector3(4, 0, 4));
    // The second state sets the rest; one remote hero per player.
    HeroState next = HeroAt(kOther, Vector3(5, 0, 4));
    next.IsSit = 1;
    next.IsLight = 0;
    next.Lives = 1;
    w.Run(0.25f);
    Send(next, kOther);
    ASSERT_EQ(RemoteHeroes().size(), 1u);
    EXPECT_TRUE(h->IsSit);
    EXPECT_FALSE(h->IsLight);
    EXPECT_EQ(h->Lives, 1);
    EXPECT_EQ(h->TargetPosition, Vector3(5, 0, 4));
}

TEST_F(Dispatch, AFarPositionTeleportsANearOneGlides) {
    Send(HeroAt(kOther, Vector3(4, 0, 4)), kOther);
    HeroScr* h = RemoteHeroes().at(0);
    w.Run(0.25f);
    Send(HeroAt(kOther, Vector3(6, 0, 4)), kOther);  // 2 units: target only
    EXPECT_EQ(h->TargetPosition, Vector3(6, 0, 4));
    EXPECT_NE(h->transform().position(), Vector3(6, 0, 4));
    // Sooner than 0.2 s after the last accepted one: the target stays.
    Send(HeroAt(kOther, Vector3(7, 0, 4)), kOther);
    EXPECT_EQ(h->TargetPosition, Vector3(6, 0, 4));
    w.Run(0.25f);
    Send(HeroAt(kOther, Vector3(14, 0, 10)), kOther);  // far: placed at once
    EXPECT_EQ(h->transform().position(), Vector3(14, 0, 10));
}

TEST_F(Dispatch, OutsideLevelsOnlyTheSceneChangeIsHandled) {
    w.Go("MainMenu");
    JoinAs(kSelf);
    Send(HeroAt(kOther, Vector3(4, 0, 4)), kOther);
    EXPECT_TRUE(RemoteHeroes().empty());
    EXPECT_EQ(g->RefusedMessages, 0);  // dropped, not refused
    Send(SceneChange{w.engine().scenes().GetBuildIndexByName("Level2"), 0}, kHost);
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level2");
}

TEST_F(Dispatch, BadPayloadsAreDroppedAndChangeNothing) {
    g->Items = {{1, 1}};
    const ServerParams before{g->GotLives, g->GotSelectedLevel};
    const std::vector<std::pair<int32_t, std::vector<uint8_t>>> bad = {
        {8, {5, 0, 0, 0, 1, 0, 0, 0}},        // five entries announced, half of one there
        {8, {0xFF, 0xFF, 0xFF, 0x7F}},         // a count no payload holds
        {13, {4, 0, 0}},                       // cut inside the first int
        {1, {99, 0, 0, 0, 0, 0, 0, 0}},        // a scene this build does not have
        {2, {}},                               // empty hero state
        {3, {1, 0, 0, 0}},                     // one item, no record
    };
    for (const auto& [caseNum, bytes] : bad) g->OnMessage(caseNum, bytes, kHost);
    EXPECT_EQ(g->RefusedMessages, int(bad.size()));
    EXPECT_EQ(g->Items, (std::vector<Item>{{1, 1}}));
    EXPECT_EQ(g->GotLives, before.Lives);
    EXPECT_TRUE(RemoteHeroes().empty());
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "TestLevel");
    // A sound or sign at a point that is not a number is refused too.
    Send(SoundAtPos{3, std::nanf(""), 0, 0}, kOther);
    EXPECT_EQ(g->RefusedMessages, int(bad.size()) + 1);
}

TEST_F(Dispatch, NumbersOutsideTheTableAreIgnored) {
    for (int32_t caseNum : {0, 20, -1, 9999, 99999}) g->OnMessage(caseNum, {1, 2, 3, 4}, kHost);
    EXPECT_EQ(g->RefusedMessages, 0);
}

TEST_F(Dispatch, ALifeUsedCountsOnTheHostOnly) {
    g->Lives = 2;
    Send(LiveUse{}, kOther);
    EXPECT_EQ(g->Lives, 2);
    JoinAs(kHost);
    Send(LiveUse{}, kOther);
    EXPECT_EQ(g->Lives, 1);
    g->Lives = 0;
    Send(LiveUse{}, kOther);
    EXPECT_EQ(g->Lives, 0);
}

TEST_F(Dispatch, TheHostGrantsAFreeWardrobeOnce) {
    JoinAs(kHost);
    ItemsScr* shkaf = ItemOfType(ItemType::Wardrobe);
    ASSERT_NE(shkaf, nullptr);
    Send(AskShkaf{shkaf->ID}, kOther);
    EXPECT_TRUE(shkaf->IsBusy);
    // The second ask finds it busy; leaving frees it.
    Send(AskShkaf{shkaf->ID}, kSelf == kOther ? kHost : kOther);
    EXPECT_TRUE(shkaf->IsBusy);
    Send(ExitShkaf{shkaf->ID}, kOther);
    EXPECT_FALSE(shkaf->IsBusy);
    // Only a wardrobe can be reserved.
    ItemsScr* door = ItemOfType(ItemType::Door);
    Send(AskShkaf{door->ID}, kOther);
    EXPECT_FALSE(door->IsBusy);
}

TEST_F(Dispatch, ChatLosesItsAngleBracketsAndKeepsItsLetters) {
    Send(ChatText{"Ann:a<b>c \xD0\x96\xC3\xB6"}, kOther);
    EXPECT_EQ(g->GetText, "Ann:abc \xD0\x96\xC3\xB6");
}

TEST_F(Dispatch, TheNextLevelAskedForIsLoadedAndPastTheLastTheEnd) {
    JoinAs(kHost);
    struct Ask {
        int32_t idx;
        const char* scene;
    };
    for (Ask a : {Ask{1, "Level2"}, Ask{2, "Level3"}, Ask{3, "EndGame"}}) {
        w.Go("TestLevel");
        JoinAs(kHost);
        Send(AskNextLevel{a.idx}, kOther);
        w.engine().Step(kDt);
        EXPECT_EQ(w.engine().scenes().activeSceneName(), a.scene) << a.idx;
    }
}

TEST_F(Dispatch, ItemStateOpensADoorAndRemovesATakenKey) {
    ItemsScr* door = ItemOfType(ItemType::Door);
    ItemsScr* key = ItemOfType(ItemType::KeyCard);
    ASSERT_TRUE(door && key);
    ItemState m;
    m.Items.push_back({door->ID, ItemType::Door, false, 0, 1});  // the key card is gone
    w.Run(1.0f);  // a door follows once its current state has played
    Send(m, kHost);
    w.engine().Step(kDt);
    EXPECT_TRUE(door->IsOpened);
    EXPECT_EQ(ItemOfType(ItemType::KeyCard), nullptr);
}

TEST_F(Dispatch, MonsterStateMovesTheMonsterAndNamesItsTarget) {
    Send(HeroAt(kOther, Vector3(4, 0, 4)), kOther);
    GameObject* mo = w.engine().FindWithTag("Monsters");
    ASSERT_NE(mo, nullptr);
    auto* ai = mo->GetComponent<MonsterAiScr>();
    ASSERT_GT(ai->ID, 0);
    MonsterState m;
    m.Monsters.push_back({ai->ID, 3, 0, 11, 180, 0, kOther, true});
    w.Run(0.25f);
    Send(m, kHost);
    EXPECT_EQ(ai->TargetTrId, kOther);
    EXPECT_EQ(ai->TargetTr.get(), &RemoteHeroes().at(0)->gameObject());
    EXPECT_TRUE(ai->IsVisible);
    EXPECT_EQ(ai->ClientRot, 180.0f);
    EXPECT_EQ(ai->TargetPosition, Vector3(3, 0, 11));
}

}  // namespace
}  // namespace karvoth::testing
