/*
 * Boots small worlds and checks the manager that carries settings, progress and match state from
 * scene to scene. Settings are written before Boot where a test is about reading them, because the
 * manager takes them in as it starts. Scene requests are followed by a frame, which carries out
 * the load, and only then is the active scene compared. Tables of cases cover the way through the
 * levels and the repair of stored progress. The remaining tests cover the bytes a host sends, the
 * small operations, the default values and the make-up of the persistent hub object.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/GameWorld.h"
#include "ads/AdmediaScr.h"
#include "engine/audio/AudioSource.h"
#include "engine/input/InputSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/store/SettingsStore.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"

namespace karvoth::testing {
namespace {

TEST(GeneralScrCreation, OneManagerSurvivesReturningToTheMainMenu) {
    GameWorld w;
    w.Boot("MainMenu");
    GeneralScr* first = w.gm();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->first);
    first->Lives = 2;  // state that a fresh copy would not have
    first->Items.emplace_back(1, 5);

    // The menu is entered both from a level and from the end screen, since either way could bring
    // a second manager.
    for (const char* scene : {"Level1", "MainMenu", "EndGame", "MainMenu"}) {
        w.Go(scene);
        ASSERT_EQ(w.engine().scenes().activeSceneName(), scene);
        auto all = w.engine().FindObjectsOfType<GeneralScr>();
        ASSERT_EQ(all.size(), 1u) << scene;
        // Comparing the pointer shows that the first manager stayed; a count of one would also
        // hold if a new one had replaced it.
        EXPECT_EQ(all[0], first) << scene;
    }
    EXPECT_TRUE(first->first);
    // The hub keeps its own components once: no second match layer or ad controller.
    EXPECT_EQ(w.engine().FindObjectsOfType<AdmediaScr>().size(), 1u);
}

TEST(GeneralScrStartup, ReadsStoredSettingsWithDefaults) {
    GameWorld w;
    SettingsStore& st = w.engine().settings();
    // Stored before Boot, which is when the manager reads them.
    st.SetInt("SelectedLevel", 2);
    st.SetInt("OpenedLevel", 3);
    st.SetInt("IsAdsOn", 0);
    st.SetString("Nickname", "Vera");
    w.Boot();
    GeneralScr* g = w.gm();
    EXPECT_EQ(g->SelectedLevel, 2);
    EXPECT_EQ(g->OpenedLevel, 3);
    EXPECT_FALSE(g->IsAdsOn);
    EXPECT_EQ(g->Nickname, "Vera");
    ASSERT_EQ(g->Levels.size(), 3u);
    // LevelIdx counts from 0 while SelectedLevel and OpenedLevel count from 1, so selected level 2
    // is the entry with index 1.
    for (size_t i = 0; i < g->Levels.size(); ++i)
        EXPECT_EQ(g->Levels[i].LevelIdx, static_cast<int>(i));
    // Both jobs must already be scheduled by name once the manager has started.
    EXPECT_TRUE(g->IsInvoking("Sending"));
    EXPECT_TRUE(g->IsInvoking("ServerSaving"));
}

TEST(GeneralScrStartup, IsAdsOnOnlyForTheValueOne) {
    // Settings are read at start, so each value needs a world of its own. The values 2 and -1 show
    // that a nonzero number is not enough to turn ads on.
    for (int stored : {1, 0, 2, -1}) {
        GameWorld w;
        w.engine().settings().SetInt("IsAdsOn", stored);
        w.Boot();
        EXPECT_EQ(w.gm()->IsAdsOn, stored == 1) << stored;
    }
}

TEST(GeneralScrStartup, FirstRunNicknameIsDrawnOnceAndStored) {
    // The process id keeps test processes running side by side out of each other's directory. It
    // is emptied before use as well, in case an earlier run with the same id left files behind.
    const auto dir =
        std::filesystem::temp_directory_path() / ("karvoth-nick-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::string nick;
    {
        EngineConfig c = TestConfig("a", 7);
        // The store must reach the disk here, or the second world would have nothing to read.
        c.inMemorySettings = false;
        c.dataDir = dir.string();
        GameWorld w(c);
        w.Boot();
        nick = w.gm()->Nickname;
        EXPECT_TRUE(std::regex_match(nick, std::regex("Player[0-9]{5}"))) << nick;
        // The pattern alone would let both ends through, but the draw runs from 1 to 99998.
        EXPECT_NE(nick, "Player00000");
        EXPECT_NE(nick, "Player99999");
    }
    {
        // The first world is gone by now, so only the directory links the two. With seed 99 in
        // place of 7, an equal name has to come from the stored file.
        EngineConfig c = TestConfig("b", 99);
        c.inMemorySettings = false;
        c.dataDir = dir.string();
        GameWorld w(c);
        w.Boot();
        EXPECT_EQ(w.gm()->Nickname, nick);  // stored, not drawn again
    }
    std::filesystem::remove_all(dir);
}

TEST(GeneralScrStartup, FirstRunNicknameStaysInItsRange) {
    for (uint64_t seed = 1; seed <= 40; ++seed) {
        GameWorld w(TestConfig("n", seed));
        w.Boot();
        // Skips the six letters of "Player"; stoi reads the zero-padded rest as decimal, so
        // "00042" gives 42.
        int n = std::stoi(w.gm()->Nickname.substr(6));
        EXPECT_GE(n, 1);
        EXPECT_LE(n, 99998);
        EXPECT_EQ(w.engine().settings().GetString("Nickname"), w.gm()->Nickname);
    }
}

TEST(GeneralScrStartup, AnOwnNicknameSeedVariesTheNameButNothingElse) {
    // What a world draws after its start: the same with or without the
    // nickname's own seed, so runs repeat in everything but the name.
    auto boot = [](std::optional<uint64_t> own) {
        EngineConfig c = TestConfig("n", 5);
        c.nicknameSeed = own;
        auto w = std::make_unique<GameWorld>(c);
        w->Boot();
        // The second value is the world's next draw after the start. If the nickname's own seed
        // changed how many numbers the start takes from the world, this draw would differ.
        return std::pair{w->gm()->Nickname, w->engine().random().Range(0, 1 << 30)};
    };
    const auto plain = boot(std::nullopt);
    EXPECT_EQ(boot(std::nullopt), plain) << "no own seed: the world's seed decides the name";
    std::set<std::string> names;
    for (uint64_t own : {1u, 2u, 3u, 4u, 5u, 6u}) {
        const auto [name, next] = boot(own);
        EXPECT_TRUE(std::regex_match(name, std::regex("Player[0-9]{5}"))) << name;
        EXPECT_NE(name, "Player00000");
        EXPECT_EQ(next, plain.second) << "the world's draws are untouched, seed " << own;
        EXPECT_EQ(boot(own).first, name) << "the same own seed, the same name";
        names.insert(name);
    }
    // Six seeds are tried and one chance clash is allowed.
    EXPECT_GE(names.size(), 5u) << "different own seeds give different names";
}

// One step onwards from a level. The number of available levels matters only when allAvailable is
// false: from Level2 with a number of 2, true leads to Level3 and false to EndGame.
struct NextLevelCase {
    const char* from;
    int opened;
    bool allAvailable;
    int numAvailable;
    const char* to;
    int openedAfter;
    int selectedAfter;
};

class LoadNextLevelCases : public ::testing::TestWithParam<NextLevelCase> {};

TEST_P(LoadNextLevelCases, ProgressesAndNeverLowersOpenedLevel) {
    const NextLevelCase& c = GetParam();
    GameWorld w;
    w.engine().settings().SetInt("OpenedLevel", c.opened);
    // Starting from 1 makes the rows that end the game telling: a selected level of 1 afterwards
    // means it was left alone.
    w.engine().settings().SetInt("SelectedLevel", 1);
    w.Boot(c.from);
    GeneralScr* g = w.gm();
    g->IsAvailableAllLevels = c.allAvailable;
    g->NumAvailableLevels = c.numAvailable;
    // Locked beforehand, so that the check below can tell a released mouse from one that was never
    // locked.
    Input(w.engine()).SetCursorLocked(true);
    g->LoadNextLevel();
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), c.to);
    // Leaving for the end screen gives the mouse back.
    EXPECT_EQ(Input(w.engine()).cursorLocked(), std::string(c.to) != "EndGame");
    EXPECT_EQ(g->OpenedLevel, c.openedAfter);
    EXPECT_EQ(g->SelectedLevel, c.selectedAfter);
    // The opened level must be in the store as well as in memory, or the progress would be lost
    // with the next start.
    EXPECT_EQ(w.engine().settings().GetInt("OpenedLevel", 1), c.openedAfter);
}

// In the replay row the selected level becomes 3, the highest opened one, although the scene
// entered is Level2.
INSTANTIATE_TEST_SUITE_P(
    Table, LoadNextLevelCases,
    ::testing::Values(NextLevelCase{"Level1", 1, true, 2, "Level2", 2, 2},
                      NextLevelCase{"Level2", 2, true, 2, "Level3", 3, 3},
                      // Replaying an earlier level keeps what was opened.
                      NextLevelCase{"Level1", 3, true, 2, "Level2", 3, 3},
                      // The last level ends the game and leaves progression alone.
                      NextLevelCase{"Level3", 3, true, 2, "EndGame", 3, 1},
                      // The last available level does the same.
                      NextLevelCase{"Level2", 2, false, 2, "EndGame", 2, 1},
                      NextLevelCase{"Level1", 1, false, 2, "Level2", 2, 2}));

// Progress values as a user's damaged settings file may hold them: clamped
// to what exists and is unlocked, one warning naming each bad key, and the
// repaired value stored so the next run reads it clean.
struct StoredProgressCase {
    const char* what;
    // An empty optional leaves its key unset, which is not the same as storing a bad value: it
    // yields the default without a warning.
    std::optional<int> selected, opened;       // stored as integers
    std::optional<std::string> openedText;     // stored as a string instead
    int wantSelected, wantOpened;
    std::vector<std::string> warnedKeys;
};

class StoredProgressCases : public ::testing::TestWithParam<StoredProgressCase> {};

TEST_P(StoredProgressCases, AreClampedToWhatIsUnlockedWithOneWarningPerKey) {
    const StoredProgressCase& c = GetParam();
    GameWorld w;
    // Capture has to be on before Boot, because the warnings are written while the settings are
    // read.
    w.engine().log().SetCapture(true);
    SettingsStore& st = w.engine().settings();
    if (c.selected) st.SetInt("SelectedLevel", *c.selected);
    if (c.opened) st.SetInt("OpenedLevel", *c.opened);
    // Writes the same key as the line before, so a row fills in at most one of the two.
    if (c.openedText) st.SetString("OpenedLevel", *c.openedText);
    w.Boot();
    EXPECT_EQ(w.gm()->SelectedLevel, c.wantSelected);
    EXPECT_EQ(w.gm()->OpenedLevel, c.wantOpened);
    int warnings = 0;
    for (const LogEntry& e : w.engine().log().Captured())
        if (e.level == LogLevel::Warning && e.text.find("stored setting") != std::string::npos) ++warnings;
    // The count together with the names below rules out both a missing warning and an extra one
    // for a sound key.
    EXPECT_EQ(warnings, static_cast<int>(c.warnedKeys.size()));
    for (const std::string& key : c.warnedKeys)
        EXPECT_TRUE(w.engine().log().Contains("stored setting '" + key + "'")) << key;
    // Only a repair has to be written back. A row without warnings may have left its keys unset,
    // so the store is not asked.
    if (!c.warnedKeys.empty()) {
        EXPECT_EQ(st.GetInt("SelectedLevel"), c.wantSelected);
        EXPECT_EQ(st.GetInt("OpenedLevel"), c.wantOpened);
    }
}

// The selected level is held to the opened level after its repair. In BothBad, 0 becomes 1 and 999
// then becomes 1 too; in OpenedBeyondTheGame, 999 becomes 3, so a selected 3 stands and only one
// key is warned about.
INSTANTIATE_TEST_SUITE_P(
    GeneralScrProgression, StoredProgressCases,
    ::testing::Values(
        StoredProgressCase{"Sound", 2, 3, {}, 2, 3, {}},
        StoredProgressCase{"Nothing", {}, {}, {}, 1, 1, {}},
        StoredProgressCase{"SelectedBeyondTheGame", 999, 2, {}, 2, 2, {"SelectedLevel"}},
        StoredProgressCase{"SelectedZero", 0, 1, {}, 1, 1, {"SelectedLevel"}},
        StoredProgressCase{"SelectedNotUnlocked", 3, 1, {}, 1, 1, {"SelectedLevel"}},
        StoredProgressCase{"OpenedNegative", 1, -5, {}, 1, 1, {"OpenedLevel"}},
        StoredProgressCase{"OpenedBeyondTheGame", 3, 999, {}, 3, 3, {"OpenedLevel"}},
        StoredProgressCase{"OpenedNotANumber", 1, {}, std::string("three"), 1, 1, {"OpenedLevel"}},
        StoredProgressCase{"BothBad", 999, 0, {}, 1, 1, {"SelectedLevel", "OpenedLevel"}}),
    [](const ::testing::TestParamInfo<StoredProgressCase>& i) { return std::string(i.param.what); });

// A chosen level that is not in the build starts the highest unlocked one.
TEST(GeneralScrProgression, PlayingALevelThatIsNotInTheGameStartsTheHighestUnlocked) {
    GameWorld w;
    w.engine().settings().SetInt("OpenedLevel", 2);
    w.Boot();
    w.engine().log().SetCapture(true);
    // Set directly on the running manager, so the clamping done at start has no part in this;
    // StartGame has to catch it.
    w.gm()->SelectedLevel = 999;
    w.gm()->StartGame();
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level2");
    EXPECT_EQ(w.gm()->SelectedLevel, 2);
    EXPECT_TRUE(w.engine().log().Contains("level 999 is not in the game; starting Level2"));
}

TEST(GeneralScrProgression, OutsideALevelTheLastFoundLevelIsUsed) {
    GameWorld w;
    w.Boot("Level2");
    // The lobby is not among the levels, so LoadNextLevel falls back on this index. Index 2 is the
    // last level and leads to EndGame; the index of Level2, where the test began, would have led
    // to Level3.
    w.gm()->GetCurLevelIdx = 2;  // as if the previous call had found Level3
    w.Go("LobbyLevel");
    w.gm()->LoadNextLevel();
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "EndGame");
}

TEST(GeneralScrProgression, StartGameAndSelectLevel) {
    GameWorld w;
    w.Boot();
    w.gm()->SelectLevel(3);
    // The choice is stored at once, before the game is started.
    EXPECT_EQ(w.engine().settings().GetInt("SelectedLevel"), 3);
    w.gm()->StartGame();
    w.engine().Step(kDt);
    // Level3 starts although only level 1 is opened in this fresh store: the limit to unlocked
    // levels is applied when settings are read, not here.
    EXPECT_EQ(w.gm()->SceneToLoad, "Level3");
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level3");
}

TEST(GeneralScrScenes, HostSendsTheEightByteSceneChangeAndAClientNothing) {
    GameWorld w;
    w.Boot();
    GeneralScr* g = w.gm();
    g->IsMultiplayer = true;
    // The client goes first, while the buffer is still empty; after the host's message an empty
    // buffer could no longer be asked for.
    g->IsServer = false;
    g->GoToScene("Level2", 0);
    EXPECT_TRUE(g->BufferWrite.Array.empty());  // a client only loads
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level2");

    g->IsServer = true;
    g->GoToScene("Level2", 1);
    // Two 32-bit numbers, low byte first. The index counts from 0 in the build list: MainMenu 0,
    // LobbyLevel 1, Level1 2, Level2 3.
    const std::vector<uint8_t> expected = {3, 0, 0, 0, 1, 0, 0, 0};  // build index 3, restart 1
    EXPECT_EQ(g->BufferWrite.Array, expected);
}

TEST(GeneralScrScenes, UnknownSceneIsReportedAndNothingSent) {
    GameWorld w;
    w.Boot();
    w.engine().log().SetCapture(true);
    // As a host in a multiplayer game it would normally send, so the empty buffer shows that the
    // unknown name was refused before anything was written.
    w.gm()->IsMultiplayer = true;
    w.gm()->IsServer = true;
    w.gm()->GoToScene("Level9", 0);
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "MainMenu");
    EXPECT_TRUE(w.gm()->BufferWrite.Array.empty());
    EXPECT_TRUE(w.engine().log().Contains("Level9"));
}

TEST(GeneralScrSmallOperations, NumToLetGetIdAndStartParameters) {
    EXPECT_EQ(GeneralScr::NumToLet(1), "A");
    EXPECT_EQ(GeneralScr::NumToLet(26), "Z");
    // Numbers just outside 1 to 26 on both sides, and some further off, all give the same fallback
    // text.
    for (int n : {0, 27, -1, 100}) EXPECT_EQ(GeneralScr::NumToLet(n), "AAA") << n;

    GameWorld w;
    w.Boot();
    GeneralScr* g = w.gm();
    g->IDCounter = 4;
    // The counter is raised first and then returned, so the counter's own value of 4 is not handed
    // out again.
    EXPECT_EQ(g->GetID(), 5);
    EXPECT_EQ(g->GetID(), 6);
    // Each value is moved away from its starting value first, so that the checks below prove a
    // reset.
    g->Lives = 1;
    g->Energy = 3;
    g->Oxygen = 4;
    g->EnergyBatteries = 2;
    g->OxygenBalloons = 2;
    g->SetStartParameters();
    EXPECT_EQ(g->Lives, 4);
    EXPECT_EQ(g->Energy, g->EnergyMax);
    EXPECT_EQ(g->Oxygen, g->OxygenMax);
    EXPECT_EQ(g->EnergyBatteries, 0);
    EXPECT_EQ(g->OxygenBalloons, 0);
    g->Exit();
    // Exit only leaves a request with the platform; the world goes on existing and can still be
    // asked.
    EXPECT_TRUE(w.engine().platform().quitRequested());
}

TEST(GeneralScrSmallOperations, DisconnectClearsTheFlags) {
    GameWorld w;
    w.Boot();
    for (int which = 0; which < 2; ++which) {
        // Set again in each round, since the first call has already cleared both flags.
        w.gm()->IsMultiplayer = true;
        w.gm()->IsServer = true;
        which == 0 ? w.gm()->Disconnect() : w.gm()->FullDisconnect();
        EXPECT_FALSE(w.gm()->IsMultiplayer);
        EXPECT_FALSE(w.gm()->IsServer);
    }
}

TEST(GeneralScrDefaults, MatchTheDeclaredValues) {
    // A bare object outside any world, so these are the values of the declaration alone. They
    // differ from those of a started level: Lives is 3 here but 4 after SetStartParameters, and
    // Oxygen is 100 here but OxygenMax, 200, there.
    GeneralScr g;
    EXPECT_FALSE(g.IsMobile);
    EXPECT_EQ(g.MaxPlayers, 4);
    EXPECT_EQ(g.Lives, 3);
    EXPECT_EQ(g.EnergyMax, 100.0f);
    EXPECT_EQ(g.Energy, 100.0f);
    EXPECT_EQ(g.OxygenMax, 200.0f);
    EXPECT_EQ(g.Oxygen, 100.0f);
    EXPECT_EQ(g.SelectedLevel, 1);
    EXPECT_EQ(g.OpenedLevel, 1);
    EXPECT_TRUE(g.IsAvailableAllLevels);
    EXPECT_EQ(g.NumAvailableLevels, 2);
    EXPECT_TRUE(g.IsAdsOn);
    EXPECT_FALSE(g.first);
    EXPECT_FALSE(g.TestAds.isLoaded());
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

TEST(GeneralObjTemplate, CarriesTheHubComponents) {
    GameWorld w;
    w.Boot();
    GameObject* hub = w.engine().Find("GeneralObj");
    ASSERT_NE(hub, nullptr);
    // The hub has to outlive scene changes, or the manager and its state would go with the old
    // scene.
    EXPECT_TRUE(hub->survivesSceneChange());
    EXPECT_EQ(hub->GetComponents<GeneralScr>().size(), 1u);
    EXPECT_EQ(hub->GetComponents<NakamaNetwork>().size(), 1u);
    EXPECT_EQ(hub->GetComponents<ClientScr>().size(), 1u);
    EXPECT_EQ(hub->GetComponents<DarkRiftClient>().size(), 1u);
    EXPECT_EQ(hub->GetComponents<AdmediaScr>().size(), 1u);
    EXPECT_EQ(hub->GetComponents<AudioSource>().size(), 2u);
    auto volumes = hub->GetComponents<PostProcessVolume>();
    // An ASSERT, because the lines below index three entries.
    ASSERT_EQ(volumes.size(), 3u);
    // The order is part of the contract, since the volumes are used by position: in a level only
    // the third one has weight.
    EXPECT_EQ(volumes[0]->effect, PostEffect::MonsterAlert);
    EXPECT_EQ(volumes[1]->effect, PostEffect::Death);
    EXPECT_EQ(volumes[2]->effect, PostEffect::LevelLook);
    GeneralScr* g = w.gm();
    EXPECT_EQ(g->_NakamaNetwork, hub->GetComponent<NakamaNetwork>());
    // Compares pointers and order, so the manager must list the hub's own volumes and not copies.
    EXPECT_EQ(g->Volumes, volumes);
    EXPECT_TRUE(g->HeroToCreate);
    EXPECT_EQ(g->GuiItemsToCreate.size(), 4u);
    ASSERT_EQ(g->Levels.size(), 3u);
    EXPECT_EQ(g->Levels[2].Name, "Level3");
    // The build list, in the order every player must share.
    EXPECT_EQ(w.engine().scenes().buildList(),
              (std::vector<std::string>{"MainMenu", "LobbyLevel", "Level1", "Level2", "Level3",
                                        "EndGame"}));
}

}  // namespace
}  // namespace karvoth::testing
