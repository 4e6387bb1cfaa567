#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

// The root of a screen overlay. Its content is laid out in reference units
// (2560x1440 by default) and scaled to the screen: the scale blends the
// width ratio and the height ratio (logarithmically) by matchWidthOrHeight,
// 0 following the width only, 1 the height only.
// Canvases draw in sortingOrder (ties: creation order); within one canvas,
// parents draw before children and siblings in order, so later ones are on top.
class Canvas : public Component {
public:
    Vector2 referenceResolution{2560.0f, 1440.0f};
    float matchWidthOrHeight = 0.5f;
    int sortingOrder = 0;

    // Screen size in pixels (the engine's platform screen size).
    Vector2 screenSize() const;
    // Pixels per reference unit for the current screen.
    float scaleFactor() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
};

}  // namespace karvoth
