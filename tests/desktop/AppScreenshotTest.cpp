/*
 * Starts the built game as a separate process and judges it by its exit code and by the PNG it
 * leaves behind. The three window tests go through RunGame, which merges environment overrides
 * into the inherited environment, spawns the binary and waits for it. Each gives the game a data
 * directory named after the test's process id, so runs side by side do not share saved state. The
 * settings test starts no process: it passes DesktopSettings through a SettingsStore and back.
 */
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Log.h"
#include "engine/desktop/DesktopSettings.h"
#include "engine/desktop/GlRenderSystem.h"
#include "engine/store/SettingsStore.h"

// RunGame reads the inherited environment from this null-terminated array of "NAME=value" strings.
extern char** environ;

namespace karvoth::testing {

namespace {

namespace fs = std::filesystem;

// Runs the real game binary, as a player's command line would.
int RunGame(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // Both arrays hold bare pointers into the string vectors below, so those vectors must stay
    // alive and unchanged until the spawn returns.
    std::vector<char*> argv, envp;
    // The argument list wants mutable char pointers, so they are taken from a copy and not from
    // the const parameter.
    std::vector<std::string> all = args;
    for (auto& a : all) argv.push_back(a.data());
    // A null pointer marks the end of the argument list, as it does for the environment below.
    argv.push_back(nullptr);
    // The overrides go in first, then each inherited variable whose name is not among them. With
    // "DISPLAY=" in env and "DISPLAY=:0" inherited, both names cut at the equals sign are
    // "DISPLAY", so the inherited entry is dropped and the child sees an empty value.
    std::vector<std::string> environment = env;
    for (char** e = environ; *e; ++e) {
        std::string v = *e;
        bool overridden = false;
        for (const auto& o : env)
            if (v.substr(0, v.find('=')) == o.substr(0, o.find('='))) overridden = true;
        if (!overridden) environment.push_back(v);
    }
    // Pointers are taken once the vector is complete: an earlier push_back could reallocate it and
    // leave them dangling.
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does no PATH search, so the first argument must be a path to the binary. It
    // returns an error number instead of setting errno, hence the comparison with 0.
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), envp.data()) != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal gives -1, like a failed spawn, so a crash cannot pass for the exit
    // code 1 that some tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(AppScreenshotTest, KarvothWritesAPictureOfLevel1) {
    fs::path game = fs::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";
    if (!fs::exists(game)) GTEST_SKIP() << "the game is not built: " << game;
    fs::path shots = fs::path(KARVOTH_BINARY_DIR) / "screenshots";
    fs::create_directories(shots);
    fs::path png = shots / "karvoth_level1.png";
    // A picture left by an earlier run would satisfy the checks below even if this run wrote none.
    fs::remove(png);
    fs::path data = fs::temp_directory_path() / ("karvoth-shot-" + std::to_string(getpid()));
    int rc = RunGame(
        {game.string(), "--screenshot", png.string(), "--scene", "Level1", "--seconds", "2"},
        {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null", "KARVOTH_DATA_DIR=" + data.string(),
         "ASAN_OPTIONS=detect_leaks=0"});
    // Removed before the assertions, because a failing ASSERT leaves the test at once.
    fs::remove_all(data);
    ASSERT_EQ(rc, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(ReadPng(png.string(), w, h, px)) << "a readable PNG";
    EXPECT_EQ(w, 1280);
    EXPECT_EQ(h, 720);
    // Mean of one channel over a rectangle whose right and bottom edges are excluded. Pixels are
    // four bytes each and +1 picks the second, green in RGBA order: at width 1280, pixel (2, 1) is
    // read at (1280 + 2) x 4 + 1 = 5129.
    auto mean = [&](int x0, int y0, int x1, int y1) {
        double s = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) s += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 1];
        return s / double((x1 - x0) * (y1 - y0));
    };
    // At 1280x720 the lower region is columns 320 to 959 of rows 360 to 719, and the top strip is
    // rows 0 to 59 at full width.
    double lower = mean(w / 4, h / 2, 3 * w / 4, h), top = mean(0, 0, w, h / 12);
    EXPECT_GT(lower, top + 10) << "the flashlit floor is brighter than the dark ceiling edge";
}

