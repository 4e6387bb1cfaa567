#pragma once
#include <memory>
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

class AdsService;

// What answers the game's ad calls: the simulator in tests and headless runs,
// the house ads on the desktop, an ad network's SDK on phones. Plugged in once
// at set-up with AdsSdk(engine).SetBackend(...); it answers by raising the
// service's events.
class AdsBackend {
public:
    virtual ~AdsBackend() = default;
    virtual void SetSdkKey(const std::string& key) = 0;
    // No completion is awaited; loads asked before it finishes still work.
    virtual void InitializeSdk() = 0;
    virtual void LoadInterstitial(const std::string& adUnitId) = 0;
    virtual void ShowInterstitial(const std::string& adUnitId) = 0;
    virtual void LoadRewardedAd(const std::string& adUnitId) = 0;
    virtual void ShowRewardedAd(const std::string& adUnitId) = 0;
    // The input phase of every frame: where answers are raised.
    virtual void PreUpdate(float /*dt*/) {}
};

// The advertising SDK as the game sees it: interstitial and rewarded ads,
// loaded and shown by ad unit identifier, answered by events. Events are
// always raised on the main thread (during the frame's input phase), so
// handlers may start timed sequences.
class AdsService : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Ads; }
    explicit AdsService(Engine& engine) : engine_(engine) {}
    ~AdsService() override;

    // --- Back end: chosen once per engine, before the first ad call (the
    // simulator is taken then when none was chosen). A second one is refused
    // (logged, and a debug build stops) and dropped: the call returns null.
    template <class B>
    B* SetBackend(std::unique_ptr<B> backend) {
        B* p = backend.get();
        return InstallBackend(std::move(backend)) ? p : nullptr;
    }
    AdsBackend& backend();

    void SetSdkKey(const std::string& key) { backend().SetSdkKey(key); }
    void InitializeSdk() { backend().InitializeSdk(); }
    void LoadInterstitial(const std::string& adUnitId) { backend().LoadInterstitial(adUnitId); }
    void ShowInterstitial(const std::string& adUnitId) { backend().ShowInterstitial(adUnitId); }
    void LoadRewardedAd(const std::string& adUnitId) { backend().LoadRewardedAd(adUnitId); }
    void ShowRewardedAd(const std::string& adUnitId) { backend().ShowRewardedAd(adUnitId); }
    void PreUpdate(float dt) override {
        if (backend_) backend_->PreUpdate(dt);
    }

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

private:
    bool InstallBackend(std::unique_ptr<AdsBackend> backend);
    Engine& engine_;
    std::unique_ptr<AdsBackend> backend_;
};

// The engine's ad service, made on first use (its back end: see SetBackend).
AdsService& AdsSdk(Engine& engine);

}  // namespace karvoth
