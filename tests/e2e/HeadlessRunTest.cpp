// Runs the real `karvoth --headless` binary and reads its JSON snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "support/GameProcess.h"
#include "support/TestDir.h"

namespace karvoth::testing {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

using karvoth::testing::GameBinary;

// What one run leaves behind for a test to check. The exit code stays -1 until Run fills it in, so
// a result that was never filled cannot pass for a success.
struct RunResult {
    int exitCode = -1;
    json snapshot;
    std::string stderrText;
};

// Each test gets its own fixture object and so its own folder. Two Run calls inside one test share
// that folder, and the second reuses the same snapshot and script paths.
class HeadlessRun : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a wrong binary path is
        // reported once, by name.
        ASSERT_TRUE(fs::exists(GameBinary())) << GameBinary();
    }

    // Puts the fixed options in front of the test's own and passes a script file just when there
    // is script text. The call returns after the game has ended, with its exit code, error text
    // and snapshot side by side.
    RunResult Run(const std::string& args, const std::string& script = "") {
        RunResult r;
        fs::path snap = dir_ / "snapshot.json", scr = dir_ / "script.txt";
        std::string cmd = "--headless --in-memory-settings --quiet --snapshot " + snap.string() + " " + args;
        if (!script.empty()) {
            // The unnamed stream is destroyed at the end of this statement, which flushes and
            // closes the script before the game is started.
            std::ofstream(scr) << script;
            cmd += " --script " + scr.string();
        }
        const karvoth::testing::GameRun run = karvoth::testing::RunGame(cmd, dir_);
        r.exitCode = run.code;
        r.stderrText = run.err;
        // The snapshot is read whatever the exit code was: BrokenMaps looks for the level's error
        // in the snapshot of a run that failed.
        r.snapshot = karvoth::testing::ReadJson(snap);
        return r;
    }
    // Must stay declared above dir_, which is bound to its path: members are initialised in
    // declaration order.
    karvoth::testing::TestDir tmp_{"e2e"};
    const fs::path& dir_ = tmp_.path();
};

// Straight-line distance between two JSON arrays of at least three numbers: [0,0,0] and [3,0,4]
// give 5. A null argument throws on indexing, so callers rule that out first.
double Dist(const json& a, const json& b) {
    double s = 0;
    for (int i = 0; i < 3; ++i)
        s += (a[i].get<double>() - b[i].get<double>()) * (a[i].get<double>() - b[i].get<double>());
    return std::sqrt(s);
}

TEST_F(HeadlessRun, BootsTheMainMenu) {
    RunResult r = Run("--seconds 1");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    // Indexing a null json that is not const turns it into an object full of nulls. Stopping here
    // keeps a lost snapshot from showing up as a string of unrelated mismatches.
    ASSERT_TRUE(r.snapshot.is_object());
    EXPECT_EQ(r.snapshot["scene"], "MainMenu");
    EXPECT_EQ(r.snapshot["generalScrCount"], 1);
    // The tolerance is a little over one frame: at 60 frames a second a frame lasts about 0.017.
    EXPECT_NEAR(r.snapshot["time"].get<double>(), 1.0, 0.02);
    const json& m = r.snapshot["manager"];
    EXPECT_TRUE(m["CurrentHero"].is_null());
    EXPECT_EQ(m["Levels"].size(), 3u);
    // With a start position of 0, rfind tests for a prefix: "Player7" gives 0, while "MyPlayer"
    // gives npos. What follows the prefix is left open.
    EXPECT_EQ(m["Nickname"].get<std::string>().rfind("Player", 0), 0u);
}

