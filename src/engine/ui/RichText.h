#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Color.h"

namespace karvoth {

// One stretch of text drawn with one style.
struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    bool italic = false;
    int size = 0;  // font size in reference units; 0 keeps the label's size
    bool operator==(const TextRun&) const = default;
};

// Splits text with <color=...>, <b>, <i> and <size=N> tags into runs. Tags
// nest; a closing tag ends the innermost open tag of its kind. Anything that
// is not a well-formed known tag (a stray "<", an unknown tag, a closing tag
// with nothing open) is kept as literal text. Tags still open at the end
// simply apply to the rest. Line breaks stay inside the runs' text.
std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, bool baseBold = false);

// The text without its tags (what a player reads).
std::string StripRichText(std::string_view text);

// "#rgb", "#rgba", "#rrggbb", "#rrggbbaa" or a colour name (red, green,
// blue, white, black, yellow, orange, grey/gray, cyan, magenta, lime,
// purple, brown, silver, maroon, navy, olive, teal, aqua, fuchsia,
// darkblue, lightblue). Case-insensitive names; nullopt when not a colour.
std::optional<Color> ParseColor(std::string_view value);

}  // namespace karvoth
