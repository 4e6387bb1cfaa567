#pragma once

#include <functional>
#include <string>
#include <vector>

#include "relay/RelayConfig.h"

namespace karvoth::relay {

// Result of reading the command line and the environment.
struct RelayOptions {
    RelayConfig config;
    bool showHelp = false;
    std::string error;  // non-empty: bad usage, message for the operator
};

// Flags win over environment variables, which win over the defaults
// (0.0.0.0:2021 and the built-in game id). `getenv` is injectable for tests.
RelayOptions ParseRelayOptions(const std::vector<std::string>& args,
                               const std::function<const char*(const char*)>& getenv);

std::string RelayHelpText();

}  // namespace karvoth::relay
