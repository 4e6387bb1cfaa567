/*
 * Exercises the UniScrs data helpers: values kept in the settings store, arrays encoded as text,
 * byte buffers, picks by fill level and .bytes files. Disk tests share a fixture that gives each
 * test its own folder and an engine working in it. They write through a helper, then look at the
 * raw stored text or file, and restart the engine where a value must come back from disk. The
 * plain tests compare return values directly. Several bad-input tests also search the captured
 * log, so wording such as "refused" is part of what is checked.
 */
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"
#include "util/UniScrs.h"

namespace karvoth::testing {
namespace U = karvoth::UniScrs;
namespace fs = std::filesystem;

namespace {

// An engine whose settings live in a fresh folder, so saves really hit the disk.
class DataHelpers : public ::testing::Test {
protected:
    // The process id and test name in the path keep tests that run in parallel out of each other's
    // folder. The engine may not have created it yet, so a test that puts its own files here calls
    // create_directories first.
    fs::path dir;
    std::unique_ptr<Engine> engine;

    void SetUp() override {
        dir = fs::temp_directory_path() /
              ("karvoth-util-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run with the same process id may have left, since old settings
        // would change the "Absent" cases.
        fs::remove_all(dir);
        Restart();
    }
    void TearDown() override {
        // The engine goes first so that it is no longer working in the folder when the folder is
        // deleted.
        engine.reset();
        fs::remove_all(dir);
    }
    // Simulates closing and reopening the game on the same folder. The old engine is reset
    // explicitly because a plain assignment would build the new one while the old one still
    // existed. Capture and print level belong to the engine's log, so they are set again each
    // time.
    void Restart() {
        engine.reset();
        engine = std::make_unique<Engine>(EngineConfig{.name = "data", .dataDir = dir.string()});
        engine->log().SetCapture(true);
        engine->log().SetPrintLevel(LogLevel::Error);  // the refusals below are expected
    }
    SettingsStore& store() { return engine->settings(); }
};

}  // namespace

TEST_F(DataHelpers, BoolsAreStoredAsOneOrZeroAndSaved) {
    U::PlayerPrefsBoolSet(*engine, "IsAdsOn", true);
    U::PlayerPrefsBoolSet(*engine, "Muted", false);
    EXPECT_EQ(store().GetInt("IsAdsOn"), 1);
    // The fallback 7 would come back if the key were missing, so 0 proves that false is really
    // stored.
    EXPECT_EQ(store().GetInt("Muted", 7), 0);
    Restart();  // every write saved at once
    // Each fallback is the opposite of the stored value, so a lost key would fail the check.
    EXPECT_TRUE(U::PlayerPrefsBoolGet(*engine, "IsAdsOn", false));
    EXPECT_FALSE(U::PlayerPrefsBoolGet(*engine, "Muted", true));
    EXPECT_TRUE(U::PlayerPrefsBoolGet(*engine, "Absent", true));
    EXPECT_FALSE(U::PlayerPrefsBoolGet(*engine, "Absent", false));
    store().SetInt("Two", 2);
    // The key exists, so the fallback true is not used, and the stored 2 reads as false.
    EXPECT_FALSE(U::PlayerPrefsBoolGet(*engine, "Two", true)) << "only 1 is true";
}

TEST_F(DataHelpers, IntArraysUseTheBarEncoding) {
    U::PlayerPrefsIntArraySet(*engine, "Progress", {3, 0, 12});
    EXPECT_EQ(store().GetString("Progress"), "3|0|12");
    Restart();
    // The last argument is a length for the default array only: three stored parts come back as
    // three even though 9 is asked for.
    EXPECT_EQ(U::PlayerPrefsIntArrayGet(*engine, "Progress", 9), (std::vector<int>{3, 0, 12}));
    EXPECT_EQ(U::PlayerPrefsIntArrayGet(*engine, "Absent", 4), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(store().HasKey("Absent")) << "reading stores nothing";
    U::PlayerPrefsIntArraySet(*engine, "Empty", {});
    EXPECT_EQ(store().GetString("Empty", "x"), "");
    // An empty array does not survive a round trip with a non-zero default length: it reads back
    // as two zeros here.
    EXPECT_EQ(U::PlayerPrefsIntArrayGet(*engine, "Empty", 2), (std::vector<int>{0, 0}));
    // The sign and the largest 32-bit int both survive the text form. The default length 0 in the
    // read below does not shorten the stored pair.
    U::PlayerPrefsIntArraySet(*engine, "Negative", {-5, 2147483647});
    EXPECT_EQ(U::PlayerPrefsIntArrayGet(*engine, "Negative", 0),
              (std::vector<int>{-5, 2147483647}));
}

TEST_F(DataHelpers, CorruptStoredArraysAreLoggedNotFatal) {
    // One bad part rejects the whole text: "1|x|3" yields the default {0, 0}, not {1, 0, 3}. The
    // list covers a non-number, empty parts in the middle and at the end, a bar alone, a number
    // above the int limit 2147483647, and a space inside a part.
    const char* bad[] = {"1|x|3", "1||3", "|", "99999999999", "1 |2", "1|2|"};
    for (const char* value : bad) {
        store().SetString("Bad", value);
        // Without this, a message about an earlier value would satisfy the check for the key name
        // below.
        engine->log().ClearCaptured();
        EXPECT_EQ(U::PlayerPrefsIntArrayGet(*engine, "Bad", 2), (std::vector<int>{0, 0})) << value;
        EXPECT_TRUE(engine->log().Contains("Bad")) << value;
        EXPECT_EQ(store().GetString("Bad"), value) << "left as it was";
    }
}

TEST_F(DataHelpers, IntArrayInitOnlyGrows) {
    U::PlayerPrefsIntArraySet(*engine, "A", {7, 8});
    // Two stored values are fewer than the five wanted, so the array is rewritten as zeros rather
    // than padded to 7|8|0|0|0.
    U::PlayerPrefsIntArrayInit(*engine, "A", 5);
    EXPECT_EQ(store().GetString("A"), "0|0|0|0|0") << "too short: replaced, old values lost";
    U::PlayerPrefsIntArraySet(*engine, "B", {1, 2, 3, 4, 5, 6});
    // Six values already cover five, so the longer array is neither cut nor cleared.
    U::PlayerPrefsIntArrayInit(*engine, "B", 5);
    EXPECT_EQ(store().GetString("B"), "1|2|3|4|5|6");
    U::PlayerPrefsIntArrayInit(*engine, "C", 3);
    EXPECT_EQ(store().GetString("C"), "0|0|0");
    store().SetString("D", "garbage");
    U::PlayerPrefsIntArrayInit(*engine, "D", 2);
    EXPECT_EQ(store().GetString("D"), "0|0");
    // The two-size form stores rows times columns values, here 2 x 3 = 6 zeros, joined by the
    // given separator instead of the bar.
    U::PlayerPrefsIntArrayInit(*engine, "Grid", 2, 3, ',');
    EXPECT_EQ(store().GetString("Grid"), "0,0,0,0,0,0");
    Restart();
    EXPECT_EQ(store().GetString("Grid"), "0,0,0,0,0,0");
}

// A stored grid is accepted by its text length as well as its content. For 2 x 3 that is six
// characters plus five bars, 11 in all. "1|2|3|4|5|16" has 12 and is dropped, so a grid holding a
// value of 10 or more, or a negative one, does not read back.
TEST_F(DataHelpers, GridsKeepOnlyOneCharacterValues) {
    U::IntArray2D g(2, 3);
    // Fills row by row with 1 to 6, so element (1, 0) is 1 * 3 + 0 + 1 = 4 and a swap of rows and
    // columns would show.
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) g(i, j) = i * 3 + j + 1;
    U::PlayerPrefsIntArray2Set(*engine, "Grid", g);
    EXPECT_EQ(store().GetString("Grid"), "1|2|3|4|5|6");
    U::IntArray2D back = U::PlayerPrefsIntArray2Get(*engine, "Grid", 2, 3);
    EXPECT_EQ(back, g);
    EXPECT_EQ(back(1, 0), 4);

    struct Case {
        const char* stored;
        const char* why;
    };
    const Case resets[] = {
        {"1|2|3|4|5|16", "a two-digit value"},
        {"1|2|3", "too short"},
        {"a|b|c|d|e|f", "right length, not numbers"},
        {"12345678901", "right length, one part"},
        {"", "absent"},
    };
    // Unlike PlayerPrefsIntArrayGet, which leaves bad text alone, the grid read also writes zeros
    // back over it. A caller that reads with the wrong size therefore loses the stored grid.
    for (const auto& c : resets) {
        store().SetString("Grid", c.stored);
        EXPECT_EQ(U::PlayerPrefsIntArray2Get(*engine, "Grid", 2, 3), U::IntArray2D(2, 3)) << c.why;
        EXPECT_EQ(store().GetString("Grid"), "0|0|0|0|0|0") << c.why;
    }
}

TEST(UniScrsData, TextEncodings) {
    EXPECT_EQ(U::IntArrayToStr({3, 0, 12}, "|"), "3|0|12");
    EXPECT_EQ(U::IntArrayToStr({}, "|"), "");
    EXPECT_EQ(U::IntArrayToStr({-1, 2}, ", "), "-1, 2");
    EXPECT_EQ(U::UshortArrayToStr({65535, 0}, ";"), "65535;0");
    EXPECT_EQ(U::ByteArrayToStr({0, 255, 7}, "-"), "0-255-7");
    EXPECT_EQ(U::StringArrayToStr({"a", "", "c"}, "/"), "a//c");
    // Three rows of two, filled row by row: (0, 1) is part 1, value 2, and (2, 0) is part 2 * 2 +
    // 0 = 4, value 5.
    U::IntArray2D g = U::IntStrToArray2("1,2,3,4,5,6", 3, 2, ',');
    EXPECT_EQ(g(0, 1), 2);
    EXPECT_EQ(g(2, 0), 5);
    EXPECT_EQ(U::IntArray2ToStr(g, ','), "1,2,3,4,5,6");
    EXPECT_EQ(U::IntStrToArray2("1,2,3,4,5,6,7", 3, 2, ',')(2, 1), 6) << "extra parts are ignored";
    // Too few parts or a non-number throws here, where the settings readers fall back to zeros.
    EXPECT_THROW(U::IntStrToArray2("1,2", 3, 2, ','), std::invalid_argument);
    EXPECT_THROW(U::IntStrToArray2("1,x,3,4,5,6", 3, 2, ','), std::invalid_argument);
    EXPECT_EQ(U::IntArrayInit(3), (std::vector<int>{0, 0, 0}));
    EXPECT_TRUE(U::IntArrayInit(-1).empty());

    Engine engine{EngineConfig{.name = "r", .inMemorySettings = true}};
    EXPECT_EQ(U::RandomString(engine, {}), "");
    // Index 0 is returned for an empty list too, so a caller must check the list before using the
    // index.
    EXPECT_EQ(U::RandomStringIndex(engine, {}), 0);
    std::vector<std::string> names{"a", "b", "c"};
    // These draws check only the range 0 to 2, not that each name comes up.
    for (int i = 0; i < 50; ++i) {
        int k = U::RandomStringIndex(engine, names);
        ASSERT_GE(k, 0);
        ASSERT_LT(k, 3);
    }
}

TEST(UniScrsData, IntegerAndByteArrays) {
    std::vector<int> a{1, 2, 3};
    // The first array is changed in place. The subtraction that follows must undo the sum exactly.
    U::SummIntArrays(a, {10, 20, 30});
    EXPECT_EQ(a, (std::vector<int>{11, 22, 33}));
    U::MinusIntArrays(a, {1, 2, 3});
    EXPECT_EQ(a, (std::vector<int>{10, 20, 30}));
    U::SummIntArrays(a, {1, 2});
    EXPECT_EQ(a, (std::vector<int>{10, 20, 30})) << "different lengths: nothing";
    std::vector<int> empty;
    U::SummIntArrays(empty, {});
    EXPECT_TRUE(empty.empty());

    U::ByteArray bytes;
    // The low byte goes first: 0x1234 is appended as 0x34, 0x12.
    U::ArrayAddUShort(bytes, 0x1234);
    EXPECT_EQ(bytes, (U::ByteArray{0x34, 0x12}));
    U::ArrayAddByte(bytes, 9);
    U::ArrayAddArray(bytes, {1, 2});
    EXPECT_EQ(U::ArraysSum({1}, {2, 3}), (U::ByteArray{1, 2, 3}));
    // Reads take bytes off the front, in the order they were added. The buffer holds 34 12 09 01
    // 02 in hex: the first read removes two bytes, the next removes the 9, and {1, 2} remains.
    EXPECT_EQ(U::ArrayReadUShort(bytes), 0x1234);
    EXPECT_EQ(U::ArrayReadByte(bytes), 9);
    EXPECT_EQ(bytes, (U::ByteArray{1, 2}));
    U::ByteArray one{5};
    // The size is checked before anything is removed, so a buffer with one byte stays intact.
    EXPECT_THROW(U::ArrayReadUShort(one), std::out_of_range);
    EXPECT_EQ(one, (U::ByteArray{5})) << "a failed read changes nothing";
    U::ByteArray none;
    EXPECT_THROW(U::ArrayReadByte(none), std::out_of_range);

    // Only the low byte is compared: 0x0107 ends in 07, while 0x0701 has the 7 in its high byte.
    EXPECT_TRUE(U::isNumberContainsByte(0x0107, 7));
    EXPECT_FALSE(U::isNumberContainsByte(0x0701, 7));
    // Adds one when the low byte equals the given byte, and otherwise returns the number
    // unchanged, as with 0x0106 below.
    EXPECT_EQ(U::UShortIncreaseConflict(0x0107, 7), 0x0108);
    EXPECT_EQ(U::UShortIncreaseConflict(0xFFFF, 0xFF), 0) << "wraps at 65536";
    EXPECT_EQ(U::UShortIncreaseConflict(0x0106, 7), 0x0106);

    // The first element becomes the highest bit used, so three elements read as binary 100, which
    // is 4. With eight elements the first is bit 7 and the last bit 0, giving 0x81.
    EXPECT_EQ(U::ConvertBoolArrayToByte({true, false, false}), 4);
    EXPECT_EQ(U::ConvertBoolArrayToByte({true, false, false, false, false, false, false, true}),
              0x81);
    EXPECT_EQ(U::ConvertBoolArrayToByte({}), 0);
    EXPECT_THROW(U::ConvertBoolArrayToByte(std::vector<bool>(9, true)), std::invalid_argument);
    // Returns eight elements, highest bit first, so bit 2 of the value 4 lands at index 5. A
    // shorter array does not come back at its old length.
    EXPECT_EQ(U::ConvertByteToBoolArray(4),
              (std::vector<bool>{false, false, false, false, false, true, false, false}));
    // The bit order is the reverse of ConvertBoolArrayToByte: elements 0 and 2 give 1 + 4 = 5.
    // Elements past the eighth are ignored instead of throwing.
    EXPECT_EQ(U::ConvertToByte({true, false, true}), 5) << "element 0 is the lowest bit";
    EXPECT_EQ(U::ConvertToByte(std::vector<bool>(12, true)), 0xFF);
}

// Index 0 stands for full and the last index for empty. Five items over 100 make bands of 20: 19
// is in the lowest band, index 4, 50 in the middle one, index 2, and 99 in the top one, index 0.
// Values outside the range are held to the ends, a maximum of 0 still gives a valid index, and no
// items give -1.
TEST(UniScrsData, PickingByFillLevel) {
    struct Case {
        size_t count;
        float value, max;
        int index;
    };
    const Case cases[] = {
        {5, 50, 100, 2}, {5, 100, 100, 0}, {5, 0, 100, 4},   {5, 99, 100, 0},
        {5, 19, 100, 4}, {5, 150, 100, 0}, {5, -10, 100, 4}, {1, 30, 100, 0},
        {5, 10, 0, 0},   {5, 0, 0, 4},     {0, 50, 100, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U::GetObjectIndexByValue(c.count, c.value, c.max), c.index)
            << c.count << " " << c.value << "/" << c.max;
    std::vector<std::string> pics{"full", "half", "empty"};
    EXPECT_EQ(U::GetSpriteByValue(pics, 100, 100), "full");
    EXPECT_EQ(U::GetSpriteByValue(pics, 0, 100), "empty");
    EXPECT_EQ(U::GetSpriteByValue(std::vector<std::string>{}, 0, 100), "");
}

TEST_F(DataHelpers, SaveBinaryWritesUnderTheDataFolder) {
    U::ByteArray data{0, 1, 2, 255};
    ASSERT_TRUE(U::SaveBinary(*engine, data, "level_1"));
    fs::path file = dir / "Resources" / "level_1.bytes";
    ASSERT_TRUE(fs::exists(file));
    std::ifstream in(file, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    U::ByteArray back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, data);
    for (const auto& f : fs::directory_iterator(dir / "Resources"))
        EXPECT_NE(f.path().extension(), ".tmp") << f.path() << " is left over";
    ASSERT_TRUE(U::SaveBinary(*engine, {7}, "level_1"));
    EXPECT_EQ(fs::file_size(file), 1u) << "overwritten, not appended";
}

// A second game on the machine saving the same file at the same time: both
// saves succeed and the file is one of them whole.
TEST_F(DataHelpers, TwoGamesSavingTheSameBytesBothSucceed) {
    Engine other(EngineConfig{.name = "data2", .dataDir = dir.string()});
    engine->log().SetPrintLevel(karvoth::LogLevel::Error);
    other.log().SetPrintLevel(karvoth::LogLevel::Error);
    // Each array repeats one byte value, so a file mixing both writers would equal neither.
    const U::ByteArray mine(4096, 1), theirs(4096, 2);
    // Each thread counts its failures in its own variable, and both are read only after join, so
    // no lock is needed.
    int failed = 0, otherFailed = 0;
    std::thread t([&] {
        for (int i = 0; i < 300; ++i) otherFailed += !U::SaveBinary(other, theirs, "level_1");
    });
    for (int i = 0; i < 300; ++i) failed += !U::SaveBinary(*engine, mine, "level_1");
    t.join();
    EXPECT_EQ(failed, 0);
    EXPECT_EQ(otherFailed, 0);
    std::ifstream in(dir / "Resources" / "level_1.bytes", std::ios::binary);
    U::ByteArray back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(back == mine || back == theirs) << "a whole file of one game";
    for (const auto& f : fs::directory_iterator(dir / "Resources"))
        EXPECT_NE(f.path().extension(), ".tmp") << f.path() << " is left over";
}

TEST_F(DataHelpers, ByteFileNamesMayNotLeaveTheFolder) {
    const char* refused[] = {"",         ".",         "..",          "../escape",
                             "sub/file", "sub\\file", "/etc/passwd", "C:evil"};
    for (const char* name : refused) {
        engine->log().ClearCaptured();
        EXPECT_FALSE(U::SaveBinary(*engine, {1}, name)) << name;
        EXPECT_TRUE(engine->log().Contains("refused")) << name;
        // Starts non-empty so that the check below proves a refused load clears the caller's
        // buffer.
        U::ByteArray out{9};
        EXPECT_FALSE(U::LoadBinary(*engine, out, name)) << name;
        EXPECT_TRUE(out.empty());
    }
    // Nothing was written: "../escape" would land beside Resources, in dir.
    EXPECT_FALSE(fs::exists(dir / "escape.bytes"));
    // Iterating a folder that does not exist would throw, and refused saves need not have created
    // it.
    if (fs::exists(dir)) {
        for (const auto& e : fs::recursive_directory_iterator(dir)) {
            EXPECT_NE(e.path().extension(), ".bytes") << e.path();
        }
    }
    // The name "x" is valid here: the save fails because this engine keeps its settings in memory
    // and was given no data folder.
    Engine memory{EngineConfig{.name = "m", .inMemorySettings = true}};
    memory.log().SetCapture(true);
    EXPECT_FALSE(U::SaveBinary(memory, {1}, "x"));
    EXPECT_TRUE(memory.log().Contains("in memory"));
}

TEST_F(DataHelpers, LoadBinaryReadsPackedTextAssets) {
    fs::path res = dir / "packed";
    fs::create_directories(res);
    // The length is passed explicitly because the data starts with a zero byte, which would end it
    // as a C string. The temporary stream closes at the end of the statement, so the bytes are on
    // disk before the load.
    std::ofstream(res / "map.bytes", std::ios::binary).write("\x00\x01\xff", 3);
    std::ofstream(res / "notes.txt") << "hello";
    std::ofstream(res / "picture.png") << "png";
    // A folder whose name matches the searched file name must count as not found.
    fs::create_directories(res / "folder.bytes");
    Engine packed{EngineConfig{.name = "packed", .inMemorySettings = true,
                               .resourcesDir = res.string()}};
    packed.log().SetCapture(true);
    packed.log().SetPrintLevel(LogLevel::Error);
    EXPECT_EQ(U::ResourcesFolder(packed), res);

    U::ByteArray out;
    // Names are given without an extension: "map" is found as .bytes and "notes" as .txt.
    EXPECT_TRUE(U::LoadBinary(packed, out, "map"));
    EXPECT_EQ(out, (U::ByteArray{0, 1, 255}));
    EXPECT_TRUE(U::LoadBinary(packed, out, "notes"));
    EXPECT_EQ(std::string(out.begin(), out.end()), "hello");
    EXPECT_FALSE(U::LoadBinary(packed, out, "picture")) << "not a text asset";
    EXPECT_TRUE(out.empty());
    EXPECT_FALSE(U::LoadBinary(packed, out, "folder"));
    EXPECT_FALSE(U::LoadBinary(packed, out, "missing"));
}

TEST_F(DataHelpers, LoadBinaryWithoutAResourcesFolderReadsNothingFromTheWorkingFolder) {
    // A file of that name where the program runs must not be picked up.
    const fs::path cwd = fs::current_path();
    fs::create_directories(dir);
    // The working folder belongs to the whole process. It is put back before the checks and before
    // TearDown deletes this folder, which is why the result is kept in a variable first.
    fs::current_path(dir);
    std::ofstream(dir / "stray.bytes", std::ios::binary) << "x";
    U::ByteArray out{1};
    const bool loaded = U::LoadBinary(*engine, out, "stray");
    fs::current_path(cwd);
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(out.empty());
    EXPECT_TRUE(engine->log().Contains("no resources folder"));
}

}  // namespace karvoth::testing
