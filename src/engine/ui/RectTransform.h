#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector2.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

class Canvas;

// 2D placement of an interface element inside its parent's rectangle.
//
// Anchors (0..1 of the parent's rectangle) give the reference area; the
// element's pivot sits at the anchor reference point (the anchors'
// min-max area interpolated by the pivot) plus anchoredPosition; its size is
// the anchor area's size plus sizeDelta. All of these are in canvas
// reference units. The object's Transform contributes its local scale (which
// also scales the children), nothing else: position and rotation of UI
// elements come from this component, and rotation is not applied to the
// rectangles (hit tests and layout are axis-aligned).
//
// An element under a canvas without a RectTransform of its own on the way
// up takes the canvas's full screen as its parent rectangle.
class RectTransform : public Component {
public:
    Vector2 anchorMin{0.5f, 0.5f};
    Vector2 anchorMax{0.5f, 0.5f};
    Vector2 pivot{0.5f, 0.5f};
    Vector2 anchoredPosition;
    Vector2 sizeDelta{100.0f, 100.0f};

    // Size in reference units (before any scale).
    Vector2 size() const;
    // The element's rectangle in its own units, relative to the pivot.
    Rect rect() const;
    // The element's rectangle on the screen in pixels (bottom-left origin),
    // with the canvas scale and every local scale on the way applied.
    Rect worldRect() const;
    // The pivot's position on the screen in pixels.
    Vector2 worldPivot() const;
    // Pixels per unit of this element along x and y (canvas scale × local scales).
    Vector2 worldScale() const;
    bool ContainsScreenPoint(Vector2 screenPoint) const {
        return worldRect().Contains(screenPoint);
    }

    // Moves the element so that its pivot lands on a screen point.
    void SetScreenPosition(Vector2 screenPoint);
    // Stretches the element over its whole parent (anchors 0..1, no offsets).
    void StretchToParent();
    // Sets the size without changing the anchors: sizeDelta becomes what is
    // needed for that size.
    void SetSizeWithCurrentAnchors(Vector2 size);

    // The canvas this element belongs to (itself or the nearest above), or null.
    Canvas* canvas() const;
    // The parent's RectTransform, or null at the top of a canvas.
    RectTransform* parentRect() const;

private:
    struct Frame {
        Vector2 pivot;  // screen pixels
        Vector2 scale;  // pixels per unit
        Vector2 size;   // units
        Vector2 pivotFraction;
    };
    Frame ComputeFrame() const;
    Frame ParentFrame() const;
};

}  // namespace karvoth
