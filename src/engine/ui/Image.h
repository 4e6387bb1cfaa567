#pragma once
#include <string>

#include "engine/ui/Graphic.h"

namespace karvoth {

// A picture in an interface rectangle. Pictures are addressed by name; an
// empty name draws a plain rectangle in `color`.
class Image : public Graphic {
public:
    enum class Type { Simple, Filled };
    enum class FillMethod { Horizontal, Vertical };

    std::string sprite;
    Type type = Type::Simple;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1.0f;  // 0..1, for Filled images
    bool preserveAspect = false;
};

}  // namespace karvoth
