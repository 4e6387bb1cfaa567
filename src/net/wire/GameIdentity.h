#pragma once

namespace karvoth {

// Game identifier the relay asks for (tag 10000) before it accepts a
// connection: 12 ASCII characters, the default of both the client's GameId
// setting and the relay's --game-id.
inline constexpr const char* kDefaultGameId = "KarvothCoop1";

}  // namespace karvoth
