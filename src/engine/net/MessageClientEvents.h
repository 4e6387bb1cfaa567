#pragma once
// What both back ends of the message client (TCP sockets; the browser's
// WebSocket) queue for the owner's thread: one record per event.
#include <cstdint>
#include <string>
#include <vector>

namespace karvoth {

enum class MessageClientEventKind { Connected, ConnectFailed, Data, Disconnected };

struct MessageClientEvent {
    MessageClientEventKind kind;
    std::vector<uint8_t> data;
    std::string reason;
};

}  // namespace karvoth
