#pragma once
#include <string>
#include <vector>

#include "engine/ads/AdsService.h"
#include "engine/core/Object.h"

namespace karvoth {

class Engine;
class GameObject;

// The desktop's ad service: no network at all. A "loaded" ad is one of the
// game's own tips; showing it puts a full-screen panel up that closes by
// itself after `displaySeconds` or when the player clicks it. A rewarded ad
// pays its reward only when it ran to the end.
class HouseAdPresenter : public AdsBackend {
public:
    explicit HouseAdPresenter(Engine& engine);

    void SetSdkKey(const std::string& key) override { hasKey_ = !key.empty(); }
    void InitializeSdk() override { initialized_ = true; }
    void LoadInterstitial(const std::string& adUnitId) override;
    void ShowInterstitial(const std::string& adUnitId) override;
    void LoadRewardedAd(const std::string& adUnitId) override;
    void ShowRewardedAd(const std::string& adUnitId) override;
    void PreUpdate(float dt) override;

    void SetTips(std::vector<std::string> tips);
    float displaySeconds = 4.0f;

    // --- The panel, for the renderer and for input.
    bool panelVisible() const { return showing_; }
    const std::string& panelTip() const { return tip_; }
    float panelRemaining() const { return remaining_; }
    // A click anywhere on the panel closes it.
    void Click();
    // The panel's root object while an ad shows ("HouseAd").
    GameObject* panel() const { return panel_.get(); }

private:
    struct Answer {
        bool rewarded;
        std::string unit;
        bool ok;
    };
    void Open(bool rewarded, const std::string& unit);
    void BuildPanel();
    void Close(bool completed);

    Engine& engine_;
    AdsService& ads_;  // whose events the answers raise
    bool hasKey_ = false;
    bool initialized_ = false;
    std::vector<std::string> tips_;
    size_t nextTip_ = 0;
    std::vector<Answer> loads_;  // answered on the next frame
    std::vector<std::string> readyInter_;
    std::vector<std::string> readyReward_;
    bool showing_ = false;
    bool showingRewarded_ = false;
    std::string showingUnit_;
    std::string tip_;
    float remaining_ = 0.0f;
    bool clickPending_ = false;
    Handle<GameObject> panel_;
};

}  // namespace karvoth
