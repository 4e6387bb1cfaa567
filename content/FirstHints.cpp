#include "content/FirstHints.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Text.h"
#include "player/HeroScr.h"
#include "ui/PlayerSettings.h"
#include "world/ItemsScr.h"

namespace karvoth {

void FirstHintsScr::Update() {
    GameObject* caption = Caption.get();
    GeneralScr* g = FindGeneralScr(engine());
    GameObject* heroObj = g ? g->CurrentHero.get() : nullptr;
    HeroScr* hero = heroObj ? heroObj->GetComponent<HeroScr>() : nullptr;
    if (left_ > 0.0f) {
        left_ -= engine().time().unscaledDeltaTime();
        // A death ends the hint at once: it would sit over the scare picture
        // and the death screen, about keys that no longer matter.
        if (hero && hero->IsDie) left_ = 0.0f;
        // The flashlight hint has done its work once the light is on.
        if (hero && hero->IsLight && shownHint_ == kFlashlight) left_ = 0.0f;
        if (left_ <= 0.0f) {
            shown_.clear();
            shownHint_ = 0;
            if (caption) caption->SetActive(false);
        }
        return;
    }
    if (!g || g->IsMobile) return;  // the hints name keys
    if (!hero || hero->IsDie) return;
    if (engine().scenes().activeSceneName().find("Level") == std::string::npos) return;
    SettingsStore& store = engine().settings();
    const int seen = store.GetInt(kFirstHintsKey, 0);
    for (Hint h : {kUse, kFlashlight, kCrouch}) {
        if ((seen & h) || !NearItem(h, *heroObj)) continue;
        // Not while the light is on, nor while it only blinks for a new
        // battery: it waits, unstored, for a door reached in the dark.
        if (h == kFlashlight && (hero->IsLight || g->IsInvoking("FlashlightMig"))) continue;
        // Stored as it shows: a hint cut short by quitting is not shown again either.
        store.SetInt(kFirstHintsKey, seen | h);
        store.Save();
        shown_ = TextOf(h);
        shownHint_ = h;
        left_ = kShowFor;
        if (caption) {
            if (Text* t = caption->GetComponentInChildren<Text>(true)) t->SetText(shown_);
            caption->SetActive(true);
        }
        return;
    }
}

ItemsScr* FirstHintsScr::NearItem(Hint h, const GameObject& hero) const {
    const Vector3 at = hero.transform().position();
    for (GameObject* o : engine().FindGameObjectsWithTag("Items")) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it || !o->activeInHierarchy()) continue;
        const bool kind = (h == kUse && it->IsDesc) || (h == kFlashlight && it->IsDoor) ||
                          (h == kCrouch && it->IsShkaf);
        if (kind && Vector3::Distance(o->transform().position(), at) <= kNear) return it;
    }
    return nullptr;
}

std::string FirstHintsScr::TextOf(Hint h) const {
    const SettingsStore& s = engine().settings();
    auto key = [&](const char* bind) { return "<b>" + PlayerSettings::KeyLabel(s, bind) + "</b>"; };
    switch (h) {
        case kUse:
            return "Press " + key("Bind.Use") + " to open a drawer, a door or a safe, and to take what is inside";
        case kFlashlight:
            return "Press " + key("Bind.Flashlight") + " for the flashlight. It runs down: batteries refill it";
        case kCrouch:
            return "Press " + key("Bind.Sit") + " to crouch and sneak. " + key("Bind.Use") +
                   " at a wardrobe hides you from the watchers";
    }
    return {};
}

}  // namespace karvoth
