// karvoth: the game. With --headless it runs without a window for a given
// time of game time, follows a small script and prints a JSON snapshot.
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "Bot.h"
#include "Headless.h"
#include "content/GameContent.h"
#include "content/LevelMap.h"
#include "engine/ads/HouseAdPresenter.h"
#include "engine/audio/AudioSystem.h"
#include "engine/audio/WavFileMicrophone.h"
#include "engine/core/Engine.h"
#include "engine/core/Text.h"
#include "net/NakamaNetwork.h"
#include "net/RelayAddress.h"
#ifdef KARVOTH_HAS_DESKTOP
#include "engine/desktop/AudioCapture.h"
#include "Desktop.h"
#endif

namespace {

// Plain text, not built from the code: the defaults and ranges quoted here must be changed by hand
// together with the values in main. UsageText appends the script operations, which do come from
// the build.
const char* kUsage = R"(usage: karvoth [options]

  --headless             run without a window (tests, tooling)
  --scene NAME           first scene (default MainMenu)
  --seconds N            game time to run headless (default 10)
  --dt S                 fixed frame time of a headless run (default 1/60)
  --script FILE          timed steps, one a line: "TIME OPERATION ARGS..." (headless,
                         or a window's run: --screenshot after a few moves)
  --do "TIME OP ARGS"    one step given inline (repeatable)
  --snapshot FILE        where the final JSON snapshot goes (default: stdout)
  --data-dir DIR         folder of the stored settings (default: $KARVOTH_DATA_DIR,
                         else $XDG_DATA_HOME/karvoth, else ~/.local/share/karvoth)
  --in-memory-settings   keep settings in memory only
  --seed N               seed of the random generator (headless default: fixed;
                         with a window: a fresh one each run)
  --content DIR          folder of the level maps (default: <content folder>/levels)
  --content-dir DIR      the game's content folder (default: $KARVOTH_CONTENT_DIR,
                         else the one of the source tree)
  --resources DIR        packed resources (default: $KARVOTH_RESOURCES_DIR, else
                         <content folder>/Resources)
  --platform NAME        desktop, android or iphone (what the game believes)
  --realtime             a headless run keeps to the wall clock (several processes
                         playing one room over a relay)
  --relay HOST[:PORT]    the relay server to play through (default 127.0.0.1:2021;
                         kept as the typed relay address)
  --check-maps           load every level map of the build, report, exit
  --bot                  with --headless: the playtest bot plays --scene (a level)
                         through the game's input; prints one line, writes a JSON
                         report; --seconds is its time limit (default 900)
  --bot-knows all|seen   what the bot may know: the whole level (default), or only
                         what its hero has seen or heard (watchers, rooms, items)
  --report FILE          where the bot's JSON report goes (default: stdout)
  --progress             the bot's progress as readable lines on stderr
  --audio-log FILE       with --headless (or --bot): every sound the run played, as JSON
  --quiet                no summary line on stderr
  --record-audio FILE    with --headless: what a player would hear, as a WAV file
                         (16-bit stereo, 44.1 kHz, mixed by OpenAL in game time)
  --mic-file FILE        FILE (16-bit PCM WAV) is the microphone instead of a
                         device: played in game time once it opens, then silence

Window (without --headless):
  --width N, --height N  window size (default 1280 x 720)
  --fullscreen, --windowed   override the stored choice for this run
  --mobile               phone controls driven by the mouse
  --quality N            0 high, 1 middle, 2 low (default: the stored one)
  --screenshot FILE      play --seconds (default 3) of game time, save a PNG, quit
  --help                 this text
)";

// Binary mode keeps the bytes as they are on disk. When the file cannot be opened, out is left
// untouched.
bool ReadFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    out = s.str();
    return true;
}