TEST_F(HeadlessRun, StartGameThenNextLevelThreeTimesEndsOnEndGame) {
    // Each snapshot is taken half a second after the load before it, and the next load comes half
    // a second later, so a shot shows a level that has had time to start.
    RunResult r = Run("--seconds 5",
                      "0.2 StartGame\n"
                      "0.7 snapshot Level1\n"
                      "1.0 LoadNextLevel\n"
                      "1.5 snapshot Level2\n"
                      "2.0 LoadNextLevel\n"
                      "2.5 snapshot Level3\n"
                      "3.0 LoadNextLevel\n"
                      "3.5 snapshot EndGame\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    ASSERT_TRUE(r.snapshot.is_object());
    EXPECT_EQ(r.snapshot["scene"], "EndGame");
    EXPECT_EQ(r.snapshot["generalScrCount"], 1);
    const json& shots = r.snapshot["snapshots"];
    // Fatal because the shots are indexed through a const reference below, where an index past the
    // end is undefined. They come in script order: level n is at n - 1 and the end screen at 3.
    ASSERT_EQ(shots.size(), 4u);
    for (int level = 1; level <= 3; ++level) {
        const json& s = shots[static_cast<size_t>(level - 1)];
        const std::string name = "Level" + std::to_string(level);
        ASSERT_EQ(s["scene"], name);
        const json& m = s["manager"];
        ASSERT_FALSE(m["HeroPosition"].is_null()) << name;
        EXPECT_LT(Dist(m["HeroPosition"], m["HeroPlace"]), 0.05) << name;
        EXPECT_EQ(m["IsIdsReady"], true);
        EXPECT_EQ(m["OpenedLevel"], level);
        // The comparison is exact, with no tolerance, though json treats an integer 0 and 0.0 as
        // equal.
        EXPECT_EQ(m["Volumes"], json::array({0.0, 0.0, 1.0}));

        // Identities: items 1..n, monsters 1..m, each once.
        std::set<int> items, monsters;
        // The sets drop duplicates and the counters do not. Equal sizes, a smallest ID of 1 and a
        // largest equal to the count together prove 1..n: 1,2,2 fails on size (2 against 3), and
        // 1,2,4 fails on the largest (4 against 3).
        size_t itemCount = 0, monsterCount = 0;
        for (const json& o : s["objects"]) {
            // Looking up a missing key in a const json object is undefined, so objects without
            // components have to be passed over first.
            if (!o.contains("components")) continue;
            const json& c = o["components"];
            if (c.contains("ItemsScr")) {
                EXPECT_EQ(o["tag"], "Items");
                items.insert(c["ItemsScr"]["ID"].get<int>());
                ++itemCount;
            }
            if (c.contains("MonsterAiScr")) {
                EXPECT_EQ(o["tag"], "Monsters");
                monsters.insert(c["MonsterAiScr"]["ID"].get<int>());
                ++monsterCount;
            }
        }
        // Also guards the lines below, which dereference begin() and rbegin() and need a set that
        // is not empty.
        ASSERT_GT(itemCount, 0u) << name;
        EXPECT_EQ(items.size(), itemCount) << name;
        EXPECT_EQ(*items.begin(), 1) << name;
        EXPECT_EQ(*items.rbegin(), static_cast<int>(itemCount)) << name;
        // The counter matches the items alone; monsters are numbered from 1 in a series of their
        // own.
        EXPECT_EQ(m["IDCounter"], static_cast<int>(itemCount));
        ASSERT_GT(monsterCount, 0u) << name;
        EXPECT_EQ(monsters.size(), monsterCount) << name;
        EXPECT_EQ(*monsters.begin(), 1) << name;
        EXPECT_EQ(*monsters.rbegin(), static_cast<int>(monsterCount)) << name;
    }
    EXPECT_EQ(shots[3]["scene"], "EndGame");
    EXPECT_TRUE(shots[3]["manager"]["CurrentHero"].is_null());
    // Going on from the third level does not push the opened level past 3.
    EXPECT_EQ(shots[3]["manager"]["OpenedLevel"], 3);
}

// Two levels of a run chosen from the menu, deaths on the way; the end
// screen's figures are the manager's record, and Enter leads back.
TEST_F(HeadlessRun, TwoLevelsWithDeathsShowOnTheEndScreenAndEnterReturnsToTheMenu) {
    // Starting from Level2 leaves two levels to play. Each hero dies once partway through, and the
    // level is left some time after, so the recorded times have to run on through a death.
    RunResult r = Run("--seconds 4",
                      "0.2 SelectLevel 2\n"
                      "0.3 StartGame\n"
                      "0.8 KillHero\n"
                      "1.3 LoadNextLevel\n"
                      "1.6 KillHero\n"
                      "2.3 LoadNextLevel\n"
                      "2.6 snapshot EndGame\n"
                      "3.0 key tap enter\n"
                      "3.4 snapshot MainMenu\n");
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    const json& shots = r.snapshot["snapshots"];
    ASSERT_EQ(shots.size(), 2u);
    ASSERT_EQ(shots[0]["scene"], "EndGame");
    const json& run = shots[0]["manager"]["RunRecord"];
    // Level1 was skipped from the menu and must not appear in the record.
    ASSERT_EQ(run.size(), 2u) << run.dump();
    EXPECT_EQ(run[0]["Name"], "Level2");
    EXPECT_EQ(run[1]["Name"], "Level3");
    // Level2 from 0.3 to 1.3, Level3 from 1.3 to 2.3: a frame or two either way.
    EXPECT_NEAR(run[0]["Time"].get<double>(), 1.0, 0.1);
    EXPECT_NEAR(run[1]["Time"].get<double>(), 1.0, 0.1);
    EXPECT_EQ(run[0]["Deaths"], 1);
    // Still 1, not 2: deaths are counted per level and do not carry over from Level2.
    EXPECT_EQ(run[1]["Deaths"], 1);
    EXPECT_EQ(shots[1]["scene"], "MainMenu");
}

// The pause menu stops game time; the run still ends at --seconds (its own
// clock counts frames), and the script goes on: a second Escape resumes.
TEST_F(HeadlessRun, APausedGameStillEndsAtItsSecondsAndTheScriptGoesOn) {
    RunResult paused = Run("--seconds 2 --scene Level1", "0.3 key tap escape\n");
    ASSERT_EQ(paused.exitCode, 0) << paused.stderrText;
    EXPECT_LT(paused.snapshot["time"].get<double>(), 0.5);  // game time stopped at the pause
    // Two seconds at 60 frames a second make 120 frames, paused ones included.
    EXPECT_NEAR(paused.snapshot["frame"].get<double>(), 120.0, 2.0);
    // The second Escape has to fall due while game time stands still near 0.3, so script times
    // cannot be measured in game time. The expected total is 0.3 before the pause plus 0.7 after
    // it.
    RunResult resumed = Run("--seconds 2 --scene Level1", "0.3 key tap escape\n1.3 key tap escape\n");
    ASSERT_EQ(resumed.exitCode, 0) << resumed.stderrText;
    EXPECT_NEAR(resumed.snapshot["time"].get<double>(), 1.0, 0.1);  // paused from 0.3 to 1.3
}

// A level whose map cannot be built is not entered as an empty scene: the
// run names the file, line and reason, goes back to the menu and fails.
struct BrokenMap {
    // Becomes the test's name through the generator below, so it must be unique and made of
    // letters, digits and underscores.
    const char* what;
    const char* level;
    std::function<void(const fs::path&)> damage;  // given the level's .map path
    // Looked for both in the error text and in the snapshot's levelError.
    const char* says;
};

class BrokenMaps : public HeadlessRun, public ::testing::WithParamInterface<BrokenMap> {};

TEST_P(BrokenMaps, AreNamedAndTheRunFails) {
    const BrokenMap& c = GetParam();
    fs::path levels = dir_ / "levels";
    fs::create_directories(levels);
    // The shipped levels are copied so that the damage is done to the copy, and the other levels
    // stay intact. The option below takes this folder itself, not its parent.
    for (const auto& e : fs::directory_iterator(fs::path(KARVOTH_CONTENT_DIR) / "levels"))
        fs::copy_file(e.path(), levels / e.path().filename());
    c.damage(levels / (std::string(c.level) + ".map"));
    RunResult r = Run("--seconds 1 --content " + levels.string() + " --scene " + c.level);
    // A level that fails gives 1; a run refused before it starts gives 2, as RefusedRuns checks.
    EXPECT_EQ(r.exitCode, 1) << r.stderrText;
    EXPECT_NE(r.stderrText.find(std::string(c.level) + " cannot be played: "), std::string::npos) << r.stderrText;
    EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << r.stderrText;
    // A snapshot without the key yields the default string, so the search fails as an ordinary
    // mismatch.
    EXPECT_NE(r.snapshot.value("levelError", std::string()).find(c.says), std::string::npos) << r.snapshot.dump(1);
}

// Positions are line:column counted from 1: in the first case '?' is the third character of the
// second line, hence 2:3. The folder case has no text to point into and expects 0:0.
INSTANTIATE_TEST_SUITE_P(
    HeadlessRun, BrokenMaps,
    ::testing::Values(
        BrokenMap{"UnknownCharacter", "Level2",
                  [](const fs::path& p) { std::ofstream(p) << "#####\n#S?f#\n#####\n"; },
                  "Level2.map:2:3: unknown map character '?'"},
        BrokenMap{"EmptyFile", "Level1", [](const fs::path& p) { std::ofstream(p, std::ios::trunc); },
                  "Level1.map:1:1: the map has no"},
        BrokenMap{"AFolder", "Level1",
                  [](const fs::path& p) {
                      // The copied map is a regular file at this path, and a directory cannot be
                      // created until it is gone.
                      fs::remove(p);
                      fs::create_directories(p);
                  },
                  "Level1.map:0:0: is a folder, not a file"}),
    [](const ::testing::TestParamInfo<BrokenMap>& i) { return std::string(i.param.what); });

TEST_F(HeadlessRun, CheckMapsReportsEveryLevel) {
    fs::path levels = dir_ / "levels";
    fs::create_directories(levels);
    for (const auto& e : fs::directory_iterator(fs::path(KARVOTH_CONTENT_DIR) / "levels"))
        fs::copy_file(e.path(), levels / e.path().filename());
    // Calls RunGame directly instead of Run because the report may be on standard output, which
    // RunResult does not keep.
    const std::string args = "--check-maps --content " + levels.string();
    // The untouched copy must pass first; that ties the later failure to the one line appended to
    // Level3.side.
    EXPECT_EQ(karvoth::testing::RunGame(args, dir_).code, 0);
    std::ofstream(levels / "Level3.side", std::ios::app) << "2:2 key=1\n";
    const karvoth::testing::GameRun bad = karvoth::testing::RunGame(args, dir_);
    EXPECT_EQ(bad.code, 1);
    // Both streams are joined, so the test does not depend on which one carries a level's report.
    // Level1 must still be reported as ok when Level3 is bad.
    const std::string out = bad.out + bad.err;
    EXPECT_NE(out.find("Level1: ok"), std::string::npos) << out;
    EXPECT_NE(out.find("Level3.side:"), std::string::npos) << out;
}

// A run that cannot start exits with 2 and says where the fault is.
struct RefusedRun {
    const char* what;
    const char* args;
    // Must not be null, since Run takes it as a std::string.
    const char* script;
    const char* says;
};

class RefusedRuns : public HeadlessRun, public ::testing::WithParamInterface<RefusedRun> {};

TEST_P(RefusedRuns, ExitWithTwoAndSayWhy) {
    const RefusedRun& c = GetParam();
    RunResult r = Run(c.args, c.script);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.stderrText.find(c.says), std::string::npos) << r.stderrText;
}

