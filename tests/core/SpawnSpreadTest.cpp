#include "core/SpawnSpread.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace karvoth {
namespace {

TEST(SpawnRank, IsThePlaceAmongTheRoomsIdsLowestFirst) {
    struct Case {
        int32_t own;
        std::vector<int32_t> ids;
        int rank;
    } cases[] = {
        {7, {}, 0},           // alone, or the list not known yet
        {7, {3, 9}, 0},       // not listed
        {3, {9, 3, 5}, 0},    // relay order is not id order
        {5, {9, 3, 5}, 1},
        {9, {9, 3, 5}, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(SpawnRank(c.own, c.ids), c.rank) << c.own;
}

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

TEST(SpawnSpot, FirstPlayerOnTheSpawnOthersBesideItNeverInFront) {
    const Vector3 spawn(10.0f, 0.0f, 4.0f);
    const Vector3 facing(0.0f, 0.0f, 5.0f);
    auto anywhere = [](Vector3) { return true; };
    EXPECT_EQ(Flat(SpawnSpot(spawn, facing, 0, anywhere), spawn), 0.0f);
    std::set<std::pair<int, int>> spots;
    for (int rank = 1; rank <= 3; ++rank) {
        const Vector3 p = SpawnSpot(spawn, facing, rank, anywhere);
        EXPECT_NEAR(Flat(p, spawn), kSpawnSpacing, 0.8f) << rank;
        EXPECT_LE(p.z, spawn.z + 1e-4f) << "rank " << rank << " stands in front of the first";
        EXPECT_EQ(p.y, spawn.y);
        spots.insert({int(std::lround(p.x * 10)), int(std::lround(p.z * 10))});
    }
    EXPECT_EQ(spots.size(), 3u) << "two players share a spot";
    // Rank 1 and 2 stand level with the first, one to each side.
    EXPECT_NEAR(SpawnSpot(spawn, facing, 1, anywhere).z, spawn.z, 1e-4f);
    EXPECT_NEAR(SpawnSpot(spawn, facing, 2, anywhere).z, spawn.z, 1e-4f);
}

TEST(SpawnSpot, SkipsSpotsThatAreNotFreeAndFallsBackToTheSpawn) {
    const Vector3 spawn(0.0f, 0.0f, 0.0f);
    const Vector3 facing(1.0f, 0.0f, 0.0f);
    // A wall on the right (negative z when facing +x): the first free spot is on the left.
    auto leftOnly = [](Vector3 p) { return p.z > 0.5f; };
    const Vector3 p = SpawnSpot(spawn, facing, 1, leftOnly);
    EXPECT_GT(p.z, 0.5f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f);
    EXPECT_TRUE(leftOnly(SpawnSpot(spawn, facing, 3, leftOnly)));
    // Nowhere free (a closet of a spawn): everyone starts on it.
    const Vector3 none = SpawnSpot(spawn, facing, 2, [](Vector3) { return false; });
    EXPECT_EQ(Flat(none, spawn), 0.0f);
}

}  // namespace
}  // namespace karvoth
