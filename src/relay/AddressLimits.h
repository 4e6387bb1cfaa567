#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

// What the relay remembers of each remote address, shared by every loop:
// its open connections (against the per-address cap) and its recent refused
// room requests (a guesser of five-digit codes gets its address blocked for
// a while, longer on each repeat). Thread-safe; every call takes its own lock.
class AddressLimits {
public:
    using Clock = std::chrono::steady_clock;

    explicit AddressLimits(const RelayConfig& cfg) : cfg_(cfg) {}

    enum class Admission { Admitted, OverLimit, OverLimitFirst };
    // A new connection from `address`: counted unless the address already
    // holds its cap (OverLimitFirst: the first refusal since it was under
    // the cap, the one worth a log line). Loopback is exempt unless the
    // config says otherwise.
    Admission Admit(const std::string& address, bool loopback, Clock::time_point now);
    // A connection admitted by Admit has closed.
    void Release(const std::string& address, Clock::time_point now);
    int connections(const std::string& address) const;

    // A room request from `address` was refused. When that makes the
    // address's refusals within its window reach the limit, its room
    // requests are blocked from now, and the block's length is returned.
    std::optional<std::chrono::milliseconds> NoteRefusal(const std::string& address,
                                                         Clock::time_point now);
    bool Blocked(const std::string& address, Clock::time_point now) const;

    // Forgets addresses with nothing left to remember; at most once a second.
    void Prune(Clock::time_point now);
    void Clear();

private:
    struct State {
        int connections = 0;
        std::deque<Clock::time_point> refusals;  // within the address window
        Clock::time_point blockedUntil{};
        int strikes = 0;  // blocks so far; each doubles the next
        bool limitLogged = false;
        Clock::time_point lastSeen{};
    };

    const RelayConfig& cfg_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, State> addresses_;
    Clock::time_point nextPrune_{};
};

}  // namespace karvoth::relay