// In the first case "Jump" begins at the fifth character of the second line, after "1.0 ", which
// gives 2:5.
INSTANTIATE_TEST_SUITE_P(
    HeadlessRun, RefusedRuns,
    ::testing::Values(RefusedRun{"BadScriptLineAndColumn", "--seconds 1",
                                 "0.5 StartGame\n1.0 Jump\n",
                                 "script:2:5: unknown operation 'Jump'"},
                      RefusedRun{"UnknownOption", "--bogus", "", "unknown option '--bogus'"}),
    [](const ::testing::TestParamInfo<RefusedRun>& i) { return std::string(i.param.what); });

}  // namespace

namespace {

// A WAV file's format and samples (16-bit PCM only).
struct Wav {
    int channels = 0, rate = 0, bits = 0;
    // Channels are interleaved, so a stereo file holds two entries for each moment of sound.
    std::vector<int16_t> samples;
};

// Accepts the plain layout alone: a 44-byte header with the data chunk straight after the format,
// then samples to the end of the file. A missing file reads as no bytes and is turned down by the
// size test, and w is untouched whenever the result is false.
bool ReadWav(const fs::path& path, Wav& w) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Each byte goes through uint8_t first, as a signed char of 0x80 or more would spread its sign
    // over the higher bits. Bytes 44 AC 00 00 (hex) give 0xAC44, or 44100, whatever the machine's
    // own byte order.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    auto u16 = [&](size_t at) { return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8); };
    // The length test must come first: the later ones read at fixed offsets up to 43 and are
    // reached when it has passed. Both stored sizes must agree with the real file size, so a
    // header whose sizes were never filled in is rejected.
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") || bytes.compare(8, 8, "WAVEfmt ") ||
        bytes.compare(36, 4, "data") || u16(20) != 1 || u32(4) != bytes.size() - 8 ||
        u32(40) != bytes.size() - 44)
        return false;
    w.channels = u16(22), w.rate = int(u32(24)), w.bits = u16(34);
    // Steps two bytes at a time and drops an odd last byte. The cast restores the sign: 0xFFFF
    // becomes -1.
    for (size_t i = 44; i + 1 < bytes.size(); i += 2) w.samples.push_back(int16_t(u16(i)));
    return true;
}

}  // namespace

