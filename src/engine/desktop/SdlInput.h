#pragma once
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include <SDL.h>

#include "engine/input/InputBackend.h"
#include "engine/input/InputEvent.h"

namespace karvoth {

class DesktopWindow;
class Engine;

// Keyboard, mouse, gamepads (hot-plugged) and touch fingers from the SDL
// window, turned into the engine's input events. It also feeds the interface
// toolkit: pointer moves, presses and releases while the cursor is free,
// touches, typed text and editing keys for the focused input field (SDL text
// input is on exactly while a field has the focus).
class SdlInput : public InputBackend {
public:
    SdlInput(Engine& engine, std::shared_ptr<DesktopWindow> window);
    ~SdlInput() override;

    // Queues one SDL event (the window calls this for every event).
    void Handle(const SDL_Event& e);
    void Poll(std::vector<InputEvent>& out) override;
    void OnCursorLockChanged(bool locked) override;

    // Degrees of look per pixel are the game's business; this scales raw
    // mouse movement before it reaches the engine (player setting).
    float mouseSensitivity = 1.0f;
    bool invertLook = false;

    int connectedGamepads() const { return static_cast<int>(pads_.size()); }

private:
    Vector2 ToScreen(float windowX, float windowY) const;
    void ApplyLock(bool locked);
    void OpenPad(int deviceIndex);

    Engine& engine_;
    std::shared_ptr<DesktopWindow> window_;
    bool locked_ = false;
    bool relativeOk_ = true;
    bool textInputOn_ = false;
    std::deque<InputEvent> queue_;
    std::map<SDL_JoystickID, SDL_GameController*> pads_;
    Vector2 leftStick_, rightStick_;
};

// "<Keyboard>/..." key for an SDL scancode (Key::None when not used).
Key KeyFromScancode(SDL_Scancode sc);

}  // namespace karvoth