TEST(DesktopSettingsTest, StoredValuesAreClampedAndRoundTrip) {
    Log log("settings");
    SettingsStore store({}, log);
    // Nothing has been stored yet, so loading must give the same values as a default-constructed
    // object.
    DesktopSettings defaults = DesktopSettings::Load(store);
    EXPECT_EQ(defaults, DesktopSettings{});

    // Each row stores a raw value under one key and reads back the matching field. The rows cover
    // a value above the range (50 becomes 5), one below it (-1 becomes 0), one inside it that must
    // survive (0.4), and NaN, which compares false with both bounds and so needs its own handling.
    struct Case {
        std::string_view key;
        float stored;
        float (*read)(const DesktopSettings&);
        float expected;
    } cases[] = {
        {DesktopSettings::kMouseSensitivity, 50.0f,
         [](const DesktopSettings& d) { return d.mouseSensitivity; }, 5.0f},
        {DesktopSettings::kMasterVolume, -1.0f,
         [](const DesktopSettings& d) { return d.masterVolume; }, 0.0f},
        {DesktopSettings::kEffectsVolume, 0.4f,
         [](const DesktopSettings& d) { return d.effectsVolume; }, 0.4f},
        {DesktopSettings::kBrightness, NAN, [](const DesktopSettings& d) { return d.brightness; },
         1.0f},
    };
    // The store is shared by the rows, but each writes a different key, so an earlier row does not
    // affect a later one.
    for (const Case& c : cases) {
        store.SetFloat(c.key, c.stored);
        EXPECT_FLOAT_EQ(c.read(DesktopSettings::Load(store)), c.expected) << c.key;
    }
    // A wrong type under a key falls back to the default.
    store.SetString(DesktopSettings::kMasterVolume, "loud");
    EXPECT_FLOAT_EQ(DesktopSettings::Load(store).masterVolume, 1.0f);

    DesktopSettings s;
    s.invertLook = true;
    s.fullscreen = true;
    s.quality = 2;
    s.brightness = 1.5f;
    s.Store(store);
    EXPECT_EQ(DesktopSettings::Load(store), s);
    // The fallback of -1 differs from the expected 2, so a missing key cannot pass.
    EXPECT_EQ(store.GetInt("QLevel", -1), 2) << "the game's own quality key";
}

// A window's run follows a script too, so a picture can show the level after
// a few moves: here the first note, read (a bright page over the middle).
// A step that cannot run fails the run, as it does headless.
TEST(AppScreenshotTest, AScriptDrivesTheWindowBeforeThePicture) {
    fs::path game = fs::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";
    if (!fs::exists(game)) GTEST_SKIP() << "the game is not built: " << game;
    fs::path dir = fs::temp_directory_path() / ("karvoth-shot-script-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::vector<std::string> env = {"SDL_VIDEODRIVER=offscreen", "ALSOFT_DRIVERS=null",
                                          "KARVOTH_DATA_DIR=" + (dir / "data").string(),
                                          "ASAN_OPTIONS=detect_leaks=0"};
    // Runs the game with one scripted step and returns its exit code with the path of the picture,
    // so a caller can check a failing run without reading a file.
    auto shot = [&](const std::string& name, const std::string& step) {
        fs::path png = dir / name;
        return std::pair{RunGame({game.string(), "--screenshot", png.string(), "--scene", "Level1",
                                  "--seconds", "2.5", "--do", step},
                                 env),
                         png};
    };
    auto [rc, png] = shot("note.png", "1 UseItem 12");  // the controls note the hero wakes facing
    ASSERT_EQ(rc, 0);
    int w = 0, h = 0;
    std::vector<uint8_t> px;
    ASSERT_TRUE(ReadPng(png.string(), w, h, px));
    double s = 0;
    int n = 0;
    // Samples every fourth pixel both ways, with n counted in the inner loop's step so that s / n
    // is the mean. At 1280x720 this covers x from 460 to 818 and y from 102 to 599, which is 90 x
    // 125 = 11250 samples.
    for (int y = h / 7; y < h * 5 / 6; y += 4)
        for (int x = w * 36 / 100; x < w * 64 / 100; x += 4, ++n)
            s += px[(size_t(y) * size_t(w) + size_t(x)) * 4 + 1];
    EXPECT_GT(s / n, 140.0) << "the note page fills the middle of the screen";

    EXPECT_EQ(shot("none.png", "1 UseItem 99999").first, 1) << "an unknown item fails the run";
    fs::remove_all(dir);
}

// Without a display the window would open on SDL's invisible driver and run
// unseen; the game says so and stops instead, unless that driver is asked for.
TEST(AppScreenshotTest, WithoutADisplayTheWindowRunRefusesToRunUnseen) {
    fs::path game = fs::path(KARVOTH_BINARY_DIR) / "apps" / "karvoth" / "karvoth";
    if (!fs::exists(game)) GTEST_SKIP() << "the game is not built: " << game;
    fs::path data = fs::temp_directory_path() / ("karvoth-nodisplay-" + std::to_string(getpid()));
    // Empty values replace whatever display the machine running the test has, so the outcome does
    // not depend on a desktop session.
    const std::vector<std::string> base = {"DISPLAY=", "WAYLAND_DISPLAY=", "ALSOFT_DRIVERS=null",
                                           "KARVOTH_DATA_DIR=" + data.string(),
                                           "ASAN_OPTIONS=detect_leaks=0"};
    // The two environments differ in SDL_VIDEODRIVER alone, so that variable accounts for the
    // different exit codes. The empty entry also masks a driver set in the caller's environment.
    std::vector<std::string> unset = base, asked = base;
    unset.push_back("SDL_VIDEODRIVER=");
    asked.push_back("SDL_VIDEODRIVER=offscreen");
    const std::vector<std::string> args = {game.string(), "--scene", "Level1", "--seconds", "0.5"};
    EXPECT_EQ(RunGame(args, unset), 1);
    EXPECT_EQ(RunGame(args, asked), 0);
    fs::remove_all(data);
}

}  // namespace karvoth::testing
