/*
 * Checks that settings survive a restart, that damaged or out-of-range content is handled without
 * losing the rest, and where the data folder is placed. Disk tests share a temporary folder per
 * test and imitate a restart by opening a second engine on it. Values reach the disk only through
 * Save. Separate tests cover the store that lives in memory and the choice of folder from
 * environment variables.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

namespace karvoth::testing {
namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The process id and the test name keep test runs that go on at the same time out of each
        // other's folders.
        dir = fs::temp_directory_path() /
              ("karvoth-settings-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left behind.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    // Each call names the same folder, so two engines made from it share one settings file.
    EngineConfig Config() { return EngineConfig{.name = "store", .dataDir = dir.string()}; }
};

TEST_F(SettingsStoreTest, ValuesSurviveARestart) {
    {
        Engine engine(Config());
        auto& s = engine.settings();
        s.SetInt("OpenedLevel", 3);
        s.SetString("Nickname", "Player04217");
        // Quotes and a backslash inside the value have to be escaped on writing and restored on
        // reading.
        s.SetString("ServerListStr", "{\"a\": \"quoted \\\" text\"}");
        EXPECT_TRUE(s.Save());
    }
    Engine engine(Config());
    auto& s = engine.settings();
    EXPECT_EQ(s.GetInt("OpenedLevel"), 3);
    EXPECT_EQ(s.GetString("Nickname"), "Player04217");
    EXPECT_EQ(s.GetString("ServerListStr"), "{\"a\": \"quoted \\\" text\"}");
    // No temporary file may remain beside the settings once a save is done.
    for (const auto& f : fs::directory_iterator(dir))
        EXPECT_NE(f.path().extension(), ".tmp") << f.path() << " is left over";
}

// Two games on one machine (two windows, or a host and a guest trying it
// out) keep their settings in the same folder and save whenever they like:
// neither save fails or tears the other's file.
TEST_F(SettingsStoreTest, TwoGamesSavingTheSameFolderBothSucceed) {
    Engine a(Config());
    Engine b(Config());
    a.log().SetPrintLevel(LogLevel::Error);
    b.log().SetPrintLevel(LogLevel::Error);
    constexpr int kSaves = 300;
    // Each counter is written by one thread only and read after both joins, so no lock is needed.
    int failedA = 0, failedB = 0;
    auto saver = [](Engine& e, int& failed, const char* name) {
        for (int i = 0; i < kSaves; ++i) {
            e.settings().SetString("Nickname", std::string(name) + std::to_string(i));
            if (!e.settings().Save()) ++failed;
        }
    };
    // std::thread copies its arguments, so the engine and the counter are wrapped in std::ref to
    // reach the originals.
    std::thread ta(saver, std::ref(a), std::ref(failedA), "a");
    std::thread tb(saver, std::ref(b), std::ref(failedB), "b");
    ta.join();
    tb.join();
    EXPECT_EQ(failedA, 0);
    EXPECT_EQ(failedB, 0);
    Engine reader(Config());
    const std::string last = reader.settings().GetString("Nickname");
    // Each thread saves in order, so the last save overall is the final one of either thread: a299
    // or b299. A mixture of the two would match neither.
    EXPECT_TRUE(last == "a" + std::to_string(kSaves - 1) || last == "b" + std::to_string(kSaves - 1))
        << "the file holds one game's last save whole, not " << last;
    for (const auto& f : fs::directory_iterator(dir))
        EXPECT_NE(f.path().extension(), ".tmp") << f.path() << " is left over";
}

TEST_F(SettingsStoreTest, UnsavedValuesAreNotWritten) {
    {
        Engine engine(Config());
        // Set but never saved. Closing the engine must not write it.
        engine.settings().SetInt("QLevel", 1);
    }
    Engine engine(Config());
    EXPECT_FALSE(engine.settings().HasKey("QLevel"));
}

TEST_F(SettingsStoreTest, TypesDefaultsAndDeletion) {
    Engine engine(Config());
    auto& s = engine.settings();
    EXPECT_EQ(s.GetInt("missing", 7), 7);
    EXPECT_EQ(s.GetString("missing", "x"), "x");
    s.SetString("Nickname", "abc");
    // A value of another type counts as missing, so the caller's default comes back.
    EXPECT_EQ(s.GetInt("Nickname", -1), -1);  // a string is not an int
    s.SetInt("IsAdsOn", 1);
    EXPECT_TRUE(s.HasKey("IsAdsOn"));
    s.DeleteKey("IsAdsOn");
    EXPECT_FALSE(s.HasKey("IsAdsOn"));
    s.DeleteAll();
    EXPECT_FALSE(s.HasKey("Nickname"));
}

// Adds the broken file content as a parameter to the temporary folder of the base fixture.
class CorruptFile : public SettingsStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorruptFile, IsSetAsideAndDefaultsAreUsed) {
    // No engine has run yet, so the folder has to be made by hand before a file can be put in it.
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "settings.json", std::ios::binary);
        out << GetParam();
    }
    Engine engine(Config());
    engine.log().SetCapture(true);
    // The default is returned even where the cut-off content mentions OpenedLevel as 3: nothing is
    // taken from a file that doesn't parse.
    EXPECT_EQ(engine.settings().GetInt("OpenedLevel", 1), 1);
    // The file is renamed and not deleted, so its content can still be looked at.
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-1"));
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    // The store still works and writes a good file.
    engine.settings().SetInt("OpenedLevel", 2);
    EXPECT_TRUE(engine.settings().Save());
    Engine again(Config());
    EXPECT_EQ(again.settings().GetInt("OpenedLevel"), 2);
}

// The second text is valid JSON, but its root is an array and not an object with keys, so it is
// treated as corrupt too.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptFile,
                         ::testing::Values("{\"OpenedLevel\": 3", "[1, 2, 3]", "\x01\x02\xff garbage",
                                           ""));

TEST_F(SettingsStoreTest, ASecondCorruptFileDoesNotOverwriteTheFirst) {
    fs::create_directories(dir);
    for (int round = 0; round < 2; ++round) {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the engine opens it.
        std::ofstream(dir / "settings.json") << "not json " << round;
        Engine engine(Config());
    }
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-1"));
    // The second round finds the first name taken and moves on to the next number.
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-2"));
}

// Numbers a hand-edited file may hold beyond the store's int and float: they
// are dropped with a warning, never read back wrapped or saved as null.
TEST_F(SettingsStoreTest, NumbersOutOfRangeAreDroppedNotWrapped) {
    fs::create_directories(dir);
    // Big is above the int limit of 2147483647 and would wrap to 705032704 in 32 bits. Low is one
    // below the smallest int. Far exceeds the largest float, about 3.4e38, while Near still fits.
    std::ofstream(dir / "settings.json")
        << R"({"Big": 5000000000, "Huge": 18446744073709551615, "Low": -2147483649,)"
        << R"( "Max": 2147483647, "Min": -2147483648, "Far": 1e39, "Near": 3.0e38})";
    {
        Engine engine(Config());
        auto& s = engine.settings();
        engine.log().SetCapture(true);
        for (const char* key : {"Big", "Huge", "Low", "Far"}) EXPECT_FALSE(s.HasKey(key)) << key;
        EXPECT_EQ(s.GetInt("Max"), 2147483647);
        // Written as a subtraction because 2147483648 does not fit in an int literal.
        EXPECT_EQ(s.GetInt("Min"), -2147483647 - 1);
        EXPECT_FLOAT_EQ(s.GetFloat("Near"), 3.0e38f);
        EXPECT_TRUE(fs::exists(dir / "settings.json"));  // readable: not set aside
        s.SetInt("Touched", 1);
        ASSERT_TRUE(s.Save());
    }
    Engine engine(Config());
    // Read again after a save, to show that a large float survives being written and that a
    // dropped key does not return.
    EXPECT_FLOAT_EQ(engine.settings().GetFloat("Near"), 3.0e38f);
    EXPECT_FALSE(engine.settings().HasKey("Far"));
}

// A stored text that is not UTF-8 used to make Save throw; now the rest is
// saved and the bad bytes become U+FFFD.
TEST_F(SettingsStoreTest, TextThatIsNotUtf8IsSavedWithReplacement) {
    {
        Engine engine(Config());
        auto& s = engine.settings();
        s.SetInt("OpenedLevel", 3);
        // 0xFF never occurs in UTF-8, and 0xD6 needs a continuation byte that z is not. Each bad
        // byte is replaced on its own, so two replacement characters are expected between ab and
        // z.
        s.SetString("Nickname", "ab\xff\xd6z");
        // Keys are repaired in the same way as values, so after the reload this one is found under
        // its changed name.
        s.SetInt("bad\x80key", 4);
        EXPECT_TRUE(s.Save());
        EXPECT_FALSE(s.dirty());
    }
    Engine engine(Config());
    auto& s = engine.settings();
    EXPECT_TRUE(fs::exists(dir / "settings.json"));
    EXPECT_EQ(s.GetInt("OpenedLevel"), 3);
    EXPECT_EQ(s.GetString("Nickname"), "ab\xEF\xBF\xBD\xEF\xBF\xBDz");
    EXPECT_EQ(s.GetInt("bad\xEF\xBF\xBDkey"), 4);
}

TEST(SettingsStoreMemory, InMemoryStoreTouchesNoDisk) {
    Engine engine(EngineConfig{.inMemorySettings = true});
    engine.settings().SetInt("a", 1);
    // Save reports success although there is no folder to write to, so callers need no special
    // case for memory.
    EXPECT_TRUE(engine.settings().Save());
    EXPECT_TRUE(engine.settings().folder().empty());
}

TEST(SettingsStoreMemory, ChangeCounterMovesOnWritesOnly) {
    Engine engine(EngineConfig{.inMemorySettings = true});
    SettingsStore& s = engine.settings();
    uint64_t before = s.changes();
    s.GetInt("a", 1);
    s.HasKey("a");
    s.DeleteKey("missing");
    // Reads with a default don't store it, and deleting a missing key doesn't count as a change.
    EXPECT_EQ(s.changes(), before) << "reads and deleting nothing change nothing";
    s.SetInt("a", 1);
    s.SetFloat("b", 0.5f);
    s.SetString("c", "x");
    EXPECT_EQ(s.changes(), before + 3);
    s.DeleteKey("a");
    s.DeleteAll();
    // Three writes, one deleted key and one DeleteAll make five. DeleteAll counts once, although
    // two keys were still stored.
    EXPECT_EQ(s.changes(), before + 5);
}

}  // namespace

TEST(DefaultDataFolder, FollowsTheEnvironmentItIsGiven) {
    struct Case {
        const char* data;
        const char* xdg;
        const char* home;
        std::filesystem::path want;
    };
    // The first row takes the given folder as it is. The rows after it append karvoth to the XDG
    // folder, go below the home folder, and at last fall back to the current directory.
    const Case cases[] = {
        {"/d", "/x", "/h", "/d"},
        {"", "/x", "/h", std::filesystem::path("/x") / "karvoth"},
        {nullptr, nullptr, "/h", std::filesystem::path("/h") / ".local" / "share" / "karvoth"},
        {nullptr, nullptr, nullptr, std::filesystem::current_path() / "karvoth-data"},
    };
    for (const Case& c : cases) {
        // Stands in for the environment lookup, so the test doesn't change the variables of the
        // process. As with getenv, an unknown name gives null.
        auto env = [&](const char* name) -> const char* {
            std::string n = name;
            return n == "KARVOTH_DATA_DIR" ? c.data
                   : n == "XDG_DATA_HOME"  ? c.xdg
                   : n == "HOME"           ? c.home
                                           : nullptr;
        };
        EXPECT_EQ(DefaultDataFolder(env), c.want) << c.want;
    }
}

TEST(DefaultDataFolder, AnEngineWithoutADataFolderKeepsSettingsInMemory) {
    // Neither a folder nor the in-memory flag is set, and the engine does not pick the default
    // folder by itself.
    Engine engine{EngineConfig{.name = "no-folder"}};
    EXPECT_TRUE(engine.settings().folder().empty());
}

}  // namespace karvoth::testing
