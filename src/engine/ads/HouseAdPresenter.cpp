/*
 * Serves the game's own tips as ads, drawn on a full-screen panel. Load requests wait in a list
 * until PreUpdate answers them, while a show request opens the panel or reports failure within the
 * call itself. One ad can be open at a time, and PreUpdate ends it on a click or when its time
 * runs out. Closing early skips the reward of a rewarded ad; the hidden event is raised in both
 * cases.
 */
#include "engine/ads/HouseAdPresenter.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace karvoth {

// The tip list must never be empty, because Open takes a remainder by its size.
HouseAdPresenter::HouseAdPresenter(Engine& engine) : engine_(engine), ads_(AdsSdk(engine)) {
    tips_ = {"Crouch to move quietly: monsters hear you less.",
             "Switch the flashlight off when a monster is near.",
             "Hide in a wardrobe until the footsteps fade.",
             "Key cards open the door with the same letter.",
             "Carry spare batteries and oxygen balloons."};
}

// An empty list keeps the current tips but still restarts the rotation from the first one.
void HouseAdPresenter::SetTips(std::vector<std::string> tips) {
    if (!tips.empty()) tips_ = std::move(tips);
    nextTip_ = 0;
}

// An empty unit id is queued too, marked as failed, so that the caller still gets an answer.
void HouseAdPresenter::LoadInterstitial(const std::string& unit) {
    loads_.push_back({false, unit, !unit.empty()});
}

void HouseAdPresenter::LoadRewardedAd(const std::string& unit) {
    loads_.push_back({true, unit, !unit.empty()});
}

void HouseAdPresenter::ShowInterstitial(const std::string& unit) {
    auto it = std::find(readyInter_.begin(), readyInter_.end(), unit);
    // A show refused because another ad is open does not use up the unit; it stays ready for a
    // later attempt.
    if (showing_ || it == readyInter_.end()) {
        ads_.OnInterstitialDisplayFailed(
            unit, AdErrorInfo{-1, showing_ ? "an ad is showing" : "ad not ready"});
        return;
    }
    readyInter_.erase(it);
    Open(false, unit);
}

void HouseAdPresenter::ShowRewardedAd(const std::string& unit) {
    auto it = std::find(readyReward_.begin(), readyReward_.end(), unit);
    if (showing_ || it == readyReward_.end()) {
        ads_.OnRewardedDisplayFailed(unit,
                                AdErrorInfo{-1, showing_ ? "an ad is showing" : "ad not ready"});
        return;
    }
    readyReward_.erase(it);
    Open(true, unit);
}

// All state is set and the panel built before the displayed event, so a handler that asks for
// another ad at that point is refused.
void HouseAdPresenter::Open(bool rewarded, const std::string& unit) {
    showing_ = true;
    showingRewarded_ = rewarded;
    showingUnit_ = unit;
    // The counter keeps growing and the remainder wraps it: with five tips, a count of 5 gives 5 %
    // 5 = 0, the first tip again.
    tip_ = tips_[nextTip_ % tips_.size()];
    ++nextTip_;
    remaining_ = displaySeconds;
    BuildPanel();
    if (rewarded) {
        ads_.OnRewardedDisplayed(unit);
    } else {
        ads_.OnInterstitialDisplayed(unit);
    }
}

// `completed` is true only when the countdown ran out. The showing flag is cleared and the panel
// dropped before the events, so a handler may open the next ad straight away.
void HouseAdPresenter::Close(bool completed) {
    showing_ = false;
    if (GameObject* p = panel_.get()) engine_.Destroy(p);
    panel_.reset();
    // A copy is needed because a handler that opens another ad overwrites showingUnit_ while the
    // hidden event for this one is still to come.
    std::string unit = showingUnit_;
    if (showingRewarded_) {
        if (completed) ads_.OnRewardedReceivedReward(unit, AdReward{"tip", 1});
        ads_.OnRewardedHidden(unit);
    } else {
        ads_.OnInterstitialHidden(unit);
    }
}

namespace {
// The corners are fractions of the parent, so (0.1, 0.35) to (0.9, 0.6) spans 80% of its width and
// 25% of its height.
RectTransform* Stretch(GameObject& o, Vector2 min, Vector2 max) {
    auto* rt = o.AddComponent<RectTransform>();
    rt->anchorMin = min;
    rt->anchorMax = max;
    rt->sizeDelta = Vector2(0.0f, 0.0f);
    return rt;
}
}  // namespace

