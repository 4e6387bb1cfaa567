#pragma once
// Small builders for the game's interface: one look for every panel, label
// and button of the HUD and the menus. Sizes are in canvas reference units
// (2560x1440; a 1280x720 window shows them at half size).
#include <functional>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

class Button;
class Engine;
class GameObject;
class Image;
class InputField;
class Text;

namespace uikit {

// The palette.
inline constexpr Color kPanel{0.035f, 0.04f, 0.05f, 0.96f};
inline constexpr Color kPanelEdge{0.85f, 0.62f, 0.25f, 0.55f};
inline constexpr Color kButton{0.13f, 0.14f, 0.16f, 0.95f};
inline constexpr Color kAccent{1.0f, 0.74f, 0.3f, 1.0f};
inline constexpr Color kText{0.93f, 0.92f, 0.88f, 1.0f};
inline constexpr Color kDim{0.62f, 0.62f, 0.6f, 1.0f};
inline constexpr Color kDanger{0.85f, 0.16f, 0.12f, 1.0f};

// Text sizes.
inline constexpr int kSmall = 30;
inline constexpr int kBody = 38;
inline constexpr int kLarge = 52;
inline constexpr int kTitle = 96;

// Where an element sits in its parent: anchors, pivot, offset and size.
struct Place {
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 pos;
    Vector2 size{100.0f, 100.0f};

    // A box of `size` with its centre at `pos` from the parent's centre.
    static Place Centre(Vector2 pos, Vector2 size) { return {{.5f, .5f}, {.5f, .5f}, {.5f, .5f}, pos, size}; }
    // A box pinned to a point of the parent (0..1 each way) by the same point of itself.
    static Place At(Vector2 anchor, Vector2 pos, Vector2 size) { return {anchor, anchor, anchor, pos, size}; }
    // The whole parent, less `inset` on every side.
    static Place Fill(float inset = 0.0f) {
        return {{0, 0}, {1, 1}, {.5f, .5f}, {0, 0}, {-2 * inset, -2 * inset}};
    }
};

// A bare interface element under `parent` (a canvas or another element).
GameObject* Element(Engine& e, const std::string& name, GameObject* parent, const Place& p);
// A filled rectangle (or picture `sprite`).
GameObject* Box(Engine& e, const std::string& name, GameObject* parent, const Place& p, Color c,
                const std::string& sprite = "");
// A dark panel with a thin accent edge; content goes under the returned object.
GameObject* Panel(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                  Color fill = kPanel);
// A text label.
Text* Label(Engine& e, const std::string& name, GameObject* parent, const Place& p,
            const std::string& text, int size = kBody, TextAnchor align = TextAnchor::MiddleCenter,
            Color c = kText);
// A button with a text label as its first child.
Button* MakeButton(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                   const std::string& label, std::function<void()> onClick, int size = kBody);
// A one-line text field with a placeholder.
InputField* MakeField(Engine& e, const std::string& name, GameObject* parent, const Place& p,
                      const std::string& placeholder, int characterLimit);
// A frame of four thin edges (no fill), for the keyboard highlight.
GameObject* Outline(Engine& e, const std::string& name, GameObject* parent, float thickness,
                    Color c);
// The label of a button (its first child's text), or null.
Text* ButtonLabel(GameObject* button);
// A slider's fill inside `box` (its x scale is the value's place in the
// range); a press on the box calls `onFraction` with where it fell, 0..1.
GameObject* SliderFill(Engine& e, GameObject* box, std::function<void(float)> onFraction);

// The game's own pictures (cross-hairs, icons, stand-in notes and scare
// pictures): registered once per engine with the renderer.
void RegisterUiPictures(Engine& e);

}  // namespace uikit
}  // namespace karvoth
