/*
 * Resolves an element's rectangle by recursing up to the top of the canvas and composing pivot,
 * scale and size on the way back down. Nothing is cached, so a change to an anchor, scale or
 * parent shows at the next query, and the cost of a query grows with nesting depth. The setters
 * for screen position and size solve the same equations backwards.
 */
#include "engine/ui/RectTransform.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/ui/Canvas.h"

namespace karvoth {

namespace {
Vector2 Mul(Vector2 a, Vector2 b) {
    return {a.x * b.x, a.y * b.y};
}
Vector2 Div(Vector2 a, Vector2 b) {
    // An axis with a zero divisor yields 0, which keeps SetScreenPosition finite under a parent
    // scaled to nothing.
    return {b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f};
}
}  // namespace

Canvas* RectTransform::canvas() const {
    return gameObject().GetComponentInParent<Canvas>();
}

RectTransform* RectTransform::parentRect() const {
    // Ancestors without a RectTransform are skipped, so their local scale does not reach the
    // element either.
    for (Transform* t = transform().parent(); t; t = t->parent())
        if (auto* r = t->gameObject().GetComponent<RectTransform>()) return r;
    return nullptr;
}

RectTransform::Frame RectTransform::ParentFrame() const {
    if (RectTransform* p = parentRect()) return p->ComputeFrame();
    // The top of a canvas: the whole screen, in the canvas's units.
    const Canvas* cv = canvas();
    const Platform& pf = engine().platform();
    Vector2 screen =
        cv ? cv->screenSize()
           : Vector2(static_cast<float>(pf.screenWidth), static_cast<float>(pf.screenHeight));
    float s = cv ? cv->scaleFactor() : 1.0f;
    // A 1280x720 screen with a 2560x1440 reference has s = 0.5: the pivot is at pixel (640, 360)
    // and the size is back to 2560x1440 units.
    return Frame{screen * 0.5f, {s, s}, screen / s, {0.5f, 0.5f}};
}

RectTransform::Frame RectTransform::ComputeFrame() const {
    Frame parent = ParentFrame();
    // A root canvas covers the screen whatever its own values say.
    if (!parentRect() && GetComponent<Canvas>()) return parent;
    // Offsets are measured from the parent's pivot: a 400x300 parent with a centred pivot has its
    // lower-left corner at (-200, -150).
    Vector2 parentMin = -Mul(parent.pivotFraction, parent.size);
    Vector2 aMin = parentMin + Mul(anchorMin, parent.size);
    Vector2 aMax = parentMin + Mul(anchorMax, parent.size);
    Vector2 ref = aMin + Mul(aMax - aMin, pivot);
    Vector2 pivotLocal = ref + anchoredPosition;
    // With anchors 0 to 1, sizeDelta is a margin: (-20, -20) in that 400x300 parent gives 380x280.
    // With equal anchors it is the size itself.
    Vector2 sz = Mul(anchorMax - anchorMin, parent.size) + sizeDelta;
    Vector3 ls = transform().localScale();
    // The pivot offset uses the parent's scale only; the local scale affects this element's extent
    // and its children, so scaling leaves the pivot in place.
    return Frame{parent.pivot + Mul(parent.scale, pivotLocal), Mul(parent.scale, {ls.x, ls.y}), sz,
                 pivot};
}

Vector2 RectTransform::size() const {
    return ComputeFrame().size;
}

Rect RectTransform::rect() const {
    Frame f = ComputeFrame();
    Vector2 mn = -Mul(f.size, f.pivotFraction);
    return Rect(mn.x, mn.y, f.size.x, f.size.y);
}

Rect RectTransform::worldRect() const {
    Frame f = ComputeFrame();
    Vector2 a = f.pivot - Mul(f.scale, Mul(f.size, f.pivotFraction));
    Vector2 b = f.pivot + Mul(f.scale, Mul(f.size, Vector2(1.0f, 1.0f) - f.pivotFraction));
    // A negative scale mirrors the rectangle; keep min below max.
    return Rect::MinMax({std::min(a.x, b.x), std::min(a.y, b.y)},
                        {std::max(a.x, b.x), std::max(a.y, b.y)});
}

Vector2 RectTransform::worldPivot() const {
    return ComputeFrame().pivot;
}

Vector2 RectTransform::worldScale() const {
    return ComputeFrame().scale;
}

void RectTransform::SetScreenPosition(Vector2 screenPoint) {
    Frame parent = ParentFrame();
    Vector2 parentMin = -Mul(parent.pivotFraction, parent.size);
    Vector2 aMin = parentMin + Mul(anchorMin, parent.size);
    Vector2 aMax = parentMin + Mul(anchorMax, parent.size);
    Vector2 ref = aMin + Mul(aMax - aMin, pivot);
    // Inverts the pivot formula of ComputeFrame: pixels become parent units, then the anchor
    // reference point is taken off.
    anchoredPosition = Div(screenPoint - parent.pivot, parent.scale) - ref;
}

void RectTransform::StretchToParent() {
    anchorMin = {0.0f, 0.0f};
    anchorMax = {1.0f, 1.0f};
    anchoredPosition = {};
    sizeDelta = {};
}

void RectTransform::SetSizeWithCurrentAnchors(Vector2 sz) {
    Frame parent = ParentFrame();
    sizeDelta = sz - Mul(anchorMax - anchorMin, parent.size);
}

}  // namespace karvoth
