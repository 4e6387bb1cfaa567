/*
 * Runs a relay server inside the game process so that others can join this computer. StartRelay
 * creates and starts it, ShareAddress gives the text to pass to other players, and Stop or the
 * component's destruction ends it. The server_ pointer is the only state, and it is set only once
 * a start has succeeded.
 */
#include "net/LocalRelayScr.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <exception>
#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"
#include "relay/RelayServer.h"

namespace karvoth {

namespace {
std::string FirstLanAddress() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "127.0.0.1";
    // Stays the result when no interface has a usable IPv4 address.
    std::string found = "127.0.0.1";
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        // getifaddrs may list interfaces without an address, so the pointer is tested before its
        // family.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
        if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) {
            found = text;
            // Leaves the loop instead of returning, so the list is still freed below.
            break;
        }
    }
    freeifaddrs(list);
    return found;
}
}  // namespace

LocalRelayScr::LocalRelayScr() = default;
LocalRelayScr::~LocalRelayScr() = default;

bool LocalRelayScr::StartRelay(const std::string& bindHost, int port, const std::string& gameId) {
    // A relay already running is kept as it is, even if the arguments differ.
    if (running()) return true;
    relay::RelayConfig cfg;
    cfg.host = bindHost;
    cfg.port = static_cast<uint16_t>(port);
    cfg.gameId = gameId;
    cfg.statsInterval = std::chrono::milliseconds(0);
    cfg.logLevel = relay::LogLevel::Warn;
    Log& log = engine().log();  // the relay itself writes its warnings to stderr
    try {
        auto server = std::make_unique<relay::RelayServer>(cfg);
        server->Start();
        // Stored after Start, so a throw destroys the local server and leaves server_ unchanged.
        server_ = std::move(server);
    } catch (const std::exception& e) {
        log.Error("Host on this computer: cannot listen on " + bindHost + ":" +
                  std::to_string(port) + ": " + e.what());
        return false;
    }
    log.Info("Host on this computer: relay listening on " + bindHost + ":" +
             std::to_string(server_->port()));
    return true;
}

void LocalRelayScr::Stop() {
    if (server_) server_->Stop();
    server_.reset();
}

bool LocalRelayScr::running() const {
    return server_ && server_->running();
}

int LocalRelayScr::port() const {
    return server_ ? server_->port() : 0;
}

std::string LocalRelayScr::ShareAddress() const {
    // Without a server the port part is 0.
    return FirstLanAddress() + ":" + std::to_string(port());
}

void LocalRelayScr::OnDestroy() {
    Stop();
}

void LocalRelayScr::DescribeState(nlohmann::json& out) const {
    out = {{"running", running()}, {"port", port()}};
}

}  // namespace karvoth
