#pragma once
#include <map>
#include <string_view>
#include <vector>

#include "engine/core/EngineSystem.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/ui/UiEventHandler.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

class Canvas;
class Engine;
class GameObject;
class Graphic;
class InputField;

// The interface toolkit of one engine: the canvases and their graphics, the
// pointer and keyboard focus. Pointer positions are screen pixels with the
// origin at the bottom-left corner and y pointing up, as the input system
// reports the mouse and fingers.
//
// Pointer and keyboard events reach it in one of two ways:
//  - pushed (PointerDown, TextInput, KeyDown, ...): the desktop window back
//    end does this from its own events, in order, and tests may too;
//  - with followInput set, it reads the engine's input system at the start
//    of every frame, right after that system (which Ui() makes first): mouse
//    moves and left-button presses (not while the cursor is locked for
//    looking around), touches (one pointer per touch id), typed text and the
//    editing keys (a frame's text before its keys). For headless drivers
//    that script the input devices. Off by default, so a back end that
//    pushes is not doubled.
// Headless engines have the same objects and hit tests; they are just not drawn.
class UiSystem : public EngineSystem {
public:
    SystemPhase phase() const override { return SystemPhase::Interface; }
    explicit UiSystem(Engine& engine) : engine_(engine) {}

    // --- Hit tests. Layout groups are applied first.
    // Every object whose raycast-target graphic lies under the point, top-most first.
    std::vector<GameObject*> RaycastAll(Vector2 screenPoint);
    // The top-most one, or null.
    GameObject* Raycast(Vector2 screenPoint);
    bool IsPointerOverUi(Vector2 screenPoint) { return Raycast(screenPoint) != nullptr; }
    // True when the pointer (mouse or a touch id) was last seen over an element.
    bool IsPointerOverGameObject(int pointerId = kMousePointerId) const;

    // --- Pointer input. A click is a press and a release on the same handler.
    void PointerMove(Vector2 screenPoint, int pointerId = kMousePointerId);
    void PointerDown(Vector2 screenPoint, int pointerId = kMousePointerId);
    void PointerUp(Vector2 screenPoint, int pointerId = kMousePointerId);
    // Down then up at one point.
    void Click(Vector2 screenPoint, int pointerId = kMousePointerId);
    // The last position reported for a pointer (zero when never seen).
    Vector2 pointerPosition(int pointerId = kMousePointerId) const;

    // --- Keyboard, delivered to the focused input field.
    void TextInput(std::string_view utf8);
    void KeyDown(UiKey key);
    InputField* focused() const;
    // True while an input field has the focus: the window should deliver
    // text input (and the game may ignore its own key bindings).
    bool wantsTextInput() const { return focused() != nullptr; }
    void SetFocus(InputField* field);

    // --- Drawing and layout.
    // Applies every active layout group, parents before children.
    void UpdateLayout();
    // Active, enabled graphics in drawing order (bottom first); layout applied.
    std::vector<Graphic*> DrawList();
    // Active canvases in drawing order.
    std::vector<Canvas*> Canvases() const;

    // Registration, called by the components themselves.
    void AddCanvas(Canvas* c);
    void RemoveCanvas(Canvas* c);

    // Follow the input system each frame (see above); off: pushed events only.
    bool followInput = false;

    void PreUpdate(float dt) override;
    void Render(float dt) override;

private:
    friend class InputField;
    struct PointerState {
        Vector2 position;
        Vector2 pressPosition;
        Handle<GameObject> hovered;      // top-most element under the pointer
        Handle<GameObject> enterTarget;  // object that got PointerEnter
        Handle<GameObject> pressTarget;  // object that got PointerDown
        Handle<GameObject> upTarget;     // object that gets PointerUp
        Handle<GameObject> clickTarget;  // object that would get the click
        bool down = false;
        bool overUi = false;
    };
    void UpdateHover(PointerState& p, int id, GameObject* hit);
    void Dispatch(GameObject* target, UiEventKind kind, const PointerEventData& e);
    GameObject* FindHandler(GameObject* from, UiEventKind kind) const;
    PointerEventData MakeEvent(const PointerState& p, int id, GameObject* target) const;

    void FollowInput();

    Engine& engine_;
    std::vector<Canvas*> canvases_;  // registration order
    bool textHooked_ = false;
    bool mouseSeen_ = false;
    Vector2 lastMouse_;
    std::map<int, Vector2> touchesSeen_;  // touch id -> last position
    std::map<int, PointerState> pointers_;
    Handle<InputField> focused_;
};

// The interface system of an engine, created on first use.
UiSystem& Ui(Engine& engine);

}  // namespace karvoth
