#pragma once
// First-run hints: the first time a new player comes near a drawer, a door
// and a wardrobe, a caption says which key does what there (use, the
// flashlight, crouching and hiding). Each is shown once; the stored setting
// kFirstHintsKey remembers which were shown, so they never come back after
// a restart. The flashlight hint shows only while the hero's light is off,
// and goes as soon as it is switched on.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class GeneralScr;
class ItemsScr;

inline constexpr const char* kFirstHintsKey = "FirstHintsShown";

class FirstHintsScr : public Component {
public:
    enum Hint { kUse = 1, kFlashlight = 2, kCrouch = 4 };
    static constexpr float kNear = 3.5f;   // units from the item
    static constexpr float kShowFor = 7.0f;  // seconds on screen

    // Built by the HUD: the caption's panel (a text inside).
    Handle<GameObject> Caption;

    void Update() override;

    // The hint on screen now ("" when none), for tests.
    const std::string& shown() const { return shown_; }

private:
    // The item of the hint's kind nearest to `hero` within kNear, or null.
    ItemsScr* NearItem(Hint h, const GameObject& hero) const;
    std::string TextOf(Hint h) const;

    std::string shown_;
    int shownHint_ = 0;  // the Hint on screen, 0 when none
    float left_ = 0.0f;
};

}  // namespace karvoth
