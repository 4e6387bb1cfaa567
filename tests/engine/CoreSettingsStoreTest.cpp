/*
 * Checks that settings held by an Engine reach the disk, come back, and survive a damaged file.
 * The fixture gives a test its own data folder. A restart is played by letting one Engine go out
 * of scope and building another on the same folder, so a value can only cross between them through
 * settings.json. That crossing needs an explicit Save.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/core/Engine.h"
#include "engine/store/SettingsStore.h"

using namespace karvoth;
namespace fs = std::filesystem;

namespace {

class SettingsStoreTest : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        // The test's name keeps the folders of different tests apart. A parameterised test's name
        // ends in "/0", "/1" and so on, so its folder lies one level deeper.
        dir = fs::temp_directory_path() /
              ("karvoth-settings-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left files here, which would load as settings.
        fs::remove_all(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    EngineConfig Config() { return EngineConfig{.name = "store", .dataDir = dir.string()}; }
};

TEST_F(SettingsStoreTest, ValuesSurviveARestart) {
    {
        Engine engine(Config());
        auto& s = engine.settings();
        s.SetInt("OpenedLevel", 3);
        s.SetString("Nickname", "Player04217");
        s.SetString("ServerListStr", "{\"a\": \"quoted \\\" text\"}");
        EXPECT_TRUE(s.Save());
    }
    Engine engine(Config());
    auto& s = engine.settings();
    EXPECT_EQ(s.GetInt("OpenedLevel"), 3);
    EXPECT_EQ(s.GetString("Nickname"), "Player04217");
    EXPECT_EQ(s.GetString("ServerListStr"), "{\"a\": \"quoted \\\" text\"}");
    EXPECT_FALSE(fs::exists(dir / "settings.json.tmp"));
}

TEST_F(SettingsStoreTest, UnsavedValuesAreNotWritten) {
    {
        Engine engine(Config());
        // Without a Save, the engine's destructor must not write the value either.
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
    EXPECT_EQ(s.GetInt("Nickname", -1), -1);  // a string is not an int
    s.SetInt("IsAdsOn", 1);
    EXPECT_TRUE(s.HasKey("IsAdsOn"));
    s.DeleteKey("IsAdsOn");
    EXPECT_FALSE(s.HasKey("IsAdsOn"));
    s.DeleteAll();
    EXPECT_FALSE(s.HasKey("Nickname"));
}

class CorruptFile : public SettingsStoreTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CorruptFile, IsSetAsideAndDefaultsAreUsed) {
    // SetUp leaves no folder behind, and an ofstream does not create one.
    fs::create_directories(dir);
    {
        // The block closes the stream, so the bytes are on disk before the engine reads them.
        std::ofstream out(dir / "settings.json", std::ios::binary);
        out << GetParam();
    }
    Engine engine(Config());
    engine.log().SetCapture(true);
    // The cut-short object holds a 3, so getting 1 shows that nothing is kept from a partial
    // parse.
    EXPECT_EQ(engine.settings().GetInt("OpenedLevel", 1), 1);
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-1"));
    EXPECT_FALSE(fs::exists(dir / "settings.json"));
    // The store still works and writes a good file.
    engine.settings().SetInt("OpenedLevel", 2);
    EXPECT_TRUE(engine.settings().Save());
    Engine again(Config());
    EXPECT_EQ(again.settings().GetInt("OpenedLevel"), 2);
}

// The array is well-formed JSON but not an object, so it has to be refused after parsing.
INSTANTIATE_TEST_SUITE_P(Contents, CorruptFile,
                         ::testing::Values("{\"OpenedLevel\": 3", "[1, 2, 3]", "\x01\x02\xff garbage",
                                           ""));

TEST_F(SettingsStoreTest, ASecondCorruptFileDoesNotOverwriteTheFirst) {
    fs::create_directories(dir);
    for (int round = 0; round < 2; ++round) {
        // The temporary stream closes at the end of this statement, before the engine starts.
        // Round 0 ends up as corrupt-1 and round 1 as corrupt-2.
        std::ofstream(dir / "settings.json") << "not json " << round;
        Engine engine(Config());
    }
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-1"));
    EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt-2"));
}

TEST(SettingsStoreMemory, InMemoryStoreTouchesNoDisk) {
    Engine engine(EngineConfig{.inMemorySettings = true});
    engine.settings().SetInt("a", 1);
    // Save reports success with nowhere to write, so callers need no special case.
    EXPECT_TRUE(engine.settings().Save());
    EXPECT_TRUE(engine.settings().folder().empty());
}

}  // namespace
