// Level maps: the input is the map text, a NUL byte, then the sidecar text.
// A fault must come out as a MapError at a real place of one of the two
// files; a map that parses must keep the promises the builder relies on, and
// small ones are built into a fresh engine.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "content/Animations.h"
#include "content/LevelBuilder.h"
#include "content/LevelMap.h"
#include "engine/core/Engine.h"

using namespace karvoth;

namespace {

constexpr std::size_t kBuildMaxBytes = 2048;  // keeps a build well under a millisecond or so
constexpr std::size_t kBuildMaxObjects = 64;

void Check(bool ok) {
    if (!ok) std::abort();
}

int LineCount(std::string_view text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n')) + 1;
}

// Line `n` (1-based) as the parser numbers them: a leading UTF-8 mark dropped.
std::string_view LineOf(std::string_view text, int n) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    for (; n > 1; --n) {
        const std::size_t nl = text.find('\n');
        if (nl == std::string_view::npos) return {};
        text.remove_prefix(nl + 1);
    }
    return text.substr(0, text.find('\n'));
}

// A sidecar fault about one word of a line points at that word.
void CheckSidecarColumn(const MapError& e, std::string_view sideText) {
    const std::string_view line = LineOf(sideText, e.line());
    const std::string& m = e.message();
    // Words hold no white space, so the message's fixed parts (which do) find them.
    auto between = [&](std::string_view start, std::string_view end) {
        const std::size_t stop = m.find(end, start.size());
        Check(stop != std::string::npos);
        return m.substr(start.size(), stop - start.size());
    };
    std::string want;
    if (m.rfind("expected key=value, got '", 0) == 0) {
        want = m.substr(25, m.size() - 26);
    } else if (m.rfind("bad value for '", 0) == 0) {
        want = between("bad value for '", "': '") + "=";
    } else if (m[0] == '\'' && m.find("' does not apply to ") != std::string::npos) {
        want = between("'", "' does not apply to ") + "=";
    } else if (m[0] == '\'' && m.find("' is given twice for ") != std::string::npos) {
        want = between("'", "' is given twice for ") + "=";
    } else {
        return;
    }
    const std::size_t at = static_cast<std::size_t>(e.column() - 1);
    Check(at < line.size());
    Check(line.substr(at, want.size()) == want);
    // A whole word: the parser splits words at any white space.
    Check(at == 0 || std::isspace(static_cast<unsigned char>(line[at - 1])));
}

void CheckParsed(const LevelMap& map) {
    Check(map.OfKind('S').size() == 1 && map.OfKind('f').size() == 1);
    Check(map.OfKind('E').size() <= 1);
    Check(map.cellSize > 0.0f && map.cellSize <= 100.0f);
    Check(map.wallHeight > 0.0f && map.wallHeight <= 100.0f);
    for (const MapObject& o : map.objects) {
        Check(map.At(o.line, o.column) == o.kind);
        Check(map.ObjectAt(o.line, o.column) == &o);
        // Closed level: nothing walkable beside the outside.
        Check(map.At(o.line - 1, o.column) != ' ' && map.At(o.line + 1, o.column) != ' ' &&
              map.At(o.line, o.column - 1) != ' ' && map.At(o.line, o.column + 1) != ' ');
        if (o.kind == 'k' || o.kind == 's') Check(o.Has("key"));
        // Every reference the sidecar gave points at a cell of the right kind.
        const char* refKey = o.kind == 'M' ? "points" : o.kind == 'W' ? "out" : "target";
        const char want = o.kind == 'M' ? 'p' : o.kind == 'W' ? 'w' : 'x';
        if (o.kind == 'M' || o.kind == 'W' || o.kind == 'X')
            for (const MapCellRef& r : map.Cells(o, refKey))
                Check(map.At(r.line, r.column) == want);
    }
}

void Build(const LevelMap& map) {
    Engine engine(EngineConfig{.name = "fuzz", .inMemorySettings = true});
    engine.log().SetPrintLevel(static_cast<LogLevel>(static_cast<int>(LogLevel::Error) + 1));
    static const GameAnimations animations = MakeGameAnimations();
    const LevelBuild build = BuildLevel(engine, map, &animations);
    Check(build.heroPlace != nullptr);
    Check(build.doors.size() ==
          map.OfKind('D').size() + map.OfKind('d').size() + map.OfKind('E').size());
    Check(build.monsters.size() == map.OfKind('M').size());
    Check(build.screamers.size() == map.OfKind('X').size() &&
          build.screamTargets.size() == build.screamers.size());
    Check(build.lamps.size() == map.OfKind('L').size() &&
          build.flickering.size() == build.lamps.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view mapText = input.substr(0, nul);
    const std::string_view sideText =
        nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    LevelMap map;
    try {
        map = ParseLevelMap(mapText, sideText, "fuzz.map", "fuzz.side");
    } catch (const MapError& e) {
        Check(e.file() == "fuzz.map" || e.file() == "fuzz.side");
        const std::string_view text = e.file() == "fuzz.map" ? mapText : sideText;
        Check(e.line() >= 1 && e.line() <= LineCount(text));
        Check(e.column() >= 1);
        Check(!e.message().empty());
        if (e.file() == "fuzz.side") CheckSidecarColumn(e, sideText);
        return 0;
    }
    CheckParsed(map);
    if (size <= kBuildMaxBytes && map.objects.size() <= kBuildMaxObjects) Build(map);
    return 0;
}
