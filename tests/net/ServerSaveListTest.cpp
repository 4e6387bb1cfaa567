// The saved server list: per-room progress, its stored JSON form, and a
// stored text that is not that form.
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/store/SettingsStore.h"
#include "net/ServerSaveList.h"
#include "player/HeroScr.h"

namespace karvoth::testing {
namespace {

// AddServer appends at the back and drops from the front once there are more than ten records.
// With room0 to room10 added in turn, room0 goes, which leaves room1 first and room10 last.
TEST(ServerSaveList, ElevenRoomsLeaveTheTenMostRecent) {
    ServerSaveList l;
    for (int i = 0; i < 11; ++i) l.AddServer("room" + std::to_string(i), 2, 3, false, 0, 0, 1, 1);
    ASSERT_EQ(l.SavedServers.size(), 10u);
    EXPECT_EQ(l.SavedServers.front().RoomName, "room1");
    EXPECT_EQ(l.SavedServers.back().RoomName, "room10");
}

TEST(ServerSaveList, ARecordWaitingToBeRestoredIsNeverOverwritten) {
    ServerSaveList l;
    // AddServer leaves the new record with IsLoaded true, and a record in that state may be
    // replaced by a later one for the same room. So the second call changes Lives from 3 to 2 in
    // place.
    l.AddServer("12345", 2, 3, false, 1, 1, 50.0f, 60.0f);
    l.AddServer("12345", 2, 2, false, 1, 1, 40.0f, 60.0f);  // overwrites: still one record
    ASSERT_EQ(l.SavedServers.size(), 1u);
    EXPECT_EQ(l.SavedServers[0].Lives, 2);
    // LockServer clears IsLoaded, which marks the record as still waiting to be restored. The next
    // AddServer for the same room must then append a second record, or the progress waiting in the
    // first would be lost.
    l.LockServer("12345");
    l.AddServer("12345", 3, 1, true, 0, 0, 10.0f, 20.0f);
    ASSERT_EQ(l.SavedServers.size(), 2u);
    EXPECT_EQ(l.SavedServers[0].Lives, 2);
    EXPECT_FALSE(l.SavedServers[0].IsLoaded);
    EXPECT_EQ(l.SavedServers[1].Lives, 1);
}

TEST(ServerSaveList, RestoresOnTheSameLevelOnlyAndMarksTheRecordLoaded) {
    ServerSaveList l;
    l.AddServer("a", 3, 2, true, 1, 2, 37.5f, 80.0f);
    l.LockServer("a");
    int32_t lives = 4, batteries = 0, balloons = 0;
    bool dead = false;
    float energy = 100.0f, oxygen = 200.0f;
    // The record was saved on level 3, so asking with level 4 returns false and leaves lives at 4.
    // The call still sets IsLoaded back to true, which lets a later AddServer overwrite the
    // record.
    EXPECT_FALSE(l.GetValues("a", 4, lives, dead, batteries, balloons, energy, oxygen));
    EXPECT_EQ(lives, 4);
    EXPECT_TRUE(l.SavedServers[0].IsLoaded);
    // IsLoaded is already true here and the values still come back: the room name and the level
    // decide the answer, not the flag.
    EXPECT_TRUE(l.GetValues("a", 3, lives, dead, batteries, balloons, energy, oxygen));
    EXPECT_EQ(lives, 2);
    EXPECT_TRUE(dead);
    EXPECT_EQ(batteries, 1);
    EXPECT_EQ(balloons, 2);
    EXPECT_EQ(energy, 37.5f);
    EXPECT_EQ(oxygen, 80.0f);
    EXPECT_FALSE(l.GetValues("nobody", 3, lives, dead, batteries, balloons, energy, oxygen));
}

TEST(ServerSaveList, TheStoredFormHasTheRecordKeysInOrderAndReadsBack) {
    ServerSaveList l;
    l.AddServer("01234", 3, 2, true, 1, 2, 37.5f, 80.25f);
    const std::string text = l.Save();
    // Comparing the whole text fixes the key names and their order, not just the values. SceneIdx
    // comes last although the level is the second argument of AddServer. 37.5 and 80.25 are exact
    // in binary, so they print without rounding digits.
    EXPECT_EQ(text,
              "{\"SavedServers\":[{\"RoomName\":\"01234\",\"Lives\":2,\"IsDie\":true,"
              "\"IsLoaded\":true,\"EnergyBatteries\":1,\"OxygenBalloons\":2,\"Energy\":37.5,"
              "\"Oxygen\":80.25,\"SceneIdx\":3}]}");
    std::optional<ServerSaveList> back = ServerSaveList::Load(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->SavedServers, l.SavedServers);
    EXPECT_EQ(ServerSaveList().Save(), "{\"SavedServers\":[]}");
}

TEST(ServerSaveList, TextThatIsNotTheStoredFormGivesNothing) {
    // The rows go from text that is no JSON at all, through JSON of the wrong shape, to records
    // with a wrong field. RoomName as a number is a type error, 1e30 is valid JSON but far beyond
    // an int32_t, and the last record lacks two keys. One bad record makes the whole load fail.
    const char* bad[] = {
        "",
        "not json",
        "{\"SavedServers\":[{\"RoomName\":\"a\"",  // cut short
        "[1,2,3]",
        "{\"Other\":[]}",
        "{\"SavedServers\":{}}",
        "{\"SavedServers\":[1]}",
        "{\"SavedServers\":[{\"RoomName\":5,\"Lives\":1,\"IsDie\":false,\"IsLoaded\":true,"
        "\"EnergyBatteries\":0,\"OxygenBalloons\":0,\"Energy\":1,\"Oxygen\":1,\"SceneIdx\":2}]}",
        "{\"SavedServers\":[{\"RoomName\":\"a\",\"Lives\":1e30,\"IsDie\":false,\"IsLoaded\":true,"
        "\"EnergyBatteries\":0,\"OxygenBalloons\":0,\"Energy\":1,\"Oxygen\":1,\"SceneIdx\":2}]}",
        "{\"SavedServers\":[{\"RoomName\":\"a\",\"Lives\":1,\"IsDie\":false,\"IsLoaded\":true,"
        "\"EnergyBatteries\":0,\"OxygenBalloons\":0,\"Energy\":1}]}",  // no Oxygen, SceneIdx
    };
    for (const char* text : bad) {
        std::string why;
        EXPECT_FALSE(ServerSaveList::Load(text, &why)) << text;
        EXPECT_FALSE(why.empty()) << text;
    }
}

// The manager at start-up: an unreadable stored list is logged, kept aside
// under its own key, and play goes on with an empty list that saves anew.
TEST(ServerSaveListStartup, AnUnreadableStoredListIsKeptAsideAndTheGameGoesOn) {
    GameWorld w;
    // Capture and the stored text must both be in place before Boot, because the list is read and
    // the error logged during start-up.
    w.engine().log().SetCapture(true);
    const std::string garbage = "{\"SavedServers\":[{\"RoomName\":";
    w.engine().settings().SetString(GeneralScr::kServerListStrKey, garbage);
    w.Boot();
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g->_ServerSaveList);
    EXPECT_TRUE(g->_ServerSaveList->SavedServers.empty());
    EXPECT_EQ(w.engine().settings().GetString(GeneralScr::kServerListAsideKey), garbage);
    bool logged = false;
    // The && binds tighter than |=, so one matching entry is enough and later entries can't clear
    // the flag.
    for (const LogEntry& e : w.engine().log().Captured())
        logged |= e.level == LogLevel::Error && e.text.find("saved server list") != std::string::npos;
    EXPECT_TRUE(logged);

