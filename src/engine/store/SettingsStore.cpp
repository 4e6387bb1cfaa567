/*
 * Keeps settings as typed values in memory and moves them to and from a JSON file. The constructor
 * loads the file once; after that getters and setters work on values_ alone, and changes reach the
 * disk only through Save. Setters mark the store dirty and raise the change counter, a successful
 * Save clears the dirty mark but not the counter, and loading touches neither.
 */
#include "engine/store/SettingsStore.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>
#include <unistd.h>

#include "engine/core/Log.h"

namespace karvoth {

namespace fs = std::filesystem;
using nlohmann::json;

fs::path DefaultDataFolder(const std::function<const char*(const char*)>& getenv) {
    auto var = [&](const char* name) -> const char* {
        const char* v = getenv ? getenv(name) : nullptr;
        // An empty variable counts as unset; otherwise an empty XDG_DATA_HOME would give the
        // relative folder "karvoth".
        return v && *v ? v : nullptr;
    };
    // Used as it stands, with no "karvoth" added, unlike the next two.
    if (const char* dir = var("KARVOTH_DATA_DIR")) return dir;
    if (const char* xdg = var("XDG_DATA_HOME")) return fs::path(xdg) / "karvoth";
    if (const char* home = var("HOME")) return fs::path(home) / ".local" / "share" / "karvoth";
    return fs::current_path() / "karvoth-data";
}

// The log is held by reference and must outlive the store.
SettingsStore::SettingsStore(fs::path folder, Log& log) : folder_(std::move(folder)), log_(log) {
    if (!folder_.empty()) Load();
}

void SettingsStore::Load() {
    std::error_code ec;
    fs::path path = file();
    // A missing file is the normal first run: no log line, and the getters give their defaults.
    if (!fs::exists(path, ec)) return;

    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string problem;
    try {
        // Empty text is a parse error too, so an empty file is set aside like a damaged one.
        json doc = json::parse(text.str());
        if (!doc.is_object()) throw std::runtime_error("top level is not an object");
        for (auto& [key, v] : doc.items()) {
            if (v.is_number_integer()) {
                // A number beyond int is dropped rather than read back wrapped.
                constexpr std::int64_t lo = std::numeric_limits<int>::min();
                constexpr std::int64_t hi = std::numeric_limits<int>::max();
                // The library holds non-negative numbers as unsigned, and they must be compared
                // that way: 18446744073709551615 read as int64 would be -1 and pass. 3000000000 is
                // refused here as above the int range.
                const bool fits = v.is_number_unsigned()
                                      ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(hi)
                                      : v.get<std::int64_t>() >= lo && v.get<std::int64_t>() <= hi;
                if (fits)
                    values_[key] = v.get<int>();
                else
                    log_.Warning("settings: ignoring key '" + key + "': integer out of range");
            } else if (v.is_number_float()) {
                // Beyond float it would become infinity, which JSON cannot hold.
                const double d = v.get<double>();
                // The limit is about 3.4e38, so 1e39 is dropped with a warning while the other
                // keys are kept.
                if (std::abs(d) <= std::numeric_limits<float>::max())
                    values_[key] = static_cast<float>(d);
                else
                    log_.Warning("settings: ignoring key '" + key + "': number out of range");
            } else if (v.is_string()) {
                values_[key] = v.get<std::string>();
            } else {
                // Booleans, nulls, arrays and nested objects end here. Since Save writes only
                // values_, such a key is gone from the file after the next Save.
                log_.Warning("settings: ignoring key '" + key + "' of unsupported type");
            }
        }
        return;
    } catch (const std::exception& e) {
        problem = e.what();
    }

    // Drops keys read before the exception, so defaults apply to all settings and not to some.
    values_.clear();
    fs::path aside;
    // Takes the first free number, so earlier copies are not overwritten: with .corrupt-1 present
    // the next is .corrupt-2.
    for (int i = 1;; ++i) {
        aside = path;
        aside += ".corrupt-" + std::to_string(i);
        if (!fs::exists(aside, ec)) break;
    }
    fs::rename(path, aside, ec);
    log_.Error("settings: " + path.string() + " is unreadable (" + problem +
               "); using defaults, the file was kept as " + aside.filename().string());
}

// No conversion between types: a key that holds a float or a string gives the default here, as if
// it were missing. The other getters follow the same rule.
int SettingsStore::GetInt(std::string_view key, int defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (auto* v = std::get_if<int>(&it->second)) return *v;
    return defaultValue;
}

float SettingsStore::GetFloat(std::string_view key, float defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return defaultValue;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    return defaultValue;
}

std::string SettingsStore::GetString(std::string_view key, std::string_view defaultValue) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::string(defaultValue);
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    return std::string(defaultValue);
}

