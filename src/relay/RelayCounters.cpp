/*
 * Turns the loops' running counters into plain figures and the periodic stats text. Read copies
 * one loop's counters, AddStats sums such copies, and Format prints the sum along with what
 * changed since its previous call. That memory lives in the StatsLine object, so one object has to
 * serve the whole series of lines.
 */
#include "relay/RelayCounters.h"

#include <cstdio>

namespace karvoth::relay {

// Each counter is loaded on its own with relaxed order, so the copy may mix slightly different
// moments. Rooms, queuedBytes and unsentBytes stay 0 here.
RelayStats LoopCounters::Read() const {
    RelayStats s;
    s.connections = connections.Get();
    s.playersInRooms = players.Get();
    s.accepted = accepted.Get();
    s.messagesIn = in.Get();
    s.messagesOut = out.Get();
    s.bytesIn = bytesIn.Get();
    s.bytesOut = bytesOut.Get();
    s.dropped = dropped.Get();
    s.refused = refused.Get();
    s.closedBadInput = bad.Get();
    s.closedSlow = slow.Get();
    s.closedTimeout = timeout.Get();
    s.closedOverBudget = overBudget.Get();
    s.closedRefusalRate = refusalRate.Get();
    s.rejectedPerAddress = perAddress.Get();
    s.movedIn = movedIn.Get();
    s.sendCalls = sends.Get();
    return s;
}

void AddStats(RelayStats& s, const RelayStats& l) {
    s.connections += l.connections;
    s.playersInRooms += l.playersInRooms;
    s.accepted += l.accepted;
    s.messagesIn += l.messagesIn;
    s.messagesOut += l.messagesOut;
    s.bytesIn += l.bytesIn;
    s.bytesOut += l.bytesOut;
    s.dropped += l.dropped;
    s.refused += l.refused;
    s.closedBadInput += l.closedBadInput;
    s.closedSlow += l.closedSlow;
    s.closedTimeout += l.closedTimeout;
    s.closedOverBudget += l.closedOverBudget;
    s.closedRefusalRate += l.closedRefusalRate;
    s.rejectedPerAddress += l.rejectedPerAddress;
    s.movedIn += l.movedIn;
    s.sendCalls += l.sendCalls;
}

std::string StatsLine::Format(const std::vector<RelayStats>& loops, std::int64_t rooms,
                              std::int64_t queuedBytes, std::int64_t unsentBytes, double secs,
                              std::int64_t suppressed) {
    RelayStats t;
    std::string perLoop;
    for (const RelayStats& l : loops) {
        AddStats(t, l);
        // Two loops with 3 connections and 2 players, and 5 and 4, add " loops=3/2,5/4"; a single
        // loop would only repeat the totals.
        if (loops.size() > 1) {
            perLoop += (perLoop.empty() ? " loops=" : ",") + std::to_string(l.connections) + "/" +
                       std::to_string(l.playersInRooms);
        }
    }
    char line[768];
    // Rates divide the growth since the last line by secs: 1500 messages now, 500 before and 10
    // seconds print 100. A secs of 0 prints 0 instead of dividing by it. On the first call the
    // remembered values are 0, so the whole count goes into the rate.
    std::snprintf(
        line, sizeof line,
        "stats: connections=%lld rooms=%lld players=%lld in/s=%.0f out/s=%.0f sends/s=%.0f "
        "dropped=%lld (+%lld) refused=%lld closed_bad=%lld closed_slow=%lld "
        "closed_timeout=%lld closed_over_budget=%lld closed_refusal_rate=%lld "
        "rejected_per_address=%lld queued_bytes=%lld unsent_bytes=%lld",
        static_cast<long long>(t.connections), static_cast<long long>(rooms),
        static_cast<long long>(t.playersInRooms), secs > 0 ? (t.messagesIn - lastIn_) / secs : 0.0,
        secs > 0 ? (t.messagesOut - lastOut_) / secs : 0.0,
        secs > 0 ? (t.sendCalls - lastSends_) / secs : 0.0, static_cast<long long>(t.dropped),
        static_cast<long long>(t.dropped - lastDropped_), static_cast<long long>(t.refused),
        static_cast<long long>(t.closedBadInput), static_cast<long long>(t.closedSlow),
        static_cast<long long>(t.closedTimeout), static_cast<long long>(t.closedOverBudget),
        static_cast<long long>(t.closedRefusalRate), static_cast<long long>(t.rejectedPerAddress),
        static_cast<long long>(queuedBytes), static_cast<long long>(unsentBytes));
    // Stored only after the line is formatted, because the differences above need the old values.
    lastIn_ = t.messagesIn;
    lastOut_ = t.messagesOut;
    lastSends_ = t.sendCalls;
    lastDropped_ = t.dropped;
    // The per-loop part is joined outside the fixed array, so its length can grow with the number
    // of loops without being cut by snprintf.
    std::string text = std::string(line) + perLoop;
    // Drop lines the loops left out since the last line (a flood).
    if (suppressed > lastSuppressed_) {
        text += " (drop lines suppressed: " + std::to_string(suppressed - lastSuppressed_) + ")";
    }
    // The argument is a running total: 40 and then 55 report 15 the second time, and an unchanged
    // total adds no note.
    lastSuppressed_ = suppressed;
    return text;
}

}  // namespace karvoth::relay