    // A multiplayer stage saves a fresh list; the text kept aside stays.
    g->IsMultiplayer = true;
    w.Go("Level1");
    w.Run(5.1f);
    const std::string saved = w.engine().settings().GetString(GeneralScr::kServerListStrKey);
    std::optional<ServerSaveList> back = ServerSaveList::Load(saved);
    // This must be an ASSERT: going on with an empty optional would make the dereferences below
    // undefined.
    ASSERT_TRUE(back) << saved;
    ASSERT_EQ(back->SavedServers.size(), 1u);
    EXPECT_EQ(back->SavedServers[0].SceneIdx, w.engine().scenes().GetBuildIndexByName("Level1"));
    // The fresh save goes to the list key alone, so the aside key still holds the text found at
    // start.
    EXPECT_EQ(w.engine().settings().GetString(GeneralScr::kServerListAsideKey), garbage);
}

TEST(ServerSaveListStartup, AStoredListIsReadAtStart) {
    GameWorld w;
    ServerSaveList l;
    l.AddServer("55555", 2, 1, false, 0, 3, 20.0f, 30.0f);
    w.engine().settings().SetString(GeneralScr::kServerListStrKey, l.Save());
    w.Boot();
    ASSERT_TRUE(w.gm()->_ServerSaveList);
    EXPECT_EQ(w.gm()->_ServerSaveList->SavedServers, l.SavedServers);
}

}  // namespace
}  // namespace karvoth::testing
