#pragma once
// A level from a map string with the real hero in it, driven through the
// scripted input devices, the real physics and the real animation system.
#include <gtest/gtest.h>

#include <string>

#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "support/GameWorld.h"
#include "player/HeroScr.h"
#include "player/LookWithMouse.h"
#include "player/PlayerMovement.h"

namespace karvoth::testing {

class HeroWorld : public GameWorld {
public:
    // Loads the map and runs the frames until the hero has started.
    explicit HeroWorld(const std::string& map, const std::string& side = "") {
        LoadMap(map, side);
        Run(0.1f);
    }
    GameObject* heroObj() const { return gm()->CurrentHero.get(); }
    HeroScr& hero() const { return *heroObj()->GetComponent<HeroScr>(); }
    PlayerMovement& mover() const { return *heroObj()->GetComponent<PlayerMovement>(); }
    LookWithMouse& look() const { return *hero().CameraObj->GetComponent<LookWithMouse>(); }
    Vector3 pos() const { return heroObj()->transform().position(); }
    ScriptedInput& in() { return Input(engine()).script(); }
    AudioRecorder& heard() { return Audio(engine()).recorder(); }

    // Holds a key for `seconds` of game time, then lets it go.
    void Hold(Key k, float seconds) {
        in().PressKey(k);
        Run(seconds);
        in().ReleaseKey(k);
        Run(kDt);
    }
    void Tap(Key k) {
        in().TapKey(k);
        Run(kDt);
    }
};

// A straight corridor, 22 units of floor along +x, the hero facing +x.
inline const char* kCorridor =
    "##############\n"
    "#S..........f#\n"
    "##############\n";

}  // namespace karvoth::testing
