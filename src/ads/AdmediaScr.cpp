/*
 * Drives two independent ad cycles, interstitial and rewarded, from SDK events. Start configures
 * the SDK, attaches the handlers and queues both first loads. A loaded event raises a flag, the
 * show methods test it, and display, failure and close events lower it and queue a delayed load.
 * The show methods leave the flags alone, so a flag drops when the SDK reports back. A granted
 * reward waits in its own flag until the game polls for it.
 */
#include "ads/AdmediaScr.h"

#include "engine/ads/AdsService.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace karvoth {

void AdmediaScr::Start() {
    sdk_ = &AdsSdk(engine());
    sdk_->SetSdkKey(engine().settings().GetString(kSdkKeySetting, ""));
    sdk_->InitializeSdk();

    // On iPhone the iOS unit ids overwrite the Android ones, so the load and show calls can use
    // one pair of fields whatever the platform. This has to happen before the first load coroutine
    // reads them.
    if (engine().platform().platform == RuntimePlatform::IPhonePlayer) {
        AdUnitInterIdAndroid = AdUnitInterIdIos;
        AdUnitRewardIdAndroid = AdUnitRewardIdIos;
    }

    // The handlers are attached before the first loads are queued, so the result of those loads
    // cannot arrive unheard.
    AdsService& s = *sdk_;
    using U = const std::string&;
    using E = const AdErrorInfo&;
    s.OnInterstitialLoaded.Subscribe(this, [this](U u) { OnInterstitialLoadedEvent(u); });
    s.OnInterstitialLoadFailed.Subscribe(this,
                                         [this](U u, E e) { OnInterstitialLoadFailedEvent(u, e); });
    s.OnInterstitialDisplayed.Subscribe(this, [this](U u) { OnInterstitialDisplayedEvent(u); });
    s.OnInterstitialDisplayFailed.Subscribe(
        this, [this](U u, E e) { OnInterstitialAdFailedToDisplayEvent(u, e); });
    s.OnInterstitialClicked.Subscribe(this, [this](U u) { OnInterstitialClickedEvent(u); });
    s.OnInterstitialHidden.Subscribe(this, [this](U u) { OnInterstitialHiddenEvent(u); });
    s.OnRewardedLoaded.Subscribe(this, [this](U u) { OnRewardedAdLoadedEvent(u); });
    s.OnRewardedLoadFailed.Subscribe(this, [this](U u, E e) { OnRewardedAdLoadFailedEvent(u, e); });
    s.OnRewardedDisplayed.Subscribe(this, [this](U u) { OnRewardedAdDisplayedEvent(u); });
    s.OnRewardedDisplayFailed.Subscribe(
        this, [this](U u, E e) { OnRewardedAdFailedToDisplayEvent(u, e); });
    s.OnRewardedClicked.Subscribe(this, [this](U u) { OnRewardedAdClickedEvent(u); });
    s.OnRewardedHidden.Subscribe(this, [this](U u) { OnRewardedAdHiddenEvent(u); });
    s.OnRewardedRevenuePaid.Subscribe(this, [this](U u) { OnRewardedAdRevenuePaidEvent(u); });
    s.OnRewardedReceivedReward.Subscribe(
        this, [this](U u, const AdReward& r) { OnRewardedAdReceivedRewardEvent(u, r); });

    StartCoroutine(LoadInterstitial());
    StartCoroutine(LoadRewardedAd());
}

// The wait also spaces the retries: a load that keeps failing is requested again three seconds
// after each failure, not in a tight loop.
Task AdmediaScr::LoadInterstitial() {
    co_await Wait{3.0f};
    if (sdk_) sdk_->LoadInterstitial(AdUnitInterIdAndroid);
    DebugLog("LoadInter");
}

// Two seconds here against three for the interstitial, so at start the rewarded request goes out
// about a second earlier.
Task AdmediaScr::LoadRewardedAd() {
    co_await Wait{2.0f};
    if (sdk_) sdk_->LoadRewardedAd(AdUnitRewardIdAndroid);
    DebugLog("LoadReward");
}

