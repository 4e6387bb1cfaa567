#include <gtest/gtest.h>

#include <cmath>

#include "content/LevelMap.h"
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
            // Duller too for each wall: all the highs in the open, a quarter
            // through one wall, a seventh through two.
            EXPECT_FLOAT_EQ(plays[0].highs, 1.0f / (3.0f * c.walls + 1.0f));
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

// In the shipped levels only walls and doors muffle: a sound with a clear
// line to the hero is heard at full volume, and one with a wall in the way
// is not. Furniture, bars, props and labels may stand in between; if one of
// them took a name with "Wall" or "Door" in it and a collider, sounds would
// come muffled out of open rooms.
TEST(MuffledSoundInTheLevels, OnlyWallsAndDoorsOnTheLineMuffle) {
    for (const char* name : {"Level1", "Level2", "Level3"}) {
        SCOPED_TRACE(name);
        GameWorld w;
        w.Boot(name);
        GeneralScr* g = w.gm();
        ASSERT_TRUE(g->CurrentHero);
        const LevelMap map = LoadLevelMap(KARVOTH_SOURCE_DIR "/content/levels", name);
        auto solid = [&](char c) { return c == '#' || c == 'D' || c == 'd' || c == 'E'; };
        std::vector<Vector3> cells;
        for (size_t l = 0; l < map.lines.size(); ++l)
            for (size_t c = 0; c < map.lines[l].size(); ++c)
                if (!solid(map.lines[l][c]) && map.lines[l][c] != ' ')
                    cells.push_back(map.CellCentre(static_cast<int>(l) + 1, static_cast<int>(c) + 1));
        // Whether the segment between two cell centres meets a wall or door
        // cell of the grid: `touches` when any point within 0.05 of it is in
        // one (a line grazing a corner counts), `goesThrough` when the points
        // within 0.3 of it all are, somewhere along it.
        auto meets = [&](Vector3 a, Vector3 b, float r, bool all) {
            const int steps = static_cast<int>(Vector3::Distance(a, b) * 10.0f) + 1;
            for (int k = 0; k <= steps; ++k) {
                const Vector3 p = a + (b - a) * (static_cast<float>(k) / static_cast<float>(steps));
                int hits = 0;
                for (float dx : {-r, r})
                    for (float dz : {-r, r})
                        hits += solid(map.At(static_cast<int>(std::floor((p.z + dz) / map.cellSize)) + 1,
                                             static_cast<int>(std::floor((p.x + dx) / map.cellSize)) + 1));
                if (all ? hits == 4 : hits > 0) return true;
            }
            return false;
        };
        int clear = 0, walled = 0;  // every tenth line that is not clear is tried
        // Every fourth cell as the sound, every fourth as the hero: thousands
        // of lines a level, along and across every room.
        for (size_t i = 0; i < cells.size(); i += 4)
            for (size_t j = 1; j < cells.size(); j += 4) {
                const Vector3 from = cells[i] + Vector3(0.0f, 3.0f, 0.0f);
                g->CurrentHero->transform().SetPosition(cells[j]);
                if (!meets(cells[i], cells[j], 0.05f, false)) {
                    ++clear;
                    ASSERT_EQ(g->CalculateVolume(from), 1.0f)
                        << "muffled with nothing between " << from << " and " << cells[j]
                        << ": " << g->WallsCount << " hit";
                } else if (++walled % 10 == 0 && meets(cells[i], cells[j], 0.3f, true)) {
                    ASSERT_LT(g->CalculateVolume(from), 1.0f)
                        << "a wall between " << from << " and " << cells[j] << " does not muffle";
                }
            }
        EXPECT_GT(clear, 1000);
        EXPECT_GT(walled, 3000);
    }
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
    EXPECT_FLOAT_EQ(door[0].highs, 1.0f) << "only the wall test muffles";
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
