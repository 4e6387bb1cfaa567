#include "engine/ads/HouseAdPresenter.h"

#include <algorithm>

#include "engine/core/Engine.h"

namespace karvoth {

HouseAdPresenter::HouseAdPresenter(Engine& engine) : engine_(engine) {
    tips_ = {"Crouch to move quietly: monsters hear you less.",
             "Switch the flashlight off when a monster is near.",
             "Hide in a wardrobe until the footsteps fade.",
             "Key cards open the door with the same letter.",
             "Carry spare batteries and oxygen balloons."};
}

void HouseAdPresenter::SetTips(std::vector<std::string> tips) {
    if (!tips.empty()) tips_ = std::move(tips);
    nextTip_ = 0;
}

void HouseAdPresenter::LoadInterstitial(const std::string& unit) {
    loads_.push_back({false, unit, !unit.empty()});
}

void HouseAdPresenter::LoadRewardedAd(const std::string& unit) {
    loads_.push_back({true, unit, !unit.empty()});
}

void HouseAdPresenter::ShowInterstitial(const std::string& unit) {
    auto it = std::find(readyInter_.begin(), readyInter_.end(), unit);
    if (showing_ || it == readyInter_.end()) {
        OnInterstitialDisplayFailed(unit, AdErrorInfo{-1, showing_ ? "an ad is showing" : "ad not ready"});
        return;
    }
    readyInter_.erase(it);
    Open(false, unit);
}

void HouseAdPresenter::ShowRewardedAd(const std::string& unit) {
    auto it = std::find(readyReward_.begin(), readyReward_.end(), unit);
    if (showing_ || it == readyReward_.end()) {
        OnRewardedDisplayFailed(unit, AdErrorInfo{-1, showing_ ? "an ad is showing" : "ad not ready"});
        return;
    }
    readyReward_.erase(it);
    Open(true, unit);
}

void HouseAdPresenter::Open(bool rewarded, const std::string& unit) {
    showing_ = true;
    showingRewarded_ = rewarded;
    showingUnit_ = unit;
    tip_ = tips_[nextTip_ % tips_.size()];
    ++nextTip_;
    remaining_ = displaySeconds;
    if (rewarded) {
        OnRewardedDisplayed(unit);
    } else {
        OnInterstitialDisplayed(unit);
    }
}

void HouseAdPresenter::Close(bool completed) {
    showing_ = false;
    std::string unit = showingUnit_;
    if (showingRewarded_) {
        if (completed) OnRewardedReceivedReward(unit, AdReward{"tip", 1});
        OnRewardedHidden(unit);
    } else {
        OnInterstitialHidden(unit);
    }
}

void HouseAdPresenter::Click() {
    if (showing_) clickPending_ = true;
}

void HouseAdPresenter::PreUpdate(float dt) {
    // Loads asked during the last frame are answered now, on the main thread.
    std::vector<Answer> loads;
    loads.swap(loads_);
    for (const Answer& a : loads) {
        auto& ready = a.rewarded ? readyReward_ : readyInter_;
        if (a.ok && std::find(ready.begin(), ready.end(), a.unit) == ready.end()) ready.push_back(a.unit);
        AdErrorInfo err{204, "no ad unit"};
        engine_.Guarded("house ad", [&] {
            if (a.rewarded)
                a.ok ? OnRewardedLoaded(a.unit) : OnRewardedLoadFailed(a.unit, err);
            else
                a.ok ? OnInterstitialLoaded(a.unit) : OnInterstitialLoadFailed(a.unit, err);
        });
    }
    if (!showing_) return;
    if (clickPending_) {
        clickPending_ = false;
        engine_.Guarded("house ad", [&] {
            if (showingRewarded_)
                OnRewardedClicked(showingUnit_);
            else
                OnInterstitialClicked(showingUnit_);
            Close(false);
        });
        return;
    }
    // Real time: the panel counts down even while the game is paused.
    remaining_ -= engine_.time().unscaledDeltaTime();
    if (remaining_ <= 0.0f) engine_.Guarded("house ad", [&] { Close(true); });
}

}  // namespace karvoth
