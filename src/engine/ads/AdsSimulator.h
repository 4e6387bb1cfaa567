#pragma once
#include <functional>
#include <string>
#include <vector>

#include "engine/ads/AdsService.h"

namespace karvoth {

class Engine;

// A scriptable ad network for tests and headless runs. Every call is
// recorded; answers are queued and raised on a later frame by game time.
// By default a load succeeds after `loadDelay` unless the unit id is empty,
// and a shown ad is displayed at once, closed after `watchTime`, and a
// rewarded one pays its reward just before it closes.
class AdsSimulator : public AdsBackend {
public:
    enum class Kind { Interstitial, Rewarded };
    struct Call {
        std::string
            op;  // "SetSdkKey", "Initialize", "LoadInter", "ShowInter", "LoadReward", "ShowReward"
        std::string arg;
        double time = 0.0;
    };

    explicit AdsSimulator(Engine& engine) : engine_(engine), ads_(AdsSdk(engine)) {}

    void SetSdkKey(const std::string& key) override;
    void InitializeSdk() override;
    void LoadInterstitial(const std::string& adUnitId) override;
    void ShowInterstitial(const std::string& adUnitId) override;
    void LoadRewardedAd(const std::string& adUnitId) override;
    void ShowRewardedAd(const std::string& adUnitId) override;
    void PreUpdate(float dt) override;

    // --- Script.
    bool failLoads = false;     // every load answers "load failed"
    bool failDisplays = false;  // every show answers "display failed"
    bool autoAnswer = true;     // false: nothing is answered unless raised by hand
    float loadDelay = 0.5f;
    float watchTime = 5.0f;
    AdReward reward{"coins", 1};
    // Raise an event by hand (delivered on the next frame).
    void Raise(std::function<void()> raise, float delay = 0.0f);

    const std::vector<Call>& calls() const { return calls_; }
    int CountCalls(const std::string& op) const;
    const std::string& sdkKey() const { return sdkKey_; }
    bool initialized() const { return initialized_; }
    bool IsReady(Kind kind, const std::string& adUnitId) const;

private:
    struct Pending {
        double due;
        uint64_t seq;
        std::function<void()> raise;
    };
    void Record(std::string op, std::string arg);
    void Queue(float delay, std::function<void()> raise);

    Engine& engine_;
    AdsService& ads_;  // whose events the answers raise
    std::string sdkKey_;
    bool initialized_ = false;
    std::vector<Call> calls_;
    std::vector<Pending> pending_;
    std::vector<std::string> readyInter_;
    std::vector<std::string> readyReward_;
    uint64_t nextSeq_ = 0;
};

}  // namespace karvoth
