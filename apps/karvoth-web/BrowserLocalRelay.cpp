// "Host on this computer" in the browser: a page cannot listen for
// connections, so it says so and the game stays on its relay. This takes
// the place of the relay-running LocalRelayScr of the desktop game.
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "net/LocalRelayScr.h"

namespace karvoth {

// The page links no relay library; this empty type completes the member
// the component's header names (it is never made).
namespace relay {
class RelayServer {};
}  // namespace relay

LocalRelayScr::LocalRelayScr() = default;
LocalRelayScr::~LocalRelayScr() = default;

bool LocalRelayScr::StartRelay(const std::string& bindHost, int port, const std::string&) {
    engine().log().Error("Host on this computer: a browser page cannot host a relay (" + bindHost +
                         ":" + std::to_string(port) +
                         "); play through a relay server, or host from the desktop game");
    return false;
}

void LocalRelayScr::Stop() {}

bool LocalRelayScr::running() const {
    return false;
}

int LocalRelayScr::port() const {
    return 0;
}

std::string LocalRelayScr::ShareAddress() const {
    return {};
}

void LocalRelayScr::OnDestroy() {}

void LocalRelayScr::DescribeState(nlohmann::json& out) const {
    out = {{"running", false}, {"port", 0}};
}

}  // namespace karvoth
