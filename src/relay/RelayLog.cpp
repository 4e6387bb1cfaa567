/*
 * Writes each log line that passes the level check to one place: the configured sink, which then
 * replaces stderr and gets the bare text, or else stderr.
 */
#include "relay/RelayLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace karvoth::relay {

void RelayLog::operator()(LogLevel level, const std::string& line) const {
    if (!enabled(level)) return;
    if (cfg_.logSink) {
        cfg_.logSink(level, line);
        return;
    }
    const auto wall = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(wall);
    // The remainder drops the whole seconds, which strftime prints already: a count of 1234567 ms
    // leaves 567.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(wall.time_since_epoch()).count() %
        1000;
    std::tm tm{};
    gmtime_r(&t, &tm);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &tm);
    // One fprintf per line: lines of different loops do not interleave.
    std::fprintf(stderr, "%s.%03dZ karvoth-relay %s: %s\n", stamp, static_cast<int>(ms),
                 LogLevelName(level), line.c_str());
}

}  // namespace karvoth::relay
