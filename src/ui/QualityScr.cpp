/*
 * The stored level is handed to the renderer at start, and from then on the highlight follows the
 * renderer's own level, so a change made elsewhere shows up too. The key is the same one the
 * settings page uses for its quality row.
 */
#include "ui/QualityScr.h"

#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Ui.h"

namespace karvoth {

namespace {
// Null when the button is missing or has no child, which lets callers pass any handle's result.
Text* LabelOf(GameObject* bt) {
    if (!bt || bt->transform().childCount() == 0) return nullptr;
    return bt->transform().GetChild(0)->gameObject().GetComponent<Text>();
}
}  // namespace

void QualityScr::Start() {
    const int stored = engine().settings().GetInt(kQLevelKey, 1);
    RenderSystem& rs = Rendering(engine());
    if (rs.GetQualityLevel() != stored) rs.SetQualityLevel(stored);
}

void QualityScr::Update() {
    QLevel = Rendering(engine()).GetQualityLevel();
    for (GameObject* bt : {LowBtTr.get(), MiddleBtTr.get(), HighBtTr.get()})
        if (Text* t = LabelOf(bt)) t->color = Color::white();
    // A level outside 0..2 leaves all three labels white.
    GameObject* current = QLevel == 2 ? LowBtTr.get() : QLevel == 1 ? MiddleBtTr.get()
                                                      : QLevel == 0 ? HighBtTr.get() : nullptr;
    if (Text* t = LabelOf(current)) t->color = Color::yellow();
}

void QualityScr::SetQuality(const std::string& IdxStr) {
    int idx = 0;
    // Text that is not a whole number is logged and changes neither renderer nor store.
    if (!ParseWhole(IdxStr, idx)) {
        engine().log().Warning("SetQuality: '" + IdxStr + "' is not a quality level");
        return;
    }
    Rendering(engine()).SetQualityLevel(idx);
    engine().settings().SetInt(kQLevelKey, idx);
    engine().settings().Save();
}

}  // namespace karvoth
