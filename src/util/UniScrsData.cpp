/*
 * Converts arrays, grids and bit lists to text or bytes and back, and keeps them in the engine's
 * settings or in files. The PlayerPrefs setters encode a value, store it as a string or integer
 * and save at once; their getters decode it and fall back to defaults or zeros when nothing usable
 * is stored. The byte array functions form a queue: the Add functions append at the end and the
 * Read functions take from the front. LoadBinary reads from the configured resources folder, while
 * SaveBinary writes below the settings folder.
 */
#include "util/UniScrsData.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace karvoth::UniScrs {

namespace fs = std::filesystem;

namespace {

constexpr char kBar = '|';

// Empty pieces are kept: "1||2" gives three parts and an empty text gives one empty part. The
// parts are views into s, so its text has to outlive them.
std::vector<std::string_view> Split(std::string_view s, char sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t at = s.find(sep, start);
        parts.push_back(
            s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
        if (at == std::string_view::npos) break;
        start = at + 1;
    }
    return parts;
}

std::optional<int> ParseInt(std::string_view part) {
    int v = 0;
    const char* b = part.data();
    const char* e = part.data() + part.size();
    if (b != e && *b == '+') ++b;  // a leading plus reads as a number too
    auto [end, ec] = std::from_chars(b, e, v);
    // The whole part has to be a number that fits an int: "12a", " 5" and "" are refused, as is
    // 3000000000.
    if (b == e || ec != std::errc() || end != e) return std::nullopt;
    return v;
}

// The bar-joined integers of a stored value; nullopt when a part is not one.
std::optional<std::vector<int>> DecodeIntArray(std::string_view s) {
    std::vector<int> out;
    // Split would turn an empty text into one empty part, which is no integer, so it is taken as
    // an empty list here.
    if (s.empty()) return out;
    for (std::string_view part : Split(s, kBar)) {
        auto v = ParseInt(part);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

template <class T>
std::string Join(const std::vector<T>& values, std::string_view comma) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += comma;
        out += std::to_string(values[i]);
    }
    return out;
}

void Save(Engine& engine) {
    engine.settings().Save();
}

std::string Zeros(int count, char comma) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        if (i) out += comma;
        out += '0';
    }
    return out;
}

}  // namespace

// ------------------------------------------------------------ stored settings

void PlayerPrefsBoolSet(Engine& engine, std::string_view name, bool _bool) {
    engine.settings().SetInt(name, _bool ? 1 : 0);
    Save(engine);
}

bool PlayerPrefsBoolGet(Engine& engine, std::string_view name, bool DefaultValue) {
    // Just 1 reads as true; another stored integer, such as 2, reads as false whatever the
    // default.
    return engine.settings().GetInt(name, DefaultValue ? 1 : 0) == 1;
}

void PlayerPrefsIntArraySet(Engine& engine, std::string_view name, const std::vector<int>& array) {
    engine.settings().SetString(name, IntArrayToStr(array, std::string_view(&kBar, 1)));
    Save(engine);
}

std::vector<int> PlayerPrefsIntArrayGet(Engine& engine, std::string_view name, int EmptyArraySize) {
    std::string s = engine.settings().GetString(name, "");
    // EmptyArraySize applies when nothing usable is stored; a stored list keeps its own length,
    // even a shorter one.
    if (s.empty()) return IntArrayInit(EmptyArraySize);
    auto values = DecodeIntArray(s);
    if (!values) {
        engine.log().Warning("stored setting '" + std::string(name) +
                             "' is not a list of integers; using " +
                             std::to_string(EmptyArraySize) + " zeros");
        return IntArrayInit(EmptyArraySize);
    }
    return *values;
}

void PlayerPrefsIntArrayInit(Engine& engine, std::string_view name, int SizeArray) {
    std::string s = engine.settings().GetString(name, "");
    auto values = DecodeIntArray(s);
    if (!values)
        engine.log().Warning("stored setting '" + std::string(name) +
                             "' is not a list of integers; resetting it");
    // A list that is long enough stays untouched. A shorter one is replaced, not extended: "5|6"
    // with SizeArray 3 becomes "0|0|0".
    if (values && static_cast<int>(values->size()) >= SizeArray) return;
    engine.settings().SetString(name, Zeros(SizeArray, kBar));
    Save(engine);
}

