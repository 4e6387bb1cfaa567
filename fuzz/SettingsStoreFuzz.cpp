// The stored settings file: whatever bytes settings.json holds, the store
// loads without a crash, sets an unreadable file aside, reads back what the
// file said, and what it saves loads again to the same values.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/store/SettingsStore.h"

using namespace karvoth;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Keys the game reads, plus one the fuzzer writes.
const char* const kKeys[] = {"GameId",       "OpenedLevel", "Nickname",      "MouseSensitivity",
                             "MasterVolume", "InvertLook",  "ServerListStr", ""};
constexpr const char* kWritten = "FuzzText";

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void Check(bool ok) {
    if (!ok) std::abort();
}

// Same kind and value in both stores, for one key.
void CheckSame(const SettingsStore& a, const SettingsStore& b, const std::string& key) {
    Check(a.HasKey(key) == b.HasKey(key));
    Check(a.GetInt(key, -7) == b.GetInt(key, -7));
    Check(a.GetString(key, "\x01") == b.GetString(key, "\x01"));
    const float fa = a.GetFloat(key, -7.5f), fb = b.GetFloat(key, -7.5f);
    Check(fa == fb || (fa != fa && fb != fb));
}

// What the store reports for a key of a readable file must be that value.
void CheckLoaded(const SettingsStore& s, const std::string& key, const json& v) {
    if (!s.HasKey(key)) return;  // dropped with a warning (unsupported or out of range)
    if (v.is_number_integer()) {
        Check(v.is_number_unsigned()
                  ? v.get<std::uint64_t>() == static_cast<std::uint64_t>(s.GetInt(key, -7))
                  : v.get<std::int64_t>() == s.GetInt(key, -7));
    } else if (v.is_number_float()) {
        Check(static_cast<float>(v.get<double>()) == s.GetFloat(key, -7.5f));
    } else if (v.is_string()) {
        Check(v.get<std::string>() == s.GetString(key, "\x01"));
    } else {
        std::abort();  // arrays, objects, booleans and null are not values of the store
    }
}

bool ValidUtf8(const std::string& s) {
    try {
        (void)json(s).dump();
        return true;
    } catch (const json::type_error&) {
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path folder = [] {
        fs::path f =
            fs::temp_directory_path() / ("karvoth-fuzz-settings-" + std::to_string(::getpid()));
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(
                fs::temp_directory_path() / ("karvoth-fuzz-settings-" + std::to_string(::getpid())),
                ec);
        });
        return f;
    }();
    const std::string input(reinterpret_cast<const char*>(data), size);
    fs::remove_all(folder);
    fs::create_directories(folder);
    {
        std::ofstream out(folder / "settings.json", std::ios::binary);
        out << input;
    }

    Log log("fuzz");
    log.SetPrintLevel(static_cast<LogLevel>(static_cast<int>(LogLevel::Error) + 1));
    SettingsStore store(folder, log);

    const json doc = json::parse(input, nullptr, false);
    const bool readable = !doc.is_discarded() && doc.is_object();
    if (readable) {
        // A readable file stays where it is and gives its values.
        Check(fs::exists(store.file()) && ReadFile(store.file()) == input);
        for (const auto& [key, v] : doc.items()) CheckLoaded(store, key, v);
    } else {
        // An unreadable one is set aside untouched and the defaults are used.
        Check(!fs::exists(store.file()));
        Check(ReadFile(folder / "settings.json.corrupt-1") == input);
        for (const char* key : kKeys) Check(!store.HasKey(key));
    }
    for (const char* key : kKeys) {
        (void)store.GetInt(key, 1);
        (void)store.GetString(key, "x");
        (void)store.GetFloat(key, 0.5f);
    }

    // A text a caller stores (a typed name, a server list) is saved with the rest.
    store.SetString(kWritten, input);
    Check(store.Save());
    Check(!store.dirty());
    SettingsStore again(folder, log);
    Check(fs::exists(again.file()));  // what Save wrote is readable
    if (readable)
        for (const auto& [key, v] : doc.items()) CheckSame(store, again, key);
    for (const char* key : kKeys) CheckSame(store, again, key);
    Check(again.HasKey(kWritten));
    if (ValidUtf8(input)) Check(again.GetString(kWritten) == input);
    return 0;
}