// A full-screen panel over everything: a dark backdrop that closes the ad
// when clicked, a title and the tip. It survives a scene change, since the
// game shows ads right as it leaves a level.
void HouseAdPresenter::BuildPanel() {
    GameObject* root = engine_.CreateGameObject("HouseAd");
    engine_.DontDestroyOnLoad(root);
    Stretch(*root, Vector2(0, 0), Vector2(1, 1));
    auto* canvas = root->AddComponent<Canvas>();
    canvas->sortingOrder = 32000;

    GameObject* back = engine_.CreateGameObject("HouseAdBackdrop", &root->transform());
    Stretch(*back, Vector2(0, 0), Vector2(1, 1));
    back->AddComponent<Image>()->color = Color(0.02f, 0.02f, 0.03f, 0.94f);
    // The callback holds a raw `this`, so the presenter has to outlive the panel.
    back->AddComponent<Button>()->onClick.Subscribe([this] { Click(); });

    GameObject* title = engine_.CreateGameObject("HouseAdTitle", &root->transform());
    Stretch(*title, Vector2(0.1f, 0.62f), Vector2(0.9f, 0.75f));
    auto* t = title->AddComponent<Text>();
    t->fontSize = 64;
    t->fontStyle = Text::FontStyle::Bold;
    t->alignment = TextAnchor::MiddleCenter;
    t->color = Color(0.85f, 0.15f, 0.1f, 1.0f);
    // The texts lie over the backdrop; leaving them out of hit testing lets a click on them reach
    // its button.
    t->raycastTarget = false;
    t->SetText("KARVOTH TIP");

    GameObject* tip = engine_.CreateGameObject("HouseAdTip", &root->transform());
    Stretch(*tip, Vector2(0.1f, 0.35f), Vector2(0.9f, 0.6f));
    auto* tt = tip->AddComponent<Text>();
    tt->fontSize = 44;
    tt->alignment = TextAnchor::MiddleCenter;
    tt->raycastTarget = false;
    tt->SetText(tip_);

    GameObject* hint = engine_.CreateGameObject("HouseAdHint", &root->transform());
    Stretch(*hint, Vector2(0.1f, 0.12f), Vector2(0.9f, 0.2f));
    auto* ht = hint->AddComponent<Text>();
    ht->fontSize = 28;
    ht->alignment = TextAnchor::MiddleCenter;
    ht->color = Color(0.6f, 0.6f, 0.6f, 1.0f);
    ht->raycastTarget = false;
    ht->SetText("Click to continue");
    panel_ = root;
}

// Only notes the click. Closing here would destroy the panel from within its own button's
// callback, so PreUpdate does it.
void HouseAdPresenter::Click() {
    if (showing_) clickPending_ = true;
}

void HouseAdPresenter::PreUpdate(float dt) {
    // Loads asked during the last frame are answered now, on the main thread.
    std::vector<Answer> loads;
    // Swapping empties the list first: a handler that asks for another load adds to the new list
    // and is answered next frame, without disturbing this loop.
    loads.swap(loads_);
    for (const Answer& a : loads) {
        auto& ready = a.rewarded ? readyReward_ : readyInter_;
        // The unit becomes ready before its event is raised, so a handler can show it immediately.
        // A repeated load adds no second entry but still gets its event.
        if (a.ok && std::find(ready.begin(), ready.end(), a.unit) == ready.end())
            ready.push_back(a.unit);
        AdErrorInfo err{204, "no ad unit"};
        engine_.Guarded("house ad", [&] {
            if (a.rewarded)
                a.ok ? ads_.OnRewardedLoaded(a.unit) : ads_.OnRewardedLoadFailed(a.unit, err);
            else
                a.ok ? ads_.OnInterstitialLoaded(a.unit) : ads_.OnInterstitialLoadFailed(a.unit, err);
        });
    }
    // Checked after the loads, so an ad opened by a load handler above starts its countdown in
    // this same frame.
    if (!showing_) return;
    // A click is handled before the countdown, so one that arrives in the final frame closes the
    // ad without a reward.
    if (clickPending_) {
        clickPending_ = false;
        engine_.Guarded("house ad", [&] {
            if (showingRewarded_)
                ads_.OnRewardedClicked(showingUnit_);
            else
                ads_.OnInterstitialClicked(showingUnit_);
            Close(false);
        });
        return;
    }
    // Real time: the panel counts down even while the game is paused.
    remaining_ -= engine_.time().unscaledDeltaTime();
    if (remaining_ <= 0.0f) engine_.Guarded("house ad", [&] { Close(true); });
}

}  // namespace karvoth
