// The parts of the message client that do not depend on the transport:
// argument checks and the raising of queued events. Both back ends (TCP
// sockets, the browser's WebSocket) build with this file.
#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/net/MessageClientEvents.h"
#include "engine/net/TcpMessageClient.h"

namespace karvoth {

// Arguments are checked before the connection state, so a bad host or port throws even while a
// connection is up. Ports 1 and 65535 pass; 0 and 65536 throw.
bool TcpMessageClient::BeginConnect(const std::string& host, int port) {
    if (host.empty()) throw std::invalid_argument("tcp client: empty host name");
    if (port < 1 || port > 65535)
        throw std::invalid_argument("tcp client: bad port " + std::to_string(port));
    if (IsConnecting() || IsConnected()) {
        log_.Warning("tcp client: already connecting or connected; Connect ignored");
        return false;
    }
    // Reached only when nothing is connecting or connected, so a refused Connect leaves the kept
    // connections as they were.
    ReapFinished();
    return true;
}

bool TcpMessageClient::CheckOutgoing(std::span<const uint8_t> message) const {
    // Size is tested before the connection, so a bad length is logged as an error even when
    // offline. With the default limit, 20000 bytes pass and 20001 are refused.
    if (message.empty() || message.size() > size_t(settings_.maxMessageSize)) {
        log_.Error("tcp client: refusing to send a message of " + std::to_string(message.size()) +
                   " bytes (allowed 1.." + std::to_string(settings_.maxMessageSize) + ")");
        return false;
    }
    if (!IsConnected()) {
        log_.Warning("tcp client: send while not connected");
        return false;
    }
    return true;
}

// Both handlers stay inside this call, so a throwing listener cannot break out into the caller's
// event loop.
void TcpMessageClient::Raise(MessageClientEvent& e) {
    try {
        switch (e.kind) {
            case MessageClientEventKind::Connected:
                Connected();
                break;
            case MessageClientEventKind::ConnectFailed:
                ConnectFailed(e.reason);
                break;
            case MessageClientEventKind::Data:
                // The span views e.data without copying, so a listener must copy the bytes it
                // wants to keep.
                MessageReceived(std::span<const uint8_t>(e.data));
                break;
            case MessageClientEventKind::Disconnected:
                Disconnected(e.reason);
                break;
        }
    } catch (const std::exception& ex) {
        log_.Error(std::string("tcp client: event listener failed: ") + ex.what());
    } catch (...) {
        // Catches thrown values not derived from std::exception, which carry no what() text to
        // log.
        log_.Error("tcp client: event listener failed");
    }
}

}  // namespace karvoth
