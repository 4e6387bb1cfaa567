#include "content/MultiplayerMenu.h"

#include "content/UiKit.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "net/RelayPanelScr.h"

namespace karvoth {

using namespace uikit;

void AddRelayPanel(Engine& e, GameObject* page) {
    GameObject* panel = Element(e, "RelayPanel", page, Place::At({1, 1}, {-140, -440}, {760, 460}));
    auto* scr = panel->AddComponent<RelayPanelScr>();
    Label(e, "RelayTitle", panel, Place::At({0, 1}, {0, 0}, {760, 50}), "RELAY (HOST:PORT)", kSmall,
          TextAnchor::MiddleLeft, kDim);
    scr->RelayInput = &MakeField(e, "RelayInput", panel, Place::At({0, 1}, {0, -60}, {760, 96}),
                                 "127.0.0.1:2021", 64)
                           ->gameObject();
    Text* status = Label(e, "RelayStatus", panel, Place::At({0, 1}, {0, -170}, {760, 120}), "",
                         kSmall, TextAnchor::UpperLeft, kAccent);
    scr->StatusTx = &status->gameObject();
    Button* host = MakeButton(e, "HostHereBt", panel, Place::At({0, 1}, {0, -310}, {760, 110}),
                              "Host on this computer", nullptr, kBody);
    scr->HostBt = &host->gameObject();
    host->gameObject().SetActive(false);
}

}  // namespace karvoth
