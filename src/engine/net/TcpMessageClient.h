#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Event.h"

namespace karvoth {

class Log;
struct MessageClientEvent;

struct TcpMessageClientSettings {
    // Largest message accepted in either direction; a frame length outside
    // 1..maxMessageSize drops the connection.
    int maxMessageSize = 20000;
    bool noDelay = true;
    int sendTimeoutMs = 5000;
    // Messages waiting for the send thread; one more closes the connection.
    size_t sendQueueLimit = 10000;
    // Received events not yet delivered; reaching it drops the connection.
    size_t receiveQueueLimit = 10000;
};

// A length-framed TCP message client. Each frame on the wire is a 4-byte
// big-endian length N (1..maxMessageSize) followed by N bytes of message.
//
// Every connection has a receive thread (which also connects) and a send
// thread. The threads never call listeners: they queue events, and the owner
// calls ProcessEvents once per frame on its own thread, which raises them
// oldest first. All public operations are for that one thread.
class TcpMessageClient {
public:
    explicit TcpMessageClient(Log& log, TcpMessageClientSettings settings = {});
    ~TcpMessageClient();
    TcpMessageClient(const TcpMessageClient&) = delete;
    TcpMessageClient& operator=(const TcpMessageClient&) = delete;

    // Starts connecting in the background and returns at once. Returns false
    // (with a warning) while a connection is connecting or connected. Throws
    // std::invalid_argument for an empty host or a port outside 1..65535, and
    // std::system_error when no thread can be started.
    bool Connect(const std::string& host, int port);
    // Queues one message for the send thread. False, with a log line, when
    // not connected or when the message is empty or too long; closes the
    // connection when the send queue is full.
    bool Send(std::span<const uint8_t> message);
    // Closes the connection at once (IsConnected turns false). Events already
    // received are still delivered, followed by Disconnected.
    void Disconnect();
    bool IsConnected() const;
    bool IsConnecting() const;

    // Raises at most `maxEvents` queued events, oldest first; returns the
    // number still queued. A listener that throws is logged; its event is
    // consumed and later events go on.
    size_t ProcessEvents(size_t maxEvents);
    size_t QueuedEvents() const;

    const TcpMessageClientSettings& settings() const { return settings_; }

    // The TCP connection is up.
    Event<> Connected;
    // The connection could not be opened (reason).
    Event<const std::string&> ConnectFailed;
    // One received message; the bytes are valid only during the call.
    Event<std::span<const uint8_t>> MessageReceived;
    // An open connection ended (reason).
    Event<const std::string&> Disconnected;

    struct Connection;

private:
    // What Connect checks first: throws for a bad host or port, false (with
    // the warning) while connecting or connected; drops finished connections.
    bool BeginConnect(const std::string& host, int port);
    // False, with the log line, for a message Send must refuse.
    bool CheckOutgoing(std::span<const uint8_t> message) const;
    // Raises one queued event; a listener that throws is logged.
    void Raise(MessageClientEvent& e);
    void FlushLogs(Connection& c);
    void ReapFinished();

    Log& log_;
    TcpMessageClientSettings settings_;
    std::shared_ptr<Connection> current_;
    // Connections replaced by a newer Connect, kept until their threads end.
    std::vector<std::shared_ptr<Connection>> retired_;
};

}  // namespace karvoth
