#pragma once
#include <string>
#include <string_view>

namespace karvoth {

// "HOST:PORT" or "HOST" (keeping `port`): a relay address as a player types
// it. False (nothing changed) for an empty host, a port outside 1..65535 or
// text that is not one of these forms.
bool ParseRelayAddress(std::string_view text, std::string& host, int& port);

}  // namespace karvoth
