/*
 * Sends each line to up to three places: stderr, an optional sink and an optional in-memory list.
 */
#include "engine/core/Log.h"

#include <cstdio>

namespace karvoth {

const char* ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Debug: return "debug";
        case LogLevel::Info: return "info";
        case LogLevel::Warning: return "warning";
        case LogLevel::Error: return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    if (level >= printLevel_) {
        // The view may lack a terminating null, so its length is passed along.
        std::fprintf(stderr, "[%s] %s: %.*s\n", owner_.c_str(), ToString(level),
                     static_cast<int>(text.size()), text.data());
    }
    // Independent of the print threshold: at Info, a Debug line is not printed but still arrives
    // here.
    if (capture_ || sink_) {
        LogEntry entry{level, std::string(text)};
        // Runs first, because the entry is moved from below.
        if (sink_) sink_(entry);
        if (capture_) captured_.push_back(std::move(entry));
    }
}

bool Log::Contains(std::string_view fragment) const {
    for (const auto& e : captured_)
        if (e.text.find(fragment) != std::string::npos) return true;
    return false;
}

}  // namespace karvoth
