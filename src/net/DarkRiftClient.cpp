/*
 * Wraps a TcpMessageClient as a component. Outgoing messages are closed and handed to it; its
 * events are processed from Update and passed on through this class's own events. A failed attempt
 * and an ended connection both come out as Disconnected, so listeners handle one case.
 */
#include "net/DarkRiftClient.h"

#include <exception>

#include "engine/core/Engine.h"
#include "net/wire/Message.h"

namespace karvoth {

void DarkRiftClient::Awake() {
    EnsureClient();
}

void DarkRiftClient::EnsureClient() {
    // Makes the call repeatable, so Connect also works before Awake. MaxSize is read only when the
    // client is built; later changes have no effect on it.
    if (_Client) return;
    TcpMessageClientSettings s;
    s.maxMessageSize = MaxSize;
    s.noDelay = true;
    s.sendTimeoutMs = 5000;
    s.sendQueueLimit = 10000;
    s.receiveQueueLimit = 10000;
    _Client = std::make_unique<TcpMessageClient>(engine().log(), s);
    _Client->Connected.Subscribe(this, [this] { OnConnected(); });
    _Client->ConnectFailed.Subscribe(this, [this](const std::string&) { Disconnected2(); });
    _Client->MessageReceived.Subscribe(this, [this](std::span<const uint8_t> b) { OnReceived(b); });
    _Client->Disconnected.Subscribe(this, [this](const std::string& reason) {
        engine().log().Debug("transport: connection ended: " + reason);
        Disconnected2();
    });
}

void DarkRiftClient::Connect(const std::string& _Ip, int _Port) {
    EnsureClient();
    try {
        _Client->Connect(_Ip, _Port);
    } catch (const std::exception& e) {
        engine().log().Warning(std::string("transport: cannot start connecting: ") + e.what());
        // The client may not report an attempt that threw, so the event is raised here.
        Disconnected();
    }
}

void DarkRiftClient::Send(Message& _Message) {
    if (!IsConnected()) return;
    try {
        // A message sent a second time goes out with the bytes already finished.
        if (!_Message.IsEnded) {
            _Message.IsEnded = true;
            _Message.EndWriting();
        }
        // Counts only messages the client accepted.
        if (_Client->Send(_Message.Bytes)) ++SentMessages;
    } catch (const std::exception& e) {
        engine().log().Debug(e.what());
    }
}

void DarkRiftClient::Disconnect() {
    if (IsConnected()) _Client->Disconnect();
}

bool DarkRiftClient::IsConnected() const {
    return _Client && _Client->IsConnected();
}

void DarkRiftClient::OnConnected() {
    Connected();
}

void DarkRiftClient::OnReceived(std::span<const uint8_t> bytes) {
    // A message too short for its header cannot be raised; it is dropped
    // with a log line (the client's guard reports the error).
    ++ReceivedMessages;
    // Built over the received bytes for this call; listeners must copy what they want to keep.
    Message message(bytes);
    MessageReceived(message);
}

void DarkRiftClient::Disconnected2() {
    Disconnected();
}

void DarkRiftClient::Update() {
    if (_Client) _Client->ProcessEvents(MaxEventsPerFrame);
}

}  // namespace karvoth
