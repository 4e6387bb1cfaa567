/*
 * Keeps one record per address under a single mutex, to cap open connections and to block an
 * address after repeated refusals. Each admitted connection needs exactly one Release; a rejected
 * one needs none, since it was never counted. NoteRefusal sets the block that Blocked reports, and
 * Admit does not look at it, so callers ask separately.
 */
#include "relay/AddressLimits.h"

#include <algorithm>

namespace karvoth::relay {

AddressLimits::Admission AddressLimits::Admit(const std::string& address, bool loopback,
                                              Clock::time_point now) {
    std::lock_guard lock(mutex_);
    State& a = addresses_[address];
    a.lastSeen = now;
    if ((!loopback || cfg_.limitLoopback) && a.connections >= cfg_.maxConnectionsPerAddress) {
        // Logged once each time the limit is reached, not per attempt.
        const bool first = !a.limitLogged;
        a.limitLogged = true;
        return first ? Admission::OverLimitFirst : Admission::OverLimit;
    }
    ++a.connections;
    return Admission::Admitted;
}

void AddressLimits::Release(const std::string& address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    if (auto a = addresses_.find(address); a != addresses_.end()) {
        // Dropping below the limit re-arms the log, so reaching it again is reported once more.
        if (--a->second.connections < cfg_.maxConnectionsPerAddress) a->second.limitLogged = false;
        a->second.lastSeen = now;
    }
}

int AddressLimits::connections(const std::string& address) const {
    std::lock_guard lock(mutex_);
    auto a = addresses_.find(address);
    return a == addresses_.end() ? 0 : a->second.connections;
}

std::optional<std::chrono::milliseconds> AddressLimits::NoteRefusal(const std::string& address,
                                                                    Clock::time_point now) {
    std::lock_guard lock(mutex_);
    State& a = addresses_[address];
    a.lastSeen = now;
    a.refusals.push_back(now);
    while (now - a.refusals.front() >= cfg_.addressRefusalWindow) a.refusals.pop_front();
    // Refusals during a running block add no strike.
    if (now < a.blockedUntil || static_cast<int>(a.refusals.size()) < cfg_.addressRoomRefusals)
        return std::nullopt;
    auto block = cfg_.addressBlock;
    // With a 10 s base, a 60 s maximum and three strikes, the block grows 20, 40, 80 and is then
    // cut to 60. Stopping at the maximum also keeps the doubling from overflowing.
    for (int i = 0; i < a.strikes && block < cfg_.addressBlockMax; ++i) block *= 2;
    block = std::min(block, cfg_.addressBlockMax);
    a.blockedUntil = now + block;
    ++a.strikes;
    // The next block needs a full new count of refusals.
    a.refusals.clear();
    return block;
}

bool AddressLimits::Blocked(const std::string& address, Clock::time_point now) const {
    std::lock_guard lock(mutex_);
    auto a = addresses_.find(address);
    return a != addresses_.end() && now < a->second.blockedUntil;
}

void AddressLimits::Prune(Clock::time_point now) {
    std::lock_guard lock(mutex_);
    // The full scan runs at most once a second, however often this is called.
    if (now < nextPrune_) return;
    nextPrune_ = now + std::chrono::seconds(1);
    for (auto it = addresses_.begin(); it != addresses_.end();) {
        State& a = it->second;
        while (!a.refusals.empty() && now - a.refusals.front() >= cfg_.addressRefusalWindow) {
            a.refusals.pop_front();
        }
        // Strikes are forgotten after a quiet spell as long as the longest block.
        const bool quiet =
            a.connections == 0 && a.refusals.empty() && now >= a.blockedUntil &&
            now - a.lastSeen >= std::max(cfg_.addressBlockMax, cfg_.addressRefusalWindow);
        // A record without strikes holds nothing worth keeping and goes at once; one with strikes
        // waits for the quiet spell.
        const bool idle =
            a.connections == 0 && a.refusals.empty() && a.strikes == 0 && now >= a.blockedUntil;
        it = (quiet || idle) ? addresses_.erase(it) : std::next(it);
    }
}

void AddressLimits::Clear() {
    std::lock_guard lock(mutex_);
    addresses_.clear();
    nextPrune_ = {};
}

}  // namespace karvoth::relay
