#pragma once
#include <cstdint>

#include "engine/math/Vector2.h"

namespace karvoth {

class GameObject;

// An axis-aligned rectangle: min corner and size. In screen space it is in
// pixels with the origin at the bottom-left corner and y pointing up.
struct Rect {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}
    static constexpr Rect MinMax(Vector2 mn, Vector2 mx) {
        return {mn.x, mn.y, mx.x - mn.x, mx.y - mn.y};
    }

    constexpr Vector2 min() const { return {x, y}; }
    constexpr Vector2 max() const { return {x + width, y + height}; }
    constexpr Vector2 size() const { return {width, height}; }
    constexpr Vector2 center() const { return {x + width * 0.5f, y + height * 0.5f}; }
    constexpr float xMax() const { return x + width; }
    constexpr float yMax() const { return y + height; }
    // Edges included, as a press exactly on a border should still count.
    constexpr bool Contains(Vector2 p) const {
        return p.x >= x && p.x <= x + width && p.y >= y && p.y <= y + height;
    }
    constexpr bool operator==(const Rect&) const = default;
};

// Where content sits in its box (text alignment, layout child alignment).
enum class TextAnchor {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

// 0 (left/bottom), 0.5 (centre) or 1 (right/top) for an anchor.
float HorizontalFraction(TextAnchor a);
float VerticalFraction(TextAnchor a);

// The mouse is pointer id -1; touches use their finger id (0, 1, ...).
inline constexpr int kMousePointerId = -1;

// What a pointer listener is told.
struct PointerEventData {
    int pointerId = kMousePointerId;
    Vector2 position;                  // screen pixels, bottom-left origin
    Vector2 pressPosition;             // where the press began
    GameObject* target = nullptr;      // object whose listener is called
    GameObject* raycastHit = nullptr;  // top-most element under the pointer
};

// Keys an input field understands; the window back end maps its keys to these.
enum class UiKey { Backspace, Delete, Left, Right, Home, End, Enter, Escape };

}  // namespace karvoth
