#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace karvoth {

enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3 };

const char* ToString(LogLevel level);

struct LogEntry {
    LogLevel level;
    std::string text;
};

// One engine's log. Lines at or above the print threshold go to stderr with
// the engine's name; every line can also be kept for tests to read.
class Log {
public:
    explicit Log(std::string owner = "karvoth") : owner_(std::move(owner)) {}

    void Write(LogLevel level, std::string_view text);
    void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }

    void SetPrintLevel(LogLevel level) { printLevel_ = level; }
    void SetCapture(bool on) { capture_ = on; }
    const std::vector<LogEntry>& Captured() const { return captured_; }
    void ClearCaptured() { captured_.clear(); }
    // True when a captured line contains `fragment`.
    bool Contains(std::string_view fragment) const;

    // Extra destination (e.g. an on-screen console); called for every line.
    void SetSink(std::function<void(const LogEntry&)> sink) { sink_ = std::move(sink); }

private:
    std::string owner_;
    LogLevel printLevel_ = LogLevel::Info;
    bool capture_ = false;
    std::vector<LogEntry> captured_;
    std::function<void(const LogEntry&)> sink_;
};

}  // namespace karvoth
