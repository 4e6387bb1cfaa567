#pragma once
#include <string>

#include "engine/core/EngineSystem.h"
#include "engine/core/Event.h"

namespace karvoth {

class Engine;

struct AdErrorInfo {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

// The advertising SDK as the game sees it: interstitial and rewarded ads,
// loaded and shown by ad unit identifier, answered by events. Events are
// always raised on the main thread (during the frame's input phase), so
// handlers may start timed sequences.
class AdsService : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Ads; }
    ~AdsService() override = default;

    virtual void SetSdkKey(const std::string& key) = 0;
    // No completion is awaited; loads asked before it finishes still work.
    virtual void InitializeSdk() = 0;
    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual void ShowInterstitial(const std::string& adUnitId) = 0;
    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId) = 0;

    Event<const std::string&> OnInterstitialLoaded;
    Event<const std::string&, const AdErrorInfo&> OnInterstitialLoadFailed;
    Event<const std::string&> OnInterstitialDisplayed;
    Event<const std::string&, const AdErrorInfo&> OnInterstitialDisplayFailed;
    Event<const std::string&> OnInterstitialClicked;
    Event<const std::string&> OnInterstitialHidden;

    Event<const std::string&> OnRewardedLoaded;
    Event<const std::string&, const AdErrorInfo&> OnRewardedLoadFailed;
    Event<const std::string&> OnRewardedDisplayed;
    Event<const std::string&, const AdErrorInfo&> OnRewardedDisplayFailed;
    Event<const std::string&> OnRewardedClicked;
    Event<const std::string&> OnRewardedHidden;
    Event<const std::string&> OnRewardedRevenuePaid;
    Event<const std::string&, const AdReward&> OnRewardedReceivedReward;
};

// The engine's ad service; installs the simulator on first use when the
// application has not installed another (the desktop installs house ads).
AdsService& AdsSdk(Engine& engine);

}  // namespace karvoth
