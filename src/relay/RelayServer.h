#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

class RoomDirectory;

// The relay server, embeddable: Start() binds and runs config.threads event
// loops, each on a thread of its own (epoll, no thread per connection);
// Stop() closes everything and joins them. Each loop owns its rooms and
// their players' sockets outright; a room is made on the least-loaded loop
// and a player entering it moves there. Safe to start several in one
// process.
//
//   RelayServer server;            // 127.0.0.1, free port, default game id
//   server.Start();
//   connect to 127.0.0.1:server.port()
class RelayServer {
public:
    explicit RelayServer(RelayConfig config = {});
    // With a directory shared with other relays (a fleet); null: this relay
    // serves its own rooms only.
    RelayServer(RelayConfig config, std::shared_ptr<RoomDirectory> directory);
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
    // The WebSocket door's bound port; 0 when the config has no door.
    std::uint16_t wsPort() const;
    const RelayConfig& config() const;
    // Totals over the loops, and each loop's own (rooms and queuedBytes are
    // only in the totals).
    RelayStats stats() const;
    std::vector<RelayStats> loopStats() const;
    // CPU time used by the event-loop threads so far, in seconds: the sum,
    // and per loop.
    double cpuSeconds() const;
    std::vector<double> loopCpuSeconds() const;

private:
    friend class RoomDirectory;
    class Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace karvoth::relay
