/*
 * Tests the built-in ad panel that shows the game's own tips, used in place of the simulator as
 * the ad backend. The fixture installs the presenter before the level boots, so the component's
 * first requests already go to it, and waits until an ad is loaded. The tests then follow a show
 * from the visible panel through its closing to the reload.
 */
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "ads/AdmediaScr.h"
#include "engine/ads/HouseAdPresenter.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"

namespace karvoth::testing {
namespace {

class HouseAds : public ::testing::Test {
protected:
    void SetUp() override {
        // SetBackend takes ownership of the presenter; the returned pointer is only borrowed.
        house = AdsSdk(w.engine()).SetBackend(std::make_unique<HouseAdPresenter>(w.engine()));
        ASSERT_NE(house, nullptr);
        house->displaySeconds = 2.0f;
        house->SetTips({"Tip one", "Tip two"});
        w.Boot("Level1");
        ads = w.gm()->GetComponent<AdmediaScr>();
        // Long enough for the reward request at 2 s and the inter request at 3 s.
        w.Run(3.2f);
        ASSERT_TRUE(ads->IsInterLoaded);
    }
    std::string ShownTip() {
        GameObject* tip = w.engine().Find("HouseAdTip");
        return tip ? tip->GetComponent<Text>()->text() : "";
    }
    GameWorld w;
    HouseAdPresenter* house = nullptr;
    AdmediaScr* ads = nullptr;
};

// The panel appears within the ShowAd call, but the loaded flag drops a frame later. After the 2 s
// display the panel hides first, and its object is gone one Step after that.
TEST_F(HouseAds, ShowsATipFullScreenAndClosesByItself) {
    w.gm()->ShowAd();
    EXPECT_TRUE(house->panelVisible());
    EXPECT_EQ(ShownTip(), "Tip one");
    w.engine().Step(kDt);
    EXPECT_FALSE(ads->IsInterLoaded);  // displayed
    w.Run(2.1f);
    EXPECT_FALSE(house->panelVisible());
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().Find("HouseAd"), nullptr);
    w.Run(3.2f);  // reloaded after the hidden event
    EXPECT_TRUE(ads->IsInterLoaded);
    w.gm()->ShowAd();
    EXPECT_EQ(ShownTip(), "Tip two");
}

TEST_F(HouseAds, AClickOnThePanelClosesItAndItSurvivesASceneChange) {
    w.gm()->LoadNextLevel();  // shows the ad as the next level loads
    EXPECT_TRUE(house->panelVisible());
    w.engine().Step(kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "Level2");
    ASSERT_NE(w.engine().Find("HouseAd"), nullptr);
    Vector2 centre(w.engine().platform().screenWidth * 0.5f,
                   w.engine().platform().screenHeight * 0.5f);
    Ui(w.engine()).Click(centre);
    w.engine().Step(kDt);
    EXPECT_FALSE(house->panelVisible());
}

TEST_F(HouseAds, ARewardedAdPaysOnlyWhenWatchedToTheEnd) {
    ASSERT_TRUE(ads->IsRewardLoaded);
    ads->ShowReward();
    // Closing by click after no watching time must not pay; the second show runs 2.2 s, past the 2
    // s display, and does.
    house->Click();
    w.Run(0.1f);
    EXPECT_FALSE(ads->IsRewarded());
    w.Run(2.5f);  // reloads after 2 s
    ASSERT_TRUE(ads->IsRewardLoaded);
    ads->ShowReward();
    w.Run(2.2f);
    EXPECT_TRUE(ads->IsRewarded());
}

// Works without the fixture, whose SetUp requires a loaded ad. The unit is cleared before the
// first Step so start-up sees it empty; seven seconds then cover the request at 3 s and a retry at
// 6 s.
TEST(HouseAdsLoading, EmptyUnitsFailAndAreRetried) {
    GameWorld w;
    auto& house = *AdsSdk(w.engine()).SetBackend(std::make_unique<HouseAdPresenter>(w.engine()));
    w.engine().LoadSceneNow("MainMenu");
    auto* ads = w.gm()->GetComponent<AdmediaScr>();
    ads->AdUnitInterIdAndroid.clear();
    w.engine().Step(kDt);
    w.Run(7.0f);
    EXPECT_FALSE(ads->IsInterLoaded);
    EXPECT_TRUE(ads->IsRewardLoaded);
    w.gm()->ShowAd();
    EXPECT_FALSE(house.panelVisible());
}

}  // namespace
}  // namespace karvoth::testing
