#pragma once
#include "engine/core/Component.h"

namespace karvoth {

// A ceiling lamp that bursts in sparks and goes dark once when a hero comes
// near (tag "FakeLamps").
class CeilLampFakeScr : public Component {
public:
    void Boom();
};

}  // namespace karvoth
