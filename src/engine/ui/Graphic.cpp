/*
 * Guarantees a RectTransform for each drawn element: Awake calls the accessor purely for its side
 * effect of adding one.
 */
#include "engine/ui/Graphic.h"

#include "engine/ui/RectTransform.h"

namespace karvoth {

RectTransform& Graphic::rectTransform() {
    if (auto* r = GetComponent<RectTransform>()) return *r;
    return *gameObject().AddComponent<RectTransform>();
}

void Graphic::Awake() {
    rectTransform();
}

}  // namespace karvoth