// The usage text with the script operations of this build, wrapped at 78.
std::string UsageText(const karvoth::ScriptOps& ops) {
    std::string out = kUsage;
    std::string line = "\nScript operations:";
    std::string list = ops.Usage() + ".";
    size_t pos = 0;
    // Splits at ", " but keeps the comma with its word: in "a, b." the first word is "a," (next =
    // 1, two characters) and pos moves on to 3, past the space. The last word runs to the end of
    // the list and carries the full stop.
    while (pos < list.size()) {
        size_t next = list.find(", ", pos);
        std::string word = next == std::string::npos ? list.substr(pos)
                                                     : list.substr(pos, next - pos + 1);
        pos = next == std::string::npos ? list.size() : next + 2;
        // The extra 1 is the space that would join the word to the line. A word longer than the
        // limit still goes out whole, on a line of its own.
        if (line.size() + 1 + word.size() > 78) {
            out += line + "\n";
            line = word;
        } else {
            line += " " + word;
        }
    }
    return out + line + "\n";
}

// Folders not given as flags come from the environment, then from the
// source tree this program was built from (a developer's build).
void FillFolders(karvoth::EngineConfig& config) {
    // A variable that is set but empty counts as unset, so an empty value falls through to the
    // default instead of giving an empty path.
    auto env = [](const char* name) -> const char* {
        const char* v = std::getenv(name);
        return v && *v ? v : nullptr;
    };
    // With settings in memory the folder stays empty on purpose, as no default is looked up for
    // it.
    if (config.dataDir.empty() && !config.inMemorySettings)
        config.dataDir = karvoth::DefaultDataFolder(env).string();
    if (config.contentDir.empty())
        config.contentDir = env("KARVOTH_CONTENT_DIR") ? env("KARVOTH_CONTENT_DIR")
                                                       : KARVOTH_DEFAULT_CONTENT_DIR;
    // Must come after contentDir is settled, since the default is built from it: a --content-dir
    // flag moves the resources too, unless they have a folder of their own.
    if (config.resourcesDir.empty())
        config.resourcesDir =
            env("KARVOTH_RESOURCES_DIR")
                ? std::string(env("KARVOTH_RESOURCES_DIR"))
                : (std::filesystem::path(config.contentDir) / "Resources").string();
}

// Returns the exit code for a bad command line, so that main can report and leave in one
// statement. The text goes to stderr, which leaves stdout to the results.
int Usage(const karvoth::ScriptOps& ops, const std::string& problem) {
    std::cerr << "karvoth: " << problem << "\n" << UsageText(ops);
    return 2;
}

}  // namespace