void PlayerPrefsIntArrayInit(Engine& engine, std::string_view name, int arr_x, int arr_y,
                             char comma) {
    // Unlike the overload above, this one overwrites whatever is stored.
    engine.settings().SetString(name, Zeros(std::max(0, arr_x) * std::max(0, arr_y), comma));
    Save(engine);
}

void PlayerPrefsIntArray2Set(Engine& engine, std::string_view name, const IntArray2D& array) {
    engine.settings().SetString(name, IntArray2ToStr(array, kBar));
    Save(engine);
}

IntArray2D PlayerPrefsIntArray2Get(Engine& engine, std::string_view name, int arr_x, int arr_y) {
    std::string s = engine.settings().GetString(name, "");
    // A 2 by 3 grid has 6 cells, so its text is 6 digits and 5 bars, 11 characters. Cell values
    // therefore have to stay within 0 to 9 to be read back. With no cells the expected length is
    // -1, which no text has.
    long cells = static_cast<long>(std::max(0, arr_x)) * std::max(0, arr_y);
    // One character per value with a bar between: anything else resets the grid.
    bool fits = static_cast<long>(s.size()) == 2 * cells - 1;
    if (fits) {
        try {
            return IntStrToArray2(s, arr_x, arr_y, kBar);
        } catch (const std::invalid_argument&) {
            engine.log().Warning("stored grid '" + std::string(name) +
                                 "' does not decode; resetting it");
        }
    }
    PlayerPrefsIntArrayInit(engine, name, arr_x, arr_y, kBar);
    return IntStrToArray2(engine.settings().GetString(name, ""), arr_x, arr_y, kBar);
}

// ------------------------------------------------------------ text encodings

std::string IntArrayToStr(const std::vector<int>& array, std::string_view comma) {
    return Join(array, comma);
}

std::string UshortArrayToStr(const std::vector<uint16_t>& array, std::string_view comma) {
    return Join(array, comma);
}

std::string ByteArrayToStr(const ByteArray& array, std::string_view comma) {
    return Join(std::vector<int>(array.begin(), array.end()), comma);
}

std::string StringArrayToStr(const std::vector<std::string>& array, std::string_view comma) {
    std::string out;
    for (size_t i = 0; i < array.size(); ++i) {
        if (i) out += comma;
        out += array[i];
    }
    return out;
}

std::string IntArray2ToStr(const IntArray2D& array, char comma) {
    return Join(array.values(), std::string_view(&comma, 1));
}

// Cells are read row by row: in a 2 by 3 grid, cell (1, 0) is part 1 * 3 + 0 = 3. Too few parts or
// a part that is no integer throws; extra parts are ignored.
IntArray2D IntStrToArray2(std::string_view Str, int arr_x, int arr_y, char comma) {
    IntArray2D out(arr_x, arr_y);
    int x = out.GetLength(0), y = out.GetLength(1);
    if (x * y == 0) return out;
    std::vector<std::string_view> parts = Split(Str, comma);
    if (parts.size() < static_cast<size_t>(x) * static_cast<size_t>(y))
        throw std::invalid_argument("IntStrToArray2: " + std::to_string(parts.size()) +
                                    " values for a " + std::to_string(x) + "x" + std::to_string(y) +
                                    " grid");
    for (int i = 0; i < x; ++i)
        for (int j = 0; j < y; ++j) {
            std::string_view part = parts[static_cast<size_t>(i * y + j)];
            auto v = ParseInt(part);
            if (!v)
                throw std::invalid_argument("IntStrToArray2: '" + std::string(part) +
                                            "' is not an integer");
            out(i, j) = *v;
        }
    return out;
}

std::vector<int> IntArrayInit(int SizeArray) {
    return std::vector<int>(static_cast<size_t>(std::max(0, SizeArray)), 0);
}

std::string RandomString(Engine& engine, const std::vector<std::string>& strs) {
    if (strs.empty()) return "";
    return strs[static_cast<size_t>(RandomStringIndex(engine, strs))];
}

// An empty list gives 0, which is no valid index into it, so callers have to test for empty first,
// as RandomString does.
int RandomStringIndex(Engine& engine, const std::vector<std::string>& strs) {
    if (strs.empty()) return 0;
    return engine.random().Range(0, static_cast<int>(strs.size()));
}

// ------------------------------------------------------------ integer and byte arrays

