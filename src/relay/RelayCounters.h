#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

// Single-writer counter readable from other threads: the loop that owns it
// adds, RelayServer::stats() and the stats line read.
class Counter {
public:
    void Add(std::int64_t n = 1) {
        v_.store(v_.load(std::memory_order_relaxed) + n, std::memory_order_relaxed);
    }
    void Set(std::int64_t n) { v_.store(n, std::memory_order_relaxed); }
    std::int64_t Get() const { return v_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::int64_t> v_{0};
};

// One event loop's counters; RelayStats is what they read as.
struct LoopCounters {
    Counter connections, players, accepted, in, out, bytesIn, bytesOut, dropped, refused, bad, slow,
        timeout, overBudget, refusalRate, perAddress, movedIn, sends;
    Counter dropLinesSuppressed;  // drop log lines left out

    RelayStats Read() const;
};

// Adds every counter of `part` to `total` (rooms, queuedBytes and
// unsentBytes are the server's own and are left alone).
void AddStats(RelayStats& total, const RelayStats& part);

// The periodic stats line: totals with per-second rates since the last line,
// then connections/players per loop when there are several.
class StatsLine {
public:
    std::string Format(const std::vector<RelayStats>& loops, std::int64_t rooms,
                       std::int64_t queuedBytes, std::int64_t unsentBytes, double seconds,
                       std::int64_t dropLinesSuppressed);

private:
    std::int64_t lastIn_ = 0, lastOut_ = 0, lastDropped_ = 0, lastSends_ = 0, lastSuppressed_ = 0;
};

}  // namespace karvoth::relay
