#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"

namespace karvoth {

// One slot of the HUD's inventory row: the key card or safe key it shows.
// The game manager creates it from its slot templates and sets the values;
// the slot labels its first child from its first frame.
class InvItemScr : public Component {
public:
    int32_t ItemIdx = 0;
    int32_t ItemKey = 0;

    void Start() override;

    // 1 to 26 give "A" to "Z", anything else "AAA" (as the game manager's).
    static std::string NumToLet(int num);
    // What the slot shows: a letter for a key card, two digits for a safe key.
    static std::string LabelFor(int32_t ItemIdx, int32_t ItemKey);
};

}  // namespace karvoth