void SummIntArrays(std::vector<int>& a, const std::vector<int>& b) {
    if (a.empty() || a.size() != b.size()) return;
    for (size_t i = 0; i < a.size(); ++i) a[i] += b[i];
}

void MinusIntArrays(std::vector<int>& a, const std::vector<int>& b) {
    if (a.empty() || a.size() != b.size()) return;
    for (size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
}

ByteArray ArraysSum(const ByteArray& arr1, const ByteArray& arr2) {
    ByteArray out;
    out.reserve(arr1.size() + arr2.size());
    out.insert(out.end(), arr1.begin(), arr1.end());
    out.insert(out.end(), arr2.begin(), arr2.end());
    return out;
}

void ArrayAddByte(ByteArray& arr1, uint8_t b) {
    arr1.push_back(b);
}

// Low byte first: 0x1234 is appended as 0x34, 0x12, the order ArrayReadUShort expects.
void ArrayAddUShort(ByteArray& arr1, uint16_t v) {
    arr1.push_back(static_cast<uint8_t>(v & 0xFF));
    arr1.push_back(static_cast<uint8_t>(v >> 8));
}

void ArrayAddArray(ByteArray& arr1, const ByteArray& arr2) {
    arr1.insert(arr1.end(), arr2.begin(), arr2.end());
}

// Reading consumes the front, so values have to be read in the order they were added and with the
// same widths.
uint8_t ArrayReadByte(ByteArray& arr1) {
    if (arr1.empty()) throw std::out_of_range("ArrayReadByte: empty array");
    uint8_t b = arr1.front();
    arr1.erase(arr1.begin());
    return b;
}

uint16_t ArrayReadUShort(ByteArray& arr1) {
    if (arr1.size() < 2) throw std::out_of_range("ArrayReadUShort: fewer than 2 bytes");
    auto v = static_cast<uint16_t>(arr1[0] | (arr1[1] << 8));
    arr1.erase(arr1.begin(), arr1.begin() + 2);
    return v;
}

// Compares the low byte alone: 0x0534 matches 0x34, 0x3405 does not.
bool isNumberContainsByte(uint16_t Number, uint8_t ByteContains) {
    return (Number & 0xFF) == ByteContains;
}

// Adding one always changes the low byte, so the result no longer matches: 0x0534 becomes 0x0535,
// and 0xFFFF wraps to 0.
uint16_t UShortIncreaseConflict(uint16_t Number, uint8_t ByteContains) {
    return isNumberContainsByte(Number, ByteContains) ? static_cast<uint16_t>(Number + 1) : Number;
}

uint8_t ConvertBoolArrayToByte(const std::vector<bool>& source) {
    if (source.size() > 8)
        throw std::invalid_argument("ConvertBoolArrayToByte: more than 8 values");
    uint8_t out = 0;
    const size_t n = source.size();
    // The first value lands in the highest bit in use: {true, false, false} gives binary 100, 4.
    // Fewer than 8 values leave the upper bits 0, so ConvertByteToBoolArray returns them at the
    // end of its eight.
    for (size_t i = 0; i < n; ++i)
        if (source[i]) out = static_cast<uint8_t>(out | (1u << (n - 1 - i)));
    return out;
}

std::vector<bool> ConvertByteToBoolArray(uint8_t b) {
    std::vector<bool> out(8);
    for (size_t i = 0; i < 8; ++i) out[i] = (b >> (7 - i)) & 1;
    return out;
}

// The opposite bit order to ConvertBoolArrayToByte: {true, false, false} gives 1 here and 4 there.
// Values after the eighth are ignored.
uint8_t ConvertToByte(const std::vector<bool>& bits) {
    uint8_t out = 0;
    for (size_t i = 0; i < bits.size() && i < 8; ++i)
        if (bits[i]) out = static_cast<uint8_t>(out | (1u << i));
    return out;
}

// ------------------------------------------------------------ picking by fill level

int GetObjectIndexByValue(size_t count, float value, float maxvalue) {
    if (count == 0) return -1;
    const int n = static_cast<int>(count);
    // This is the fill level counted in pictures. Of 4 pictures at 30 of 100, q is 1.2 and the
    // index is 4 - 1 - 1 = 2; an empty level gives the last picture, 3, and a full one the first.
    float q = value / maxvalue / (1.0f / static_cast<float>(n));
    int idx;
    // Tested first, since NaN fails the comparison below and has no defined conversion to int.
    if (std::isnan(q))
        idx = n - 1;  // 0 of 0: nothing to show but the empty picture
    else if (q >= static_cast<float>(n))
        idx = -1;  // full (or more): clamps to the first picture
    else
        idx = n - static_cast<int>(std::floor(std::max(q, -1.0f))) - 1;
    // A level below 0 gives n, one past the end, and a full one gives -1, so both ends need the
    // clamp.
    return std::clamp(idx, 0, n - 1);
}

// ------------------------------------------------------------ byte files

bool IsPlainFileName(std::string_view f) {
    // The name is joined to a folder later, so it must be a single path component; a separator
    // could lead out of that folder.
    if (f.empty() || f == "." || f == "..") return false;
    for (char c : f)
        if (c == '/' || c == '\\' || c == '\0' || c == ':') return false;
    return true;
}

fs::path ResourcesFolder(const Engine& engine) {
    return fs::path(engine.config().resourcesDir);
}

fs::path SavedBinaryFolder(Engine& engine) {
    const fs::path& base = engine.settings().folder();
    return base.empty() ? fs::path() : base / "Resources";
}

bool LoadBinary(Engine& engine, ByteArray& _bytes, std::string_view filename) {
    // Cleared first, so a failure below leaves the caller an empty array rather than old bytes.
    _bytes.clear();
    if (!IsPlainFileName(filename)) {
        engine.log().Warning("LoadBinary: refused resource name '" + std::string(filename) + "'");
        return false;
    }
    static constexpr const char* kTextAssetExtensions[] = {".bytes", ".txt", ".json",
                                                           ".xml",   ".csv", ".yaml"};
    const fs::path folder = ResourcesFolder(engine);
    if (folder.empty()) {
        // Not the working folder: a resource is never read from wherever the
        // program happened to start.
        engine.log().Warning("LoadBinary: no resources folder is set; '" + std::string(filename) +
                             "' not read");
        return false;
    }
    // The order of the extensions decides: with both a .bytes and a .txt file present, .bytes is
    // read. A file that exists but can't be opened ends the search.
    for (const char* ext : kTextAssetExtensions) {
        fs::path p = folder / (std::string(filename) + ext);
        std::error_code ec;
        if (!fs::is_regular_file(p, ec)) continue;
        std::ifstream in(p, std::ios::binary);
        if (!in) {
            engine.log().Warning("LoadBinary: cannot read " + p.string());
            return false;
        }
        _bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            engine.log().Warning("LoadBinary: read error in " + p.string());
            _bytes.clear();
            return false;
        }
        return true;
    }
    return false;
}

