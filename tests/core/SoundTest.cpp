#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "core/SoundTable.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/physics/Collider.h"

namespace karvoth::testing {
namespace {

// A corridor: the hero at column 2, walls at columns 5, 7, 9 and 11, a free
// cell between each; cells are 2 units, so column c is at x = 2c - 1.
class MuffledSound : public ::testing::Test {
protected:
    void SetUp() override {
        w.LoadMap(
            "#############\n"
            "#S..#.#.#.#.#\n"
            "#f..#.#.#.#.#\n"
            "#############\n");
        g = w.gm();
        ASSERT_TRUE(g->CurrentHero);
    }
    // A point in the middle of column `col`, at the height of a monster's step.
    Vector3 At(int col) const { return Vector3(2.0f * static_cast<float>(col) - 1.0f, 3.0f, 3.0f); }
    std::vector<AudioVoice> Steps() { return Audio(w.engine()).recorder().PlaysOf("MonsterStep1"); }

    GameWorld w;
    GeneralScr* g = nullptr;
};

TEST_F(MuffledSound, EachWallBetweenDividesTheVolume) {
    struct {
        int col;
        int walls;
        bool played;
    } cases[] = {{3, 0, true}, {6, 1, true}, {8, 2, true}, {10, 3, true}, {12, 4, false}};
    for (const auto& c : cases) {
        Audio(w.engine()).recorder().Clear();
        float factor = g->CalculateVolume(At(c.col));
        EXPECT_EQ(g->WallsCount, c.walls) << c.col;
        EXPECT_FLOAT_EQ(factor, 1.0f / (6.0f * c.walls + 1.0f)) << c.col;
        g->PlaySoundAtPointWalls(Snd::MonsterStepFirst, At(c.col), 0.5f);
        w.engine().Step(kDt);
        auto plays = Steps();
        ASSERT_EQ(plays.size(), c.played ? 1u : 0u) << c.col;
        if (c.played) {
            EXPECT_FLOAT_EQ(plays[0].volume, factor * 0.5f);
            EXPECT_TRUE(plays[0].atPoint);
            EXPECT_NEAR(Vector3::Distance(plays[0].position, At(c.col)), 0.0f, 1e-4f);
        }
    }
}

TEST_F(MuffledSound, ANameWithWallAndDoorCountsOnce) {
    GameObject* both = w.engine().CreateGameObject("WallDoorPanel");
    both->transform().SetPosition(Vector3(4.0f, 2.0f, 3.0f));
    both->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f, 4.0f, 4.0f));
    GameObject* plain = w.engine().CreateGameObject("Crate");
    plain->transform().SetPosition(Vector3(5.0f, 2.0f, 3.0f));
    plain->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f, 4.0f, 4.0f));
    w.engine().Step(kDt);
    EXPECT_FLOAT_EQ(g->CalculateVolume(At(3) + Vector3(1.5f, 0, 0)), 1.0f / 7.0f);
    EXPECT_EQ(g->WallsCount, 1);
    EXPECT_EQ(g->RaycastHitToHero.size(), 2u);  // the crate is hit but does not muffle
}

TEST(MuffledSoundWithoutHero, IsNeverPlayed) {
    GameWorld w;
    w.Boot("MainMenu");
    GeneralScr* g = w.gm();
    EXPECT_EQ(g->CalculateVolume(Vector3(0, 3, 0)), 0.0f);
    g->PlaySoundAtPointWalls(Snd::FlashlightOn, Vector3(0, 3, 0), 1.0f);
    w.engine().Step(kDt);
    EXPECT_EQ(Audio(w.engine()).recorder().CountOf("FlashlightOn"), 0u);
}

TEST(SoundPlayback, FlatAndAtPointUseTheTableAndBadIndexesAreSkipped) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();
    g->PlaySound(Snd::PickUp, 0.7f);
    g->PlaySound("28");
    g->PlaySoundAtPoint(Snd::DoorUse, Vector3(1, 2, 3), 0.9f);
    g->PlaySound(99, 1.0f);
    g->PlaySound("not a number");
    g->PlaySound(-1, 1.0f);
    w.engine().Step(kDt);
    auto pick = rec.PlaysOf("PickUp");
    ASSERT_EQ(pick.size(), 1u);
    EXPECT_FLOAT_EQ(pick[0].volume, 0.7f);
    EXPECT_FALSE(pick[0].atPoint);
    EXPECT_EQ(rec.CountOf("NoteRead"), 1u);
    auto door = rec.PlaysOf("DoorUse");
    ASSERT_EQ(door.size(), 1u);
    EXPECT_TRUE(door[0].atPoint);
    EXPECT_FLOAT_EQ(door[0].volume, 0.9f);
}

TEST(SoundPlayback, SendSoundAtPosWritesCase18OnlyInMultiplayer) {
    GameWorld w;
    w.Boot("Level1");
    GeneralScr* g = w.gm();
    g->SendSoundAtPos(11, Vector3(1, 2, 3));
    EXPECT_TRUE(g->BufferWrite.Array.empty());
    g->IsMultiplayer = true;
    g->SendSoundAtPos(11, Vector3(1, 2, 3));
    ASSERT_EQ(g->BufferWrite.Array.size(), 16u);
    NetReadPackage r;
    r.StartRead(g->BufferWrite.Array);
    EXPECT_EQ(r.ReadInt(), 11);
    EXPECT_EQ(r.ReadFloat(), 1.0f);
    EXPECT_EQ(r.ReadFloat(), 2.0f);
    EXPECT_EQ(r.ReadFloat(), 3.0f);
}

TEST(SoundTable, HasAClipNamedAfterEveryUse) {
    GameWorld w;
    w.Boot();
    const auto& sounds = w.gm()->Sounds;
    ASSERT_EQ(sounds.size(), static_cast<size_t>(Snd::Count));
    for (int i = 0; i < Snd::Count; ++i) {
        ASSERT_TRUE(sounds[size_t(i)]) << i;
        EXPECT_EQ(sounds[size_t(i)]->name(), SoundName(i));
        EXPECT_GT(sounds[size_t(i)]->length(), 0.0f);
    }
}

}  // namespace
}  // namespace karvoth::testing
