#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/Component.h"

namespace karvoth {
namespace relay {
class RelayServer;
}

// "Host on this computer": the relay server run inside the game, on the
// game manager's object, for friends on the same network when no relay is
// configured or reachable. It lives until the object goes or Stop().
class LocalRelayScr : public Component {
public:
    LocalRelayScr();
    ~LocalRelayScr() override;

    // Listens on bindHost:port (port 0 picks one). False, with the reason
    // logged, when the address cannot be taken (a relay already runs there).
    bool StartRelay(const std::string& bindHost, int port, const std::string& gameId);
    void Stop();
    bool running() const;
    int port() const;
    // The address friends type in: this machine's first network address
    // that is not loopback, with the port ("192.168.1.20:2021"); loopback
    // when the machine has no other.
    std::string ShareAddress() const;

    void OnDestroy() override;
    std::string_view SnapshotName() const override { return "LocalRelayScr"; }
    void DescribeState(nlohmann::json& out) const override;

private:
    std::unique_ptr<relay::RelayServer> server_;
};

}  // namespace karvoth
