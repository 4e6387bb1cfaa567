/*
 * Builds the relay panel under the given menu page and hands its input field, status line and host
 * button to a RelayPanelScr. The script is attached first and its fields are filled in as each
 * widget is made, so it must not need them before this function has returned.
 */
#include "content/MultiplayerMenu.h"

#include "content/UiKit.h"
#include "engine/core/Engine.h"
#include "engine/ui/Ui.h"
#include "ui/RelayPanelScr.h"

namespace karvoth {

using namespace uikit;

void AddRelayPanel(Engine& e, GameObject* page) {
    // Bottom right, below the menu column, so keyboard order stays the column's.
    GameObject* panel = Element(e, "RelayPanel", page, Place::At({1, 0}, {-140, 120}, {760, 330}));
    auto* scr = panel->AddComponent<RelayPanelScr>();
    Label(e, "RelayTitle", panel, Place::At({0, 1}, {0, 0}, {760, 40}), "RELAY (HOST:PORT)", kSmall,
          TextAnchor::MiddleLeft, kDim);
    scr->RelayInput = &MakeField(e, "RelayInput", panel, Place::At({0, 1}, {0, -45}, {760, 90}),
                                 "127.0.0.1:2021", 64)
                           ->gameObject();
    Text* status = Label(e, "RelayStatus", panel, Place::At({0, 1}, {0, -140}, {760, 70}), "",
                         kSmall, TextAnchor::UpperLeft, kAccent);
    scr->StatusTx = &status->gameObject();
    Button* host = MakeButton(e, "HostHereBt", panel, Place::At({0, 1}, {0, -220}, {760, 100}),
                              "Host on this computer", nullptr, kBody);
    scr->HostBt = &host->gameObject();
    // Starts hidden. Nothing here shows it again, so that is left to the holder of HostBt.
    host->gameObject().SetActive(false);
}

}  // namespace karvoth
