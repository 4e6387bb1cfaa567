#pragma once
#include <string>

#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/ui/UiTypes.h"

namespace karvoth {

// A text label placed in the world (key card letters, door letters, names
// above heroes). Drawn on the plane x/y of its object, facing -z, reading
// along +x; `characterSize` is the world height of a line.
class TextMesh : public Component {
public:
    std::string text;
    Color color = Color::white();
    float characterSize = 0.1f;
    TextAnchor anchor = TextAnchor::MiddleCenter;
    bool bold = false;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool registered_ = false;
};

}  // namespace karvoth
