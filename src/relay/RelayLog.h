#pragma once

#include <string>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

// The relay's log: lines at or below the configured level go to the
// config's sink, or to stderr with a UTC time stamp.
class RelayLog {
public:
    explicit RelayLog(const RelayConfig& cfg) : cfg_(cfg) {}
    void operator()(LogLevel level, const std::string& line) const;
    bool enabled(LogLevel level) const {
        return static_cast<int>(level) <= static_cast<int>(cfg_.logLevel);
    }

private:
    const RelayConfig& cfg_;
};

}  // namespace karvoth::relay
