#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace karvoth {

class Log;

// The key-value store for settings: int and string values by key, kept in
// memory and written to `settings.json` in the data folder on Save(). The
// file is written to a temporary name and renamed over the old one, so a
// crash never leaves half a file. A file that cannot be read is set aside as
// `settings.json.corrupt-N`, logged once, and the defaults are used.
class SettingsStore {
public:
    // An empty folder keeps the store in memory only.
    SettingsStore(std::filesystem::path folder, Log& log);

    int GetInt(std::string_view key, int defaultValue = 0) const;
    std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
    float GetFloat(std::string_view key, float defaultValue = 0.0f) const;
    void SetInt(std::string_view key, int value);
    void SetString(std::string_view key, std::string_view value);
    void SetFloat(std::string_view key, float value);
    bool HasKey(std::string_view key) const;
    void DeleteKey(std::string_view key);
    void DeleteAll();
    // Writes the file; false (and a log line) when it could not be written.
    bool Save();

    const std::filesystem::path& folder() const { return folder_; }
    std::filesystem::path file() const { return folder_ / "settings.json"; }
    bool dirty() const { return dirty_; }
    // Grows with every Set/Delete, so a reader polling each frame can skip
    // re-reading its keys while nothing has changed.
    uint64_t changes() const { return changes_; }

private:
    using Value = std::variant<int, std::string, float>;
    void Load();
    std::filesystem::path folder_;
    Log& log_;
    std::map<std::string, Value, std::less<>> values_;
    bool dirty_ = false;
    uint64_t changes_ = 0;
};

// The folder a player's data lives in: $KARVOTH_DATA_DIR, else
// $XDG_DATA_HOME/karvoth, else ~/.local/share/karvoth, else ./karvoth-data.
// The application passes std::getenv (tests pass their own table).
std::filesystem::path DefaultDataFolder(const std::function<const char*(const char*)>& getenv);

}  // namespace karvoth
