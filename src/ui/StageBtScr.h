#pragma once
#include <cstdint>

#include "engine/core/Component.h"

namespace karvoth {

class GeneralScr;

// A level button of the main menu: labelled "Stage N"; a click selects the
// level when it is open and does nothing otherwise.
class StageBtScr : public Component {
public:
    StageBtScr();
    int32_t StageNum = 1;
    GeneralScr* _GeneralScr = nullptr;

    void Start() override;
    void OnClick();
};

}  // namespace karvoth