// Replaces the old value whatever its type, so a string key can become an int. Setting an equal
// value still counts as a change.
void SettingsStore::SetInt(std::string_view key, int value) {
    values_[std::string(key)] = value;
    dirty_ = true;
    ++changes_;
}
void SettingsStore::SetFloat(std::string_view key, float value) {
    values_[std::string(key)] = value;
    dirty_ = true;
    ++changes_;
}
void SettingsStore::SetString(std::string_view key, std::string_view value) {
    values_[std::string(key)] = std::string(value);
    dirty_ = true;
    ++changes_;
}
bool SettingsStore::HasKey(std::string_view key) const { return values_.count(key) > 0; }
// An absent key changes nothing, not even the counter; DeleteAll counts as a change even on an
// empty store.
void SettingsStore::DeleteKey(std::string_view key) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        values_.erase(it);
        dirty_ = true;
        ++changes_;
    }
}
void SettingsStore::DeleteAll() {
    values_.clear();
    dirty_ = true;
    ++changes_;
}

bool SettingsStore::Save() {
    // A store in memory only has nothing to write, so this counts as success.
    if (folder_.empty()) {
        dirty_ = false;
        return true;
    }
    // Made an object explicitly: a default json is null, and an empty store would then write a
    // file that Load rejects.
    json doc = json::object();
    // No structured binding here: clang 14 cannot capture one in the lambda.
    for (const auto& entry : values_) {
        const std::string& key = entry.first;
        // The stored type picks the JSON type. A float 2 is written as 2.0, so it loads as a float
        // again.
        std::visit([&](const auto& x) { doc[key] = x; }, entry.second);
    }
    std::error_code ec;
    // A failure here is not reported on its own; opening the temporary file then fails and is
    // logged below.
    fs::create_directories(folder_, ec);
    // A name of this writer's own: two games on one machine share the file,
    // and a shared temporary would be torn or renamed away under the other.
    fs::path tmp = file();
    // The object's address tells apart two stores in one process, where the process id is equal.
    // The name extends file(), so the rename stays within one folder.
    tmp += "." + std::to_string(::getpid()) + "." +
           std::to_string(reinterpret_cast<std::uintptr_t>(this)) + ".tmp";
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        std::string text;
        try {
            text = doc.dump(2);
        } catch (const json::type_error&) {
            // A text that is not UTF-8: keep everything else, with the bad bytes replaced.
            log_.Warning("settings: a value or key is not valid UTF-8; saving it with U+FFFD");
            text = doc.dump(2, ' ', false, json::error_handler_t::replace);
        }
        out << text << '\n';
        // Forces buffered data out so that a full disk shows in the check below; left to the
        // destructor, the error would go unnoticed and a short file would replace the good one.
        out.flush();
        if (!out) {
            log_.Error("settings: cannot write " + tmp.string());
            return false;
        }
    }
    fs::rename(tmp, file(), ec);
    if (ec) {
        log_.Error("settings: cannot replace " + file().string() + ": " + ec.message());
        // Reuses `ec`, so the rename error has to be logged first.
        fs::remove(tmp, ec);
        return false;
    }
    // Reached only after the rename, so a failed Save leaves the store dirty and can be tried
    // again.
    dirty_ = false;
    return true;
}

}  // namespace karvoth