// Returns without even a log line until an interstitial is reported loaded.
void AdmediaScr::ShowInter() {
    if (!IsInterLoaded || !sdk_) return;
    sdk_->ShowInterstitial(AdUnitInterIdAndroid);
    DebugLog("ShowInterEnd");
}

// Unlike in ShowInter, the log line is written even when no ad was ready, so it does not prove
// that one was shown.
void AdmediaScr::ShowReward() {
    if (IsRewardLoaded && sdk_) sdk_->ShowRewardedAd(AdUnitRewardIdAndroid);
    DebugLog("ShowReward");
}

// Reads and clears in one step, so a reward is reported to one caller only. Two rewards granted
// before a poll count as one, since the state is a bool.
bool AdmediaScr::IsRewarded() {
    bool was = IsReward;
    IsReward = false;
    return was;
}

void AdmediaScr::DebugLog(const std::string& Mess) {
    if (IsDebug) engine().log().Debug(Mess);
}

// The flag drops at once while the request waits in the coroutine, so ShowInter refuses until the
// next loaded event.
void AdmediaScr::ReloadInterstitial() {
    StartCoroutine(LoadInterstitial());
    IsInterLoaded = false;
}
void AdmediaScr::ReloadRewardedAd() {
    StartCoroutine(LoadRewardedAd());
    IsRewardLoaded = false;
}

void AdmediaScr::OnInterstitialLoadedEvent(const std::string&) {
    DebugLog("OnInterstitialLoadedEvent");
    IsInterLoaded = true;
}
// There is no retry limit: each failure queues another load.
void AdmediaScr::OnInterstitialLoadFailedEvent(const std::string&, const AdErrorInfo&) {
    DebugLog("OnInterstitialLoadFailedEvent");
    ReloadInterstitial();
}
void AdmediaScr::OnInterstitialDisplayedEvent(const std::string&) {
    DebugLog("OnInterstitialDisplayedEvent");
    ReloadInterstitial();
}
void AdmediaScr::OnInterstitialAdFailedToDisplayEvent(const std::string&, const AdErrorInfo&) {
    DebugLog("OnInterstitialAdFailedToDisplayEvent");
    ReloadInterstitial();
}
void AdmediaScr::OnInterstitialClickedEvent(const std::string&) {
    DebugLog("OnInterstitialClickedEvent");
}
void AdmediaScr::OnInterstitialHiddenEvent(const std::string&) {
    DebugLog("OnInterstitialHiddenEvent");
    ReloadInterstitial();
}
void AdmediaScr::OnRewardedAdLoadedEvent(const std::string&) {
    DebugLog("OnRewardedAdLoadedEvent");
    IsRewardLoaded = true;
}
void AdmediaScr::OnRewardedAdLoadFailedEvent(const std::string&, const AdErrorInfo&) {
    DebugLog("OnRewardedAdLoadFailedEvent");
    ReloadRewardedAd();
}
void AdmediaScr::OnRewardedAdDisplayedEvent(const std::string&) {
    DebugLog("OnRewardedAdDisplayedEvent");
    ReloadRewardedAd();
}
void AdmediaScr::OnRewardedAdFailedToDisplayEvent(const std::string&, const AdErrorInfo&) {
    DebugLog("OnRewardedAdFailedToDisplayEvent");
    ReloadRewardedAd();
}
void AdmediaScr::OnRewardedAdClickedEvent(const std::string&) {
    DebugLog("OnRewardedAdClickedEvent");
}
void AdmediaScr::OnRewardedAdHiddenEvent(const std::string&) {
    DebugLog("OnRewardedAdHiddenEvent");
    ReloadRewardedAd();
}
void AdmediaScr::OnRewardedAdRevenuePaidEvent(const std::string&) {
    DebugLog("OnRewardedAdRevenuePaidEvent");
}
// The content of the AdReward is ignored; only the fact is kept for IsRewarded. The hidden event
// leaves IsReward alone, so it does not matter which of the two comes first.
void AdmediaScr::OnRewardedAdReceivedRewardEvent(const std::string&, const AdReward&) {
    DebugLog("OnRewardedAdReceivedRewardEvent");
    IsReward = true;
}

}  // namespace karvoth
