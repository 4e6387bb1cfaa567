/*
 * Lets the player set the relay's address and offers to host on this computer when the relay
 * cannot be reached. Start shows the client's current address and connects the field and button to
 * their handlers. A typed address goes to the client and the settings store, while Update copies
 * the game manager's state to the button and status line every frame.
 */
#include "ui/RelayPanelScr.h"

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/Text.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "net/RelayAddress.h"

namespace karvoth {

namespace {
ClientScr* Client(GeneralScr* g) {
    return g ? g->GetComponent<ClientScr>() : nullptr;
}
std::string Address(const ClientScr& c) {
    return c.ServerIP + ":" + std::to_string(c.ServerPort);
}
}  // namespace

void RelayPanelScr::Start() {
    _GeneralScr = FindGeneralScr(engine());
    if (auto* field = RelayInput ? RelayInput->GetComponent<InputField>() : nullptr) {
        if (ClientScr* c = Client(_GeneralScr)) field->SetText(Address(*c));
        field->onEndEdit.Subscribe(this, [this](const std::string& t) { OnAddressTyped(t); });
    }
    if (auto* b = HostBt ? HostBt->GetComponent<Button>() : nullptr)
        b->onClick.Subscribe(this, [this] { OnHostHere(); });
}

void RelayPanelScr::OnAddressTyped(const std::string& text) {
    ClientScr* c = Client(_GeneralScr);
    if (!c) return;
    std::string host;
    int port = c->ServerPort;
    if (!ParseRelayAddress(text, host, port)) {
        // Text that does not parse is replaced by the address still in use; the client and the
        // store keep their values.
        if (auto* field = RelayInput->GetComponent<InputField>()) field->SetText(Address(*c));
        return;
    }
    c->ServerIP = host;
    c->ServerPort = port;
    // The flag was about the old address. Clearing it hides the host button at the next Update.
    _GeneralScr->RelayUnreachable = false;
    SettingsStore& st = engine().settings();
    st.SetString(NakamaNetwork::kRelayAddressKey, Address(*c));
    st.Save();
}

void RelayPanelScr::OnHostHere() {
    if (_GeneralScr) _GeneralScr->HostOnThisComputer();
}

void RelayPanelScr::Update() {
    if (!_GeneralScr) return;
    const bool offer = _GeneralScr->RelayUnreachable;
    // The button and the status text are touched just when they differ from what is wanted, as
    // this runs every frame.
    if (HostBt && HostBt->activeSelf() != offer) HostBt->SetActive(offer);
    auto* status = StatusTx ? StatusTx->GetComponent<Text>() : nullptr;
    if (!status) return;
    std::string text;
    // The refusal itself is the menu's connect status; this line says what
    // hosting here gives friends to type.
    if (!_GeneralScr->LocalHostAddress.empty()) text = "Hosting: friends type " + _GeneralScr->LocalHostAddress;
    if (status->text() != text) status->SetText(text);
}

}  // namespace karvoth