// Control runs in stages: read all flags, fill in folders, parse the script, check combinations,
// and only then build the engine. --check-maps leaves before the engine exists. After that exactly
// one of the bot, the window or the headless run plays the game. Exit code 2 means bad input on
// the command line; 1 is used here for work that failed, such as a bad map, a failed script step
// or a recording that could not be made.
int main(int argc, char** argv) {
    // Taken before anything else so that the time handed to the window covers the whole start,
    // argument parsing included.
    const auto launched = std::chrono::steady_clock::now();
    using namespace karvoth;
    // Built before the flags are read because --help and each usage error print these operations.
    // headless keeps a pointer to it, so it has to live until the run ends.
    const ScriptOps ops = HeadlessScriptOps();
    EngineConfig config;
    HeadlessOptions headless;
    headless.ops = &ops;
    ContentOptions content;
    bool wantHeadless = false;
    bool checkMaps = false;
    bool bot = false;
    BotOptions botOptions;
    bool secondsGiven = false;
    bool seedGiven = false;
    // For fullscreen and quality, -1 means "not given", which lets the window tell a missing flag
    // from a real 0 (windowed, high quality).
    int width = 1280, height = 720, fullscreen = -1, quality = -1;
    bool mobile = false;
    std::string screenshot;
    std::string scriptText;
    std::string platform = "desktop";
    std::string relayAddress;
    std::string recordAudio;
    std::string micFile;

    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the argument after the flag by advancing the loop's own i, so the loop does not
        // read it again as an option. At the end of the list it returns false and leaves out as it
        // was, and the caller reports the missing value.
        auto value = [&](std::string& out) {
            if (i + 1 >= argc) return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        // Acts as soon as it is met: arguments after it are not looked at, but a bad one before it
        // has already ended the program with code 2.
        if (arg == "--help" || arg == "-h") {
            std::cout << UsageText(ops);
            return 0;
        } else if (arg == "--headless") {
            wantHeadless = true;
        } else if (arg == "--check-maps") {
            checkMaps = true;
        } else if (arg == "--bot") {
            bot = true;
        } else if (arg == "--bot-knows") {
            std::string what;
            if (!value(what) || (what != "all" && what != "seen"))
                return Usage(ops, "--bot-knows needs all or seen");
            botOptions.knows = what == "seen" ? BotOptions::Knows::Seen : BotOptions::Knows::All;
        } else if (arg == "--audio-log") {
            if (!value(botOptions.audioLogPath)) return Usage(ops, "--audio-log needs a file");
        } else if (arg == "--progress") {
            botOptions.progress = true;
        } else if (arg == "--report") {
            if (!value(botOptions.reportPath)) return Usage(ops, "--report needs a file");
        } else if (arg == "--quiet") {
            headless.quiet = true;
        } else if (arg == "--in-memory-settings") {
            config.inMemorySettings = true;
        } else if (arg == "--scene") {
            if (!value(headless.scene)) return Usage(ops, "--scene needs a name");
        } else if (arg == "--seconds" || arg == "--dt") {
            if (!value(v)) return Usage(ops, arg + " needs a number");
            double d = 0;
            // Both numbers must be finite and not negative. --seconds 0 passes, while --dt must
            // lie above 0 and at most 1, so 0.02 is accepted and 0 or 1.5 is refused.
            if (!ParseWhole(v, d) || !std::isfinite(d) || d < 0 ||
                (arg == "--dt" && (d <= 0 || d > 1)))
                return Usage(ops, arg + ": bad number '" + v + "'");
            if (arg == "--seconds")
                headless.seconds = d, secondsGiven = true;
            else
                headless.dt = static_cast<float>(d);
        } else if (arg == "--script") {
            if (!value(v)) return Usage(ops, "--script needs a file");
            std::string text;
            if (!ReadFile(v, text)) return Usage(ops, "cannot read the script " + v);
            // Script files and --do steps pile up in one text in command-line order. The added
            // newline keeps a file without a final line break from running into the step that
            // follows it.
            scriptText += text + "\n";
        } else if (arg == "--do") {
            if (!value(v)) return Usage(ops, "--do needs a step");
            scriptText += v + "\n";
        } else if (arg == "--snapshot") {
            if (!value(headless.snapshotPath)) return Usage(ops, "--snapshot needs a file");
        } else if (arg == "--data-dir") {
            if (!value(config.dataDir)) return Usage(ops, "--data-dir needs a folder");
        } else if (arg == "--seed") {
            if (!value(v)) return Usage(ops, "--seed needs a number");
            if (!ParseWhole(v, config.seed)) return Usage(ops, "--seed: bad number '" + v + "'");
            seedGiven = true;
        } else if (arg == "--content") {
            if (!value(v)) return Usage(ops, "--content needs a folder");
            content.levelsDir = v;
        } else if (arg == "--content-dir") {
            if (!value(config.contentDir)) return Usage(ops, "--content-dir needs a folder");
        } else if (arg == "--resources") {
            if (!value(config.resourcesDir)) return Usage(ops, "--resources needs a folder");
        } else if (arg == "--width" || arg == "--height" || arg == "--quality") {
            if (!value(v)) return Usage(ops, arg + " needs a number");
            int n = 0;
            // One check serves three flags: quality takes 0 to 2, width and height take 160 to
            // 16384. The assignment below then picks its target by the flag's name, so a fourth
            // flag here would need changes in both places.
            if (!ParseWhole(v, n) || n < 0 || (arg == "--quality" ? n > 2 : (n < 160 || n > 16384)))
                return Usage(ops, arg + ": bad value '" + v + "'");
            (arg == "--width" ? width : arg == "--height" ? height : quality) = n;
        } else if (arg == "--fullscreen" || arg == "--windowed") {
            fullscreen = arg == "--fullscreen" ? 1 : 0;
        } else if (arg == "--mobile") {
            mobile = true;
        } else if (arg == "--screenshot") {
            if (!value(screenshot)) return Usage(ops, "--screenshot needs a file");
        } else if (arg == "--record-audio") {
            if (!value(recordAudio)) return Usage(ops, "--record-audio needs a file");
        } else if (arg == "--mic-file") {
            if (!value(micFile)) return Usage(ops, "--mic-file needs a WAV file");
        } else if (arg == "--realtime") {
            headless.realtime = true;
        } else if (arg == "--relay") {
            std::string host;
            int port = 2021;
            // host and port exist only to test the address. What is kept is the text as typed, and
            // that is what goes into the settings later.
            if (!value(relayAddress) || !ParseRelayAddress(relayAddress, host, port))
                return Usage(ops, "--relay takes HOST or HOST:PORT");
        } else if (arg == "--platform") {
            if (!value(platform) ||
                (platform != "desktop" && platform != "android" && platform != "iphone"))
                return Usage(ops, "--platform takes desktop, android or iphone");
        } else {
            return Usage(ops, "unknown option '" + arg + "'");
        }
    }
    // Waits until all flags are read, so a folder given anywhere on the command line wins over the
    // environment. The levels folder comes next because its default lies inside the final
    // contentDir.
    FillFolders(config);
    if (content.levelsDir.empty())
        content.levelsDir = std::filesystem::path(config.contentDir) / "levels";
    // Parsed before the engine is built, so a mistake in a step ends the program with code 2
    // before any game time has run.
    try {
        headless.script = ParseScript(scriptText, "script", ops);
    } catch (const std::exception& e) {
        std::cerr << "karvoth: " << e.what() << "\n";
        return 2;
    }

    // Combinations are checked after the loop, so the order of the flags does not matter.
    if (bot && !wantHeadless) return Usage(ops, "--bot plays headless: add --headless");
    // The bot is refused as well because its run returns before the recorder is started, so no
    // file would ever be written.
    if (!recordAudio.empty() && (!wantHeadless || bot))
        return Usage(ops, "--record-audio records a --headless run (not the bot, not the window)");
    // Loaded early so that an unreadable file stops the program before the engine starts. It is
    // handed over once the engine and the game content are in place.
    std::unique_ptr<WavFileMicrophone> mic;
    if (!micFile.empty()) {
        std::string error;
        mic = WavFileMicrophone::Load(micFile, &error);
        if (!mic) {
            std::cerr << "karvoth: --mic-file: " << error << "\n";
            return 2;
        }
    }
    if (checkMaps) {
        int bad = 0;
        for (std::string_view s : kBuildList) {
            std::string name(s);
            // Picks playable levels by name alone: a scene in the build list without "Level" in
            // its name is skipped and has no map checked.
            if (name.find("Level") == std::string::npos) continue;
            try {
                LevelMap m = LoadLevelMap(content.levelsDir, name);
                LevelRoute route = CheckFinishable(m, name + ".map");
                std::cout << name << ": ok, " << m.objects.size() << " objects";
                if (!route.steps.empty()) {
                    std::cout << "; finished by:";
                    for (size_t k = 0; k < route.steps.size(); ++k)
                        std::cout << (k ? ", " : " ") << route.steps[k];
                }
                // A bad map is printed and counted but does not stop the loop, so one call reports
                // on the whole list. A single bad map is enough for exit code 1.
                std::cout << "\n";
            } catch (const MapError& e) {
                std::cout << e.what() << "\n";
                ++bad;
            }
        }
        return bad == 0 ? 0 : 1;
    }

    // A player's game draws fresh numbers (room codes must differ between
    // machines); a headless run repeats exactly unless told otherwise.
    if (!wantHeadless && !seedGiven) config.seed = std::random_device{}();
    // Headless runs without a seed still repeat in everything but the
    // first-run nickname: processes sharing a room must not all be one name.
    if (wantHeadless && !seedGiven) {
        std::random_device rd;
        // The first draw fills the upper 32 bits and leaves zeros below, so the XOR simply drops
        // the second draw into the lower half. config.seed is not touched here, which keeps the
        // rest of the run repeatable.
        config.nicknameSeed = (uint64_t(rd()) << 32) ^ rd();
    }
    // The folders and seeds above have to be settled by now, as the engine is built from this
    // config.
    Engine engine(config);
    engine.platform().platform = platform == "android"  ? RuntimePlatform::Android
                                 : platform == "iphone" ? RuntimePlatform::IPhonePlayer
                                                        : RuntimePlatform::Desktop;
    // Without the flag nothing is written, so an address stored by an earlier run stays in force.
    if (!relayAddress.empty())
        engine.settings().SetString(NakamaNetwork::kRelayAddressKey, relayAddress);
    InstallGameContent(engine, content);
    if (mic) Audio(engine).SetMicrophone(std::move(mic));

    if (bot) {
        if (!wantHeadless) return Usage(ops, "--bot plays headless: add --headless");
        botOptions.scene = headless.scene;
        botOptions.dt = headless.dt;
        // headless.seconds always holds a value, so it is copied only when the flag was given.
        // Otherwise its short default would replace the bot's own, much longer time limit.
        if (secondsGiven) botOptions.maxSeconds = headless.seconds;
        botOptions.levelsDir = LevelsFolder(engine, content);
        return RunBot(engine, botOptions);
    }
    // --audio-log is read into the bot's options whatever the mode, so a plain headless run needs
    // its own copy of the path.
    headless.audioLogPath = botOptions.audioLogPath;
    if (!wantHeadless) {
#ifdef KARVOTH_HAS_DESKTOP
        // Players get the game's own house ads: no network.
        AdsSdk(engine).SetBackend(std::make_unique<HouseAdPresenter>(engine));
        DesktopOptions desktop;
        desktop.width = width;
        desktop.height = height;
        desktop.fullscreen = fullscreen;
        desktop.mobile = mobile;
        desktop.quality = quality;
        desktop.scene = headless.scene;
        desktop.screenshot = screenshot;
        desktop.launched = launched;
        // An explicit --seconds wins, even over a screenshot. Otherwise a screenshot run gets 3
        // seconds and an ordinary window gets 0.
        desktop.seconds = secondsGiven ? headless.seconds : (screenshot.empty() ? 0.0 : 3.0);
        // A script drives the window too: a screenshot after a few moves.
        size_t nextStep = 0;
        // This count, nextStep and snapshots are captured by reference and carry the script's
        // progress from one call of the hook to the next, so they must stay in this scope until
        // RunDesktopGame returns.
        int failures = 0;
        nlohmann::json snapshots = nlohmann::json::array();
        if (!headless.script.empty())
            desktop.beforeStep = [&] {
                return RunDueSteps(engine, headless.ops, headless.script, nextStep, snapshots,
                                   failures);
            };
        const int code = RunDesktopGame(engine, desktop);
        // The window's own error code comes first. A clean exit still turns into 1 when any script
        // step failed, so a scripted screenshot can serve as a test.
        return code != 0 ? code : failures == 0 ? 0 : 1;
#else
        (void)width, (void)height, (void)fullscreen, (void)mobile, (void)quality,
            (void)secondsGiven;
        // No return follows: control drops out of this block to the headless run at the end of
        // main.
        std::cout << "karvoth: this build has no desktop window yet; running headless for "
                  << headless.seconds << " s of game time instead.\n";
#endif
    }
#ifdef KARVOTH_HAS_DESKTOP
    // Declared outside the condition because the hook below refers to it on every step. Inside the
    // if it would be destroyed before RunHeadless starts.
    AudioCapture capture;
    if (!recordAudio.empty()) {
        std::string error;
        // Recording has to start before the run. If it cannot, the program stops here rather than
        // play the whole time without sound to save.
        if (!capture.Start(engine, &error)) {
            std::cerr << "karvoth: cannot record sound: " << error << "\n";
            return 1;
        }
        headless.afterStep = [&capture](float dt) { capture.AfterStep(dt); };
    }
    const int code = RunHeadless(engine, headless);
    if (!recordAudio.empty()) {
        std::string error;
        // The file is written only after the run has ended. A failed write returns 1 in place of
        // the run's own code, while a good one leaves that code to be returned below.
        if (!capture.WriteWav(recordAudio, &error)) {
            std::cerr << "karvoth: " << error << "\n";
            return 1;
        }
        // Goes to stderr because stdout may be carrying the JSON snapshot.
        if (!headless.quiet)
            std::cerr << "karvoth: recorded " << capture.seconds() << " s of sound to "
                      << recordAudio << "\n";
    }
    return code;
#else
    // Refuses at once instead of running to the end and leaving no file behind.
    if (!recordAudio.empty()) {
        std::cerr << "karvoth: this build has no sound device library; cannot record sound\n";
        return 1;
    }
    return RunHeadless(engine, headless);
#endif
}
