#pragma once
#include <string>
#include <string_view>

#include "engine/core/Component.h"

namespace karvoth {

class AdsService;
struct AdErrorInfo;
struct AdReward;

// Keeps one interstitial and one rewarded ad loaded, reloads after every use
// or failure, and shows the interstitial when the game manager asks.
// The SDK key is the stored setting "AdsSdkKey" (issued by the ad network).
class AdmediaScr : public Component {
public:
    // Headless snapshot: what a test or bot reads back (AdmediaScrState.cpp).
    std::string_view SnapshotName() const override { return "AdmediaScr"; }
    void DescribeState(nlohmann::json& out) const override;

    static constexpr const char* kSdkKeySetting = "AdsSdkKey";

    std::string AdUnitInterIdAndroid;
    std::string AdUnitRewardIdAndroid;
    std::string AdUnitInterIdIos;
    std::string AdUnitRewardIdIos;
    bool IsInterLoaded = false;
    bool IsRewardLoaded = false;
    bool IsDebug = false;
    bool IsReward = false;

    void Start() override;

    void ShowInter();
    void ShowReward();
    bool IsRewarded();
    void DebugLog(const std::string& Mess);

    void OnInterstitialLoadedEvent(const std::string& adUnitId);
    void OnInterstitialLoadFailedEvent(const std::string& adUnitId, const AdErrorInfo& error);
    void OnInterstitialDisplayedEvent(const std::string& adUnitId);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnitId,
                                              const AdErrorInfo& error);
    void OnInterstitialClickedEvent(const std::string& adUnitId);
    void OnInterstitialHiddenEvent(const std::string& adUnitId);
    void OnRewardedAdLoadedEvent(const std::string& adUnitId);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnitId, const AdErrorInfo& error);
    void OnRewardedAdDisplayedEvent(const std::string& adUnitId);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnitId, const AdErrorInfo& error);
    void OnRewardedAdClickedEvent(const std::string& adUnitId);
    void OnRewardedAdHiddenEvent(const std::string& adUnitId);
    void OnRewardedAdRevenuePaidEvent(const std::string& adUnitId);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnitId, const AdReward& reward);

private:
    Task LoadInterstitial();
    Task LoadRewardedAd();
    // An ad that failed, showed or closed is gone: mark it so and load the next.
    void ReloadInterstitial();
    void ReloadRewardedAd();
    AdsService* sdk_ = nullptr;
};

}  // namespace karvoth
