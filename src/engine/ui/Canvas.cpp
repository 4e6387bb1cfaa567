/*
 * Derives pixels per reference unit from the platform's screen size, and keeps the canvas
 * registered with the interface system while it is enabled. scaleFactor reads the screen size
 * afresh on each call, so it follows a resize by itself.
 */
#include "engine/ui/Canvas.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/UiSystem.h"

namespace karvoth {

Vector2 Canvas::screenSize() const {
    const Platform& p = engine().platform();
    return {static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight)};
}

float Canvas::scaleFactor() const {
    Vector2 screen = screenSize();
    if (screen.x <= 0.0f || screen.y <= 0.0f || referenceResolution.x <= 0.0f ||
        referenceResolution.y <= 0.0f)
        return 1.0f;
    // Blending in log space keeps a 2x wider and 2x narrower screen symmetric.
    float logW = std::log2(screen.x / referenceResolution.x);
    float logH = std::log2(screen.y / referenceResolution.y);
    float m = Mathf::Clamp01(matchWidthOrHeight);
    // With a 2560x1440 reference, a 1280x1440 screen gives logW = -1 and logH = 0, so m = 0.5
    // yields 2^-0.5, about 0.71.
    return std::exp2(logW + (logH - logW) * m);
}

void Canvas::Awake() {
    if (!GetComponent<RectTransform>()) gameObject().AddComponent<RectTransform>();
}

void Canvas::OnEnable() {
    Ui(engine()).AddCanvas(this);
}

void Canvas::OnDisable() {
    if (auto* ui = engine().GetSystem<UiSystem>()) ui->RemoveCanvas(this);
}

void Canvas::OnDestroy() {
    if (auto* ui = engine().GetSystem<UiSystem>()) ui->RemoveCanvas(this);
}

}  // namespace karvoth
