#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Event.h"
#include "engine/net/TcpMessageClient.h"

namespace karvoth {

class Message;

// The transport: owns the length-framed TCP client, sends finished relay
// messages and raises every received one on the main thread, at most
// MaxEventsPerFrame a frame, in arrival order.
class DarkRiftClient : public Component {
public:
    using DisconnectedDelegat = Event<>;
    using ConnectedDelegat = Event<>;
    // The message and its bytes are valid only during the call.
    using MessageReceivedDelegat = Event<Message&>;

    static constexpr int MaxEventsPerFrame = 100;

    DisconnectedDelegat Disconnected;
    ConnectedDelegat Connected;
    MessageReceivedDelegat MessageReceived;

    int32_t MaxSize = 20000;
    // Messages handed to the socket and raised from it, for tools and tests
    // that wait for the network to go quiet.
    int64_t SentMessages = 0;
    int64_t ReceivedMessages = 0;
    // Built in Awake with MaxSize and the transport settings.
    std::unique_ptr<TcpMessageClient> _Client;

    // Starts connecting in the background; an attempt that cannot even start
    // raises Disconnected at once.
    void Connect(const std::string& _Ip, int _Port);
    // Finishes the message once (EndWriting) and sends its bytes; nothing
    // happens while not connected. Errors are written to the debug log.
    void Send(Message& _Message);
    void Disconnect();
    bool IsConnected() const;

    // The client's event handlers, run during the per-frame processing.
    void OnConnected();
    void OnReceived(std::span<const uint8_t> bytes);
    void Disconnected2();

    void Awake() override;
    void Update() override;

private:
    void EnsureClient();
};

}  // namespace karvoth