// What a player hears in the first seconds of a level, mixed in game time:
// as long as the run, and not silence (the level's drone plays from the start).
TEST_F(HeadlessRun, RecordsTheLevelsSoundAsAWavFile) {
    const fs::path wav = dir_ / "level1.wav";
    RunResult r = Run("--scene Level1 --seconds 3 --record-audio " + wav.string());
    // Checked before the exit code, so a machine without the device reports a skipped test and not
    // a failed one.
    if (r.stderrText.find("cannot record sound") != std::string::npos)
        GTEST_SKIP() << "no OpenAL loopback device: " << r.stderrText;
    ASSERT_EQ(r.exitCode, 0) << r.stderrText;
    Wav w;
    ASSERT_TRUE(ReadWav(wav, w)) << "not a well-formed WAV file";
    EXPECT_EQ(w.channels, 2);
    EXPECT_EQ(w.rate, 44100);
    EXPECT_EQ(w.bits, 16);
    // Halved for the two channels: 3 seconds are 132300 moments, or 264600 samples.
    const double seconds = double(w.samples.size() / 2) / 44100.0;
    EXPECT_NEAR(seconds, 3.0, 0.02);
    double sum = 0;
    for (int16_t s : w.samples) sum += double(s) * s;
    // The length check above does not stop the test, so an empty recording can get here; dividing
    // by at least 1 gives 0, which fails as silent, instead of 0/0.
    const double rms = std::sqrt(sum / double(std::max<size_t>(1, w.samples.size())));
    EXPECT_GT(rms, 30.0) << "the recording is silent";
    EXPECT_LT(rms, 20000.0) << "the recording is saturated";

    // The bot plays on its own clock: its runs are not recorded.
    RunResult bad = Run("--bot --record-audio " + wav.string());
    EXPECT_EQ(bad.exitCode, 2);
}

