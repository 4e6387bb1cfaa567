/*
 * Labels the button with its stage number and passes a click on as a level selection.
 */
#include "ui/StageBtScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"

namespace karvoth {

StageBtScr::StageBtScr() {
    Bind("OnClick", [this] { OnClick(); });
}

void StageBtScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    if (transform().childCount() > 0)
        if (auto* t = transform().GetChild(0)->gameObject().GetComponent<Text>())
            t->SetText("Stage " + std::to_string(StageNum));
    if (auto* b = GetComponent<Button>()) b->onClick.Subscribe(this, [this] { OnClick(); });
}

void StageBtScr::OnClick() {
    // With OpenedLevel at 3, the buttons for 1, 2 and 3 select and the one for 4 does nothing.
    if (_GeneralScr && _GeneralScr->OpenedLevel >= StageNum) _GeneralScr->SelectLevel(StageNum);
}

}  // namespace karvoth
