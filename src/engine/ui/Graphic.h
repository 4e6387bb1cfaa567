#pragma once
#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace karvoth {

class RectTransform;

// Something drawn in an interface rectangle (an image or a text). Only
// graphics take part in hit tests: an active, enabled graphic with
// raycastTarget set catches the pointer over its RectTransform's rectangle.
class Graphic : public Component {
public:
    Color color = Color::white();
    bool raycastTarget = true;

    // The element's RectTransform (added on first use when missing).
    RectTransform& rectTransform();
    // The colour a renderer should use: color tinted by a selectable's state.
    Color drawColor() const { return color * tint_; }
    void SetTint(Color tint) { tint_ = tint; }

    // Makes sure the element has a RectTransform.
    void Awake() override;

private:
    Color tint_ = Color::white();
};

}  // namespace karvoth
