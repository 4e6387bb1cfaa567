#pragma once
#include <cstdint>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class Camera;

// Applies the game's share of the player settings whenever they change or
// their target appears: the main camera's field of view, the music volume
// of the game manager's background source and the local hero's key
// bindings. (The desktop front end applies the window, mouse, volume and
// brightness keys itself.) Sits on the overlay of every scene.
class PlayerSettingsScr : public Component {
public:
    void LateUpdate() override;

private:
    uint64_t seenChanges_ = ~0ull;
    Handle<Camera> camera_;
    Handle<GameObject> hero_;  // whose bindings were last applied
    float musicBase_ = -1.0f;
};

}  // namespace karvoth
