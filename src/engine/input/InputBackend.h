#pragma once
#include <vector>

#include "engine/input/InputEvent.h"

namespace karvoth {

// A source of device events: the scripted back end for tests and bots, the
// window's event queue on the desktop. Polled on the main thread at the
// start of every frame.
class InputBackend {
public:
    virtual ~InputBackend() = default;
    // Appends what happened since the last poll, in order.
    virtual void Poll(std::vector<InputEvent>& out) = 0;
    // The game locked or freed the cursor (called when it changes).
    virtual void OnCursorLockChanged(bool /*locked*/) {}
};

}  // namespace karvoth