// The sound list says where each sound at a point was heard from: a
// watcher walking along the hero's left is at a bearing near -90 until the
// hero turns round, then near +90; sounds heard straight carry no place.
TEST_F(HeadlessRun, TheSoundListSaysWhereEachSoundAtAPointWasHeardFrom) {
    const fs::path levels = dir_ / "levels", log = dir_ / "plays.json";
    fs::create_directories(levels);
    std::ofstream(levels / "Level1.map") << "################################\n"
                                             "#M............................p#\n"
                                             "#||||||||||||||||||||||||||||||#\n"
                                             "#.............................S#\n"
                                             "#.............................f#\n"
                                             "################################\n";
    // Both positions are line:column in the map above: 2:2 is the M and 2:31 the p at the far end
    // of its row. Moving either in the map means changing this line too.
    std::ofstream(levels / "Level1.side") << "2:2 points=2:31 walk=2 see=0\n";
    RunResult r = Run("--scene Level1 --seconds 8 --content " + levels.string() +
                      " --audio-log " + log.string() + " --do \"4 turn 180\"");
    // Stops with the game's own error text if no scene was reached, before the sound list is read.
    ASSERT_NE(r.snapshot.value("scene", ""), "") << r.stderrText;
    const json plays = karvoth::testing::ReadJson(log);
    int before = 0, after = 0;
    for (const json& p : plays) {
        const std::string clip = p.value("clip", "");
        // Clips other than monster steps are not measured; of these, the looping ones must carry
        // no position.
        if (clip.rfind("MonsterStep", 0) != 0) {
            if (p.value("loop", false)) EXPECT_FALSE(p.contains("pos")) << clip << " is heard straight";
            continue;
        }
        // Fatal because p is const, and reading a missing key from it below would be undefined.
        ASSERT_TRUE(p.contains("pos") && p.contains("distance") && p.contains("bearing")) << p.dump();
        const double t = p["t"], bearing = p["bearing"], distance = p["distance"];
        EXPECT_NEAR(double(p["pos"][1]), 3.0, 0.01) << "a step sounds 3 units up";
        EXPECT_GT(distance, 4.0);
        // Steps within 0.1 of the turn at 4 seconds are left out, as they may fall on either side
        // of it.
        if (t < 3.9) {
            ++before;
            EXPECT_LT(bearing, -75.0) << "at " << t;
            EXPECT_GT(bearing, -120.0) << "at " << t;
        } else if (t > 4.1) {
            ++after;
            // The window before the turn shifted by half a circle: -120 + 180 = 60 and -75 + 180 =
            // 105.
            EXPECT_GT(bearing, 60.0) << "at " << t;
            EXPECT_LT(bearing, 105.0) << "at " << t;
        }
    }
    // Without these counts a log with no steps would pass, since the loop would have checked
    // nothing.
    EXPECT_GT(before, 2);
    EXPECT_GT(after, 2);
}

}  // namespace karvoth::testing