bool SaveBinary(Engine& engine, const ByteArray& _bytes, std::string_view filename) {
    if (!IsPlainFileName(filename)) {
        engine.log().Error("SaveBinary: refused file name '" + std::string(filename) + "'");
        return false;
    }
    fs::path folder = SavedBinaryFolder(engine);
    if (folder.empty()) {
        engine.log().Error("SaveBinary: settings are kept in memory; no data folder to write " +
                           std::string(filename));
        return false;
    }
    std::error_code ec;
    fs::create_directories(folder, ec);
    fs::path target = folder / (std::string(filename) + ".bytes");
    // This writer's own temporary: another game on the machine may save too.
    fs::path tmp = target;
    // The process id tells programs apart and the engine's address tells engines within one
    // process apart. Keeping the temporary beside the target lets the rename stay within one
    // folder.
    tmp += "." + std::to_string(::getpid()) + "." +
           std::to_string(reinterpret_cast<std::uintptr_t>(&engine)) + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(_bytes.data()),
                  static_cast<std::streamsize>(_bytes.size()));
        // Flushed before the test, because buffered bytes may fail only when they reach the file.
        // A failed open or write also stays in the stream state, so one test covers all three.
        out.flush();
        if (!out) {
            engine.log().Error("SaveBinary: cannot write " + tmp.string());
            fs::remove(tmp, ec);
            return false;
        }
    }
    // Renamed over the old file, so a crash never leaves half of it.
    fs::rename(tmp, target, ec);
    if (ec) {
        // Logged before the removal, which overwrites ec.
        engine.log().Error("SaveBinary: cannot replace " + target.string() + ": " + ec.message());
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

}  // namespace karvoth::UniScrs
