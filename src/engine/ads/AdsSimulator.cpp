/*
 * Creates the ad service on demand and implements the simulated ad network it falls back on. A
 * call passes through the service to the simulator, which records it and queues its answer as a
 * closure with a due time. PreUpdate later runs the due closures, and these raise the service's
 * events. A load makes a unit ready only when its answer is delivered, and a show uses that
 * readiness up, so each show needs a completed load before it.
 */
#include "engine/ads/AdsSimulator.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/Engine.h"

namespace karvoth {

AdsService& AdsSdk(Engine& engine) {
    if (auto* s = engine.GetSystem<AdsService>()) return *s;
    return engine.AddSystem(std::make_unique<AdsService>(engine));
}

AdsService::~AdsService() = default;

// The first call settles the choice: once the simulator is made here, InstallBackend refuses any
// other back end.
AdsBackend& AdsService::backend() {
    // Nobody chose one before the first ad call: tests and headless runs
    // get the simulator.
    if (!backend_) backend_ = std::make_unique<AdsSimulator>(engine_);
    return *backend_;
}

// Ownership passes in whatever the outcome, so a refused back end is destroyed and the caller's
// raw pointer to it must not be used. Null is turned down without a log entry.
bool AdsService::InstallBackend(std::unique_ptr<AdsBackend> backend) {
    if (!backend) return false;
    if (backend_) {
        engine_.log().Error("Ads: a back end is already in use; keeping it");
#ifndef NDEBUG
        std::abort();  // a set-up fault: choose the back end before the first ad call
#endif
        return false;
    }
    backend_ = std::move(backend);
    return true;
}

void AdsSimulator::Record(std::string op, std::string arg) {
    calls_.push_back({std::move(op), std::move(arg), engine_.time().timeAsDouble()});
}

// A negative delay counts as zero. The sequence number preserves queuing order among answers that
// share a due time.
void AdsSimulator::Queue(float delay, std::function<void()> raise) {
    pending_.push_back(
        {engine_.time().timeAsDouble() + std::max(0.0f, delay), nextSeq_++, std::move(raise)});
}

// Bypasses autoAnswer, so a test can switch automatic answers off and still deliver events of its
// own through the same queue.
void AdsSimulator::Raise(std::function<void()> raise, float delay) {
    Queue(delay, std::move(raise));
}

int AdsSimulator::CountCalls(const std::string& op) const {
    return static_cast<int>(
        std::count_if(calls_.begin(), calls_.end(), [&](const Call& c) { return c.op == op; }));
}

bool AdsSimulator::IsReady(Kind kind, const std::string& adUnitId) const {
    const auto& list = kind == Kind::Interstitial ? readyInter_ : readyReward_;
    return std::find(list.begin(), list.end(), adUnitId) != list.end();
}

void AdsSimulator::SetSdkKey(const std::string& key) {
    sdkKey_ = key;
    Record("SetSdkKey", key.empty() ? "" : "<set>");  // the key itself is not kept in logs
}

void AdsSimulator::InitializeSdk() {
    initialized_ = true;
    Record("Initialize", "");
}

void AdsSimulator::LoadInterstitial(const std::string& unit) {
    Record("LoadInter", unit);
    if (!autoAnswer) return;
    if (failLoads || unit.empty()) {
        // The unit is captured by value because the closure runs after the caller's string may be
        // gone.
        Queue(loadDelay, [this, unit] {
            ads_.OnInterstitialLoadFailed(unit,
                                     AdErrorInfo{204, unit.empty() ? "no ad unit" : "no fill"});
        });
        return;
    }
    Queue(loadDelay, [this, unit] {
        // Readiness is set before the event so that a handler can show the ad at once. Loading a
        // unit twice leaves one entry, which is good for one show.
        if (!IsReady(Kind::Interstitial, unit)) readyInter_.push_back(unit);
        ads_.OnInterstitialLoaded(unit);
    });
}

void AdsSimulator::ShowInterstitial(const std::string& unit) {
    Record("ShowInter", unit);
    if (!autoAnswer) return;
    auto it = std::find(readyInter_.begin(), readyInter_.end(), unit);
    // A forced display failure leaves a ready unit in the list, so it can still be shown once
    // failDisplays is cleared.
    if (failDisplays || it == readyInter_.end()) {
        Queue(0.0f, [this, unit] {
            ads_.OnInterstitialDisplayFailed(unit, AdErrorInfo{-1, "ad not ready"});
        });
        return;
    }
    // The unit is spent when the show is requested, not when the ad closes; a second show needs
    // another load.
    readyInter_.erase(it);
    Queue(0.0f, [this, unit] { ads_.OnInterstitialDisplayed(unit); });
    Queue(watchTime, [this, unit] { ads_.OnInterstitialHidden(unit); });
}

void AdsSimulator::LoadRewardedAd(const std::string& unit) {
    Record("LoadReward", unit);
    if (!autoAnswer) return;
    if (failLoads || unit.empty()) {
        Queue(loadDelay, [this, unit] {
            ads_.OnRewardedLoadFailed(unit, AdErrorInfo{204, unit.empty() ? "no ad unit" : "no fill"});
        });
        return;
    }
    Queue(loadDelay, [this, unit] {
        if (!IsReady(Kind::Rewarded, unit)) readyReward_.push_back(unit);
        ads_.OnRewardedLoaded(unit);
    });
}

void AdsSimulator::ShowRewardedAd(const std::string& unit) {
    Record("ShowReward", unit);
    if (!autoAnswer) return;
    auto it = std::find(readyReward_.begin(), readyReward_.end(), unit);
    if (failDisplays || it == readyReward_.end()) {
        Queue(0.0f, [this, unit] {
            ads_.OnRewardedDisplayFailed(unit, AdErrorInfo{-1, "ad not ready"});
        });
        return;
    }
    readyReward_.erase(it);
    Queue(0.0f, [this, unit] { ads_.OnRewardedDisplayed(unit); });
    Queue(0.0f, [this, unit] { ads_.OnRewardedRevenuePaid(unit); });
    // Reward and closing normally share a due time: with watchTime 5, a show at 10.0 makes both
    // due at 15.0. The lower sequence number puts the reward first, so this order of calls
    // matters.
    Queue(watchTime, [this, unit] { ads_.OnRewardedReceivedReward(unit, reward); });
    Queue(watchTime, [this, unit] { ads_.OnRewardedHidden(unit); });
}

void AdsSimulator::PreUpdate(float) {
    // The small tolerance keeps rounding in the clock from pushing an answer to the next frame.
    const double now = engine_.time().timeAsDouble() + 1e-6;
    // Due answers leave the queue before any of them runs, since a handler may ask for another ad
    // and so append to pending_. Such new answers wait for a later PreUpdate, even with zero
    // delay.
    std::vector<Pending> due;
    for (auto& p : pending_)
        if (p.due <= now) due.push_back(std::move(p));
    if (due.empty()) return;
    // Moving an entry out empties its closure but leaves its due time intact, so the same test
    // still finds it.
    std::erase_if(pending_, [&](const Pending& p) { return p.due <= now; });
    std::sort(due.begin(), due.end(), [](const Pending& a, const Pending& b) {
        return a.due != b.due ? a.due < b.due : a.seq < b.seq;
    });
    for (auto& p : due) engine_.Guarded("ads event", p.raise);
}

}  // namespace karvoth
