#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "relay/Framing.h"
#include "relay/RelayCounters.h"
#include "relay/RelaySession.h"

namespace karvoth::relay {

class EventLoop;

// A listening socket and how its connections speak.
struct Listener {
    int fd = -1;
    FramingFactory framing = &LengthFraming::Make;
    std::string name;  // for log lines: "127.0.0.1:2021"
};

// What the event loops of one server share: the listeners, the loops
// themselves (to post connections to and to read their loads), the stop
// flag and the totals.
class LoopGroup final : public LoopPlacement {
public:
    explicit LoopGroup(RelayShared& shared);
    ~LoopGroup();

    int LeastLoaded(int self) const override;
    void AddLoad(int loop, std::int64_t n) override;
    // The loop with the fewest connections: where a new one goes until it
    // enters a room.
    int FewestConnections() const;
    // Unsent bytes of every loop: the sum of the loops' own counters, so the
    // forwarding path never writes a cache line that other cores write too.
    std::int64_t QueuedBytes() const;
    std::int64_t UnsentBytes() const;

    RelayShared& shared;
    std::vector<Listener> listeners;
    std::vector<std::unique_ptr<EventLoop>> loops;
    std::atomic<bool> stopRequested{false};
    std::atomic<std::int64_t> totalConns{0};
    std::atomic<std::uint16_t> port{0};
    StatsLine statsLine;  // written by loop 0 only
};

}  // namespace karvoth::relay
