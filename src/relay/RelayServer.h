#pragma once

#include <cstdint>
#include <memory>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

// The relay server, embeddable: Start() binds and runs the event loop on a
// thread of its own (one thread, epoll, no thread per connection), Stop()
// closes everything and joins it. Safe to start several in one process.
//
//   RelayServer server;            // 127.0.0.1, free port, default game id
//   server.Start();
//   connect to 127.0.0.1:server.port()
class RelayServer {
public:
    explicit RelayServer(RelayConfig config = {});
    ~RelayServer();  // Stop()
    RelayServer(const RelayServer&) = delete;
    RelayServer& operator=(const RelayServer&) = delete;

    // Binds host:port and starts the loop thread. Throws std::system_error
    // when the address cannot be bound, std::logic_error if already running.
    void Start();
    // Closes every connection and joins the loop thread; idempotent.
    void Stop();

    bool running() const;
    // The bound port (the picked one when the config asked for 0).
    std::uint16_t port() const;
    const RelayConfig& config() const;
    RelayStats stats() const;
    // CPU time used by the event-loop thread so far, in seconds.
    double cpuSeconds() const;

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace karvoth::relay
