/*
 * Shows one room and joins it when clicked. The labels are filled once in Start, so the strings
 * must be set before it runs; the click joins by Name, not by the title shown.
 */
#include "ui/ServerBtScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "ui/CanvasMenuScr.h"

namespace karvoth {

void ServerBtScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    const std::string* labels[] = {&Title, &Stage, &Players};
    Transform& tr = transform();
    for (int i = 0; i < 3 && i < tr.childCount(); ++i)
        if (auto* t = tr.GetChild(i)->gameObject().GetComponent<Text>()) t->SetText(*labels[i]);
    if (auto* b = GetComponent<Button>()) b->onClick.Subscribe(this, [this] { OnClick(); });
}

void ServerBtScr::OnClick() {
    CanvasObj = engine().Find("Canvas");
    // The loading page comes up before the join starts; without a menu the join still goes ahead.
    if (CanvasObj)
        if (auto* menu = CanvasObj->GetComponent<CanvasMenuScr>()) menu->Menu2_ShowLoading();
    if (_GeneralScr) _GeneralScr->JoinRoom(Name);
}

}  // namespace karvoth
