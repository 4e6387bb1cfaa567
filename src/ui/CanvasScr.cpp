#include "ui/CanvasScr.h"

namespace karvoth {

// placeholder: hud
void CanvasScr::SelectCross(bool, bool) {}
// placeholder: hud
void CanvasScr::ShowScreemer(int32_t) {}
// placeholder: hud
void CanvasScr::CloseScreemer() {}
// placeholder: hud
void CanvasScr::HideNote() {}
// placeholder: hud
void CanvasScr::GameOver() {}
// placeholder: hud
void CanvasScr::ChatText(const std::string&) {}
// placeholder: hud
void CanvasScr::OnOxygenAlarm() {}

}  // namespace karvoth
