/*
 * Runs the ad component of the main menu against a simulated ad backend and checks when it
 * requests ads, when it shows them and how often a reward pays out. Each test boots a world, moves
 * game time forward with Run or Step, then counts the calls the simulator recorded or reads the
 * component's flags. Times are measured from Boot, so the order of the Run calls and their lengths
 * matter. Simulator settings such as the load delay have to be in place before the request they
 * should affect.
 */
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "ads/AdmediaScr.h"
#include "engine/ads/AdsSimulator.h"
#include "engine/store/SettingsStore.h"

namespace karvoth::testing {
namespace {

// The hub in the main menu with the ad simulator answering loads.
class AdsTest : public ::testing::Test {
protected:
    // The platform is set before the scene loads and the iPhone unit names before the first Step,
    // because start-up picks the units from them. The cast to AdsSimulator is unchecked, so the
    // world must have that backend installed.
    void Boot(RuntimePlatform platform = RuntimePlatform::Desktop) {
        w.engine().platform().platform = platform;
        sim = static_cast<AdsSimulator*>(&AdsSdk(w.engine()).backend());
        sim->loadDelay = 0.5f;
        w.engine().LoadSceneNow("MainMenu");
        ads = w.gm()->GetComponent<AdmediaScr>();
        ASSERT_NE(ads, nullptr);
        ads->AdUnitInterIdIos = "ios-inter";
        ads->AdUnitRewardIdIos = "ios-reward";
        w.engine().Step(kDt);  // start-up
    }
    GameWorld w;
    AdsSimulator* sim = nullptr;
    AdmediaScr* ads = nullptr;
};

// The reward request falls between 1.9 and 2.1 s, the other by 3.1 s. With the 0.5 s load delay
// that one completes near 3.5 s, so its flag is still false at 3.1 and true at 3.7.
TEST_F(AdsTest, LoadsAfterThreeAndTwoSecondsWithTheKeyFromTheSettings) {
    w.engine().settings().SetString(AdmediaScr::kSdkKeySetting, std::string(86, 'k'));
    Boot();
    EXPECT_EQ(sim->sdkKey(), std::string(86, 'k'));
    EXPECT_TRUE(sim->initialized());
    w.Run(1.9f);
    EXPECT_EQ(sim->CountCalls("LoadReward"), 0);
    w.Run(0.2f);
    EXPECT_EQ(sim->CountCalls("LoadReward"), 1);
    EXPECT_EQ(sim->CountCalls("LoadInter"), 0);
    w.Run(1.0f);
    EXPECT_EQ(sim->CountCalls("LoadInter"), 1);
    EXPECT_FALSE(ads->IsInterLoaded);
    w.Run(0.6f);
    EXPECT_TRUE(ads->IsInterLoaded);
    EXPECT_TRUE(ads->IsRewardLoaded);
}

TEST_F(AdsTest, FailingUnitsAreAskedAgainEveryThreeAndTwoSeconds) {
    // A zero delay makes each failure come back at once, so the retry interval alone sets the
    // rhythm.
    Boot();
    sim->failLoads = true;
    sim->loadDelay = 0.0f;
    w.Run(3.05f);  // inter at 3.0; reward at 2.0 and again at 4.0
    EXPECT_EQ(sim->CountCalls("LoadInter"), 1);
    EXPECT_EQ(sim->CountCalls("LoadReward"), 1);
    w.Run(6.15f);  // up to 9.2 s; each retry starts on the frame after the failure
    EXPECT_EQ(sim->CountCalls("LoadInter"), 3);   // 3, 6, 9
    EXPECT_EQ(sim->CountCalls("LoadReward"), 4);  // 2, 4, 6, 8
    EXPECT_FALSE(ads->IsInterLoaded);
}

TEST_F(AdsTest, ShowAdOnlyWhenLoadedAllowedAndNotOnIphone) {
    Boot();
    GeneralScr* g = w.gm();
    g->ShowAd();  // nothing loaded yet
    EXPECT_EQ(sim->CountCalls("ShowInter"), 0);
    w.Run(4.0f);
    ASSERT_TRUE(ads->IsInterLoaded);
    // The ad is loaded from here on, so a count that stays at 0 can only come from the switch or
    // the platform being tested. The refused calls leave the ad available for the last one.
    g->IsAdsOn = false;
    g->ShowAd();
    EXPECT_EQ(sim->CountCalls("ShowInter"), 0);
    g->IsAdsOn = true;
    w.engine().platform().platform = RuntimePlatform::IPhonePlayer;
    g->ShowAd();
    EXPECT_EQ(sim->CountCalls("ShowInter"), 0);
    w.engine().platform().platform = RuntimePlatform::Android;
    g->ShowAd();
    EXPECT_EQ(sim->CountCalls("ShowInter"), 1);
}

TEST_F(AdsTest, TwoShowsInQuickSuccessionShowOneAdAndReloadTwice) {
    Boot();
    sim->watchTime = 1.0f;
    w.Run(4.0f);
    GeneralScr* g = w.gm();
    g->ShowAd();
    w.engine().Step(kDt);  // the displayed event clears the flag
    g->ShowAd();
    EXPECT_EQ(sim->CountCalls("ShowInter"), 1);
    // Counted after both shows, so only reloads add to it. One is due about 3 s after display and
    // one about 4 s after it, both inside the 4.5 s run.
    const int loadsBefore = sim->CountCalls("LoadInter");
    w.Run(4.5f);  // displayed + 3 s, hidden (1 s) + 3 s
    EXPECT_EQ(sim->CountCalls("LoadInter"), loadsBefore + 2);
}

TEST_F(AdsTest, ShowsAfterASinglePlayerLevelButNotInMultiplayer) {
    Boot();
    w.Go("Level1");
    w.Run(4.0f);
    ASSERT_TRUE(ads->IsInterLoaded);
    GeneralScr* g = w.gm();
    // Both calls advance a level, but only the second shows the ad, which the multiplayer call
    // left unspent.
    g->IsMultiplayer = true;
    g->LoadNextLevel();
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level2");
    EXPECT_EQ(sim->CountCalls("ShowInter"), 0);
    g->IsMultiplayer = false;
    g->LoadNextLevel();
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level3");
    EXPECT_EQ(sim->CountCalls("ShowInter"), 1);
}

TEST_F(AdsTest, ARewardIsRedeemedOnce) {
    Boot();
    sim->watchTime = 0.5f;
    w.Run(3.0f);
    ASSERT_TRUE(ads->IsRewardLoaded);
    ads->ShowReward();
    EXPECT_EQ(sim->CountCalls("ShowReward"), 1);
    w.Run(1.0f);
    // Reading the reward also clears it, so the second query must be false.
    EXPECT_TRUE(ads->IsRewarded());
    EXPECT_FALSE(ads->IsRewarded());
}

TEST_F(AdsTest, OnIphoneTheIphoneUnitsAreUsed) {
    Boot(RuntimePlatform::IPhonePlayer);
    EXPECT_EQ(ads->AdUnitInterIdAndroid, "ios-inter");
    EXPECT_EQ(ads->AdUnitRewardIdAndroid, "ios-reward");
    w.Run(3.1f);
    std::vector<std::string> units;
    // The simulator logs other operations too, so only load requests are kept, in order: reward at
    // 2 s, then inter at 3 s.
    for (const auto& c : sim->calls())
        if (c.op == "LoadInter" || c.op == "LoadReward") units.push_back(c.arg);
    EXPECT_EQ(units, (std::vector<std::string>{"ios-reward", "ios-inter"}));
}

TEST(AdsFacade, IsAStandBy) {
    karvoth::Ads a;
    EXPECT_FALSE(a.isLoaded());
    a.ShowAd();
}

}  // namespace
}  // namespace karvoth::testing
