#pragma once
#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class GeneralScr;

// The relay part of the main menu's title page: the address typed for the
// relay (kept as the stored setting "RelayAddress"), what the last attempt
// found, and "Host on this computer" once no relay could be reached.
class RelayPanelScr : public Component {
public:
    Handle<GameObject> RelayInput;  // InputField
    Handle<GameObject> StatusTx;    // Text
    Handle<GameObject> HostBt;      // Button
    GeneralScr* _GeneralScr = nullptr;

    void Start() override;
    void Update() override;
    void OnAddressTyped(const std::string& text);
    void OnHostHere();
};

}  // namespace karvoth
