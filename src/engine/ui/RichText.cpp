/*
 * Turns tagged text into styled runs or plain text, and colour strings into colours. Walk scans
 * the text once and hands each candidate tag body to ParseTag. It keeps the tags that are open in
 * a list and passes stretches of text to a callback together with the style in force.
 * ParseRichText and StripRichText are two callbacks over that same walk, so both agree on what
 * counts as a tag. Nothing is kept between calls.
 */
#include "engine/ui/RichText.h"

#include <array>
#include <charconv>

#include "engine/core/Text.h"

namespace karvoth {

namespace {

struct NamedColor {
    const char* name;
    uint32_t rgb;
};
// Packed as red, green, blue from the high byte down. The count must match the list: a shorter
// list would leave entries with a null name for ParseColor to compare against.
constexpr std::array<NamedColor, 23> kNamedColors{{
    {"aqua", 0x00ffff},    {"black", 0x000000},    {"blue", 0x0000ff},      {"brown", 0xa52a2a},
    {"cyan", 0x00ffff},    {"darkblue", 0x0000a0}, {"fuchsia", 0xff00ff},   {"green", 0x008000},
    {"grey", 0x808080},    {"gray", 0x808080},     {"lightblue", 0xadd8e6}, {"lime", 0x00ff00},
    {"magenta", 0xff00ff}, {"maroon", 0x800000},   {"navy", 0x000080},      {"olive", 0x808000},
    {"orange", 0xffa500},  {"purple", 0x800080},   {"red", 0xff0000},       {"silver", 0xc0c0c0},
    {"teal", 0x008080},    {"white", 0xffffff},    {"yellow", 0xffff00},
}};

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Removes one pair of matching quotes. A lone or mismatched quote stays in the value, which then
// fails as a colour or a number.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

enum class TagKind { Color, Bold, Italic, Size };

// The colour counts only for an opening Color tag and the size only for an opening Size tag;
// closing tags are matched by kind alone.
struct Tag {
    TagKind kind;
    bool closing;
    Color color;
    int size = 0;
};

// Reads the tag body between '<' and '>'; nullopt when it is not a known tag.
std::optional<Tag> ParseTag(std::string_view body) {
    bool closing = !body.empty() && body.front() == '/';
    if (closing) body.remove_prefix(1);
    std::string_view name = body;
    std::string_view value;
    // Splits at the first equals sign, so "size=20" gives the name "size" and the value "20".
    size_t eq = body.find('=');
    if (eq != std::string_view::npos) {
        name = body.substr(0, eq);
        value = Unquote(body.substr(eq + 1));
    }
    if (EqualsIgnoreCase(name, "b") || EqualsIgnoreCase(name, "i")) {
        // Bold and italic take no value, so "b=1" is refused and stays in the text as typed.
        if (eq != std::string_view::npos) return std::nullopt;
        return Tag{EqualsIgnoreCase(name, "b") ? TagKind::Bold : TagKind::Italic, closing, {}, 0};
    }
    if (EqualsIgnoreCase(name, "color")) {
        if (closing)
            return eq == std::string_view::npos
                       ? std::optional<Tag>(Tag{TagKind::Color, true, {}, 0})
                       : std::nullopt;
        auto c = ParseColor(value);
        if (!c) return std::nullopt;
        return Tag{TagKind::Color, false, *c, 0};
    }
    if (EqualsIgnoreCase(name, "size")) {
        if (closing)
            return eq == std::string_view::npos
                       ? std::optional<Tag>(Tag{TagKind::Size, true, {}, 0})
                       : std::nullopt;
        int n = 0;
        auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
        // The whole value must be a number: "20px" stops at the p and is refused, as are an empty
        // or overflowing value. Zero is refused too, because a run size of 0 means the label's own
        // size.
        if (ec != std::errc() || end != value.data() + value.size() || n <= 0) return std::nullopt;
        return Tag{TagKind::Size, false, {}, n};
    }
    return std::nullopt;
}

struct Style {
    Color color;
    bool bold;
    bool italic;
    int size;
};

template <class OnText>
void Walk(std::string_view text, const Style& base, OnText&& onText) {
    std::vector<Tag> open;
    // Replays the open tags over the base in the order they were opened, so the later of two
    // colours wins. With red then blue open the text is blue, and closing blue brings red back
    // without any saved style.
    auto current = [&] {
        Style s = base;
        for (const Tag& t : open) {
            switch (t.kind) {
                case TagKind::Color:
                    s.color = t.color;
                    break;
                case TagKind::Bold:
                    s.bold = true;
                    break;
                case TagKind::Italic:
                    s.italic = true;
                    break;
                case TagKind::Size:
                    s.size = t.size;
                    break;
            }
        }
        return s;
    };
    size_t i = 0;
    std::string pending;
    // Must run before the open list changes, because the style is worked out here and not when the
    // characters were collected.
    auto flush = [&] {
        if (!pending.empty()) onText(pending, current());
        pending.clear();
    };
    while (i < text.size()) {
        char c = text[i];
        if (c == '<') {
            size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                // In "a < b <i>c" the first candidate body is " b <i", which is no tag. Only its
                // "<" is then taken as text, so the scan still reaches the real i tag.
                std::optional<Tag> tag = ParseTag(text.substr(i + 1, close - i - 1));
                if (tag) {
                    if (!tag->closing) {
                        flush();
                        open.push_back(*tag);
                        i = close + 1;
                        continue;
                    }
                    // Ends the innermost open tag of its kind; none open: literal.
                    for (size_t k = open.size(); k-- > 0;) {
                        if (open[k].kind == tag->kind) {
                            flush();
                            // The closed tag need not be the last one opened. After b, i, "x",
                            // closing b, "y", the x is bold and italic and the y is italic only.
                            open.erase(open.begin() + static_cast<std::ptrdiff_t>(k));
                            i = close + 1;
                            // An emptied tag marks the closing tag as used up. If no open tag
                            // matched, it stays set and the "<" falls through to the literal text
                            // below.
                            tag.reset();
                            break;
                        }
                    }
                    if (!tag) continue;
                }
            }
        }
        pending.push_back(c);
        ++i;
    }
    flush();
}

}  // namespace

std::optional<Color> ParseColor(std::string_view v) {
    if (!v.empty() && v.front() == '#') {
        std::string_view hex = v.substr(1);
        // Checked before the helpers below run, so they never compute with the -1 of a bad digit.
        for (char c : hex)
            if (HexDigit(c) < 0) return std::nullopt;
        // Multiplying by 17 doubles the digit: "a" is 10, giving 170, the same as "aa", and "f"
        // gives 255, which is 1.0.
        auto nibble = [&](size_t i) { return static_cast<float>(HexDigit(hex[i]) * 17) / 255.0f; };
        auto byte = [&](size_t i) {
            return static_cast<float>(HexDigit(hex[i]) * 16 + HexDigit(hex[i + 1])) / 255.0f;
        };
        switch (hex.size()) {
            case 3:
                return Color(nibble(0), nibble(1), nibble(2), 1.0f);
            case 4:
                return Color(nibble(0), nibble(1), nibble(2), nibble(3));
            case 6:
                return Color(byte(0), byte(2), byte(4), 1.0f);
            case 8:
                return Color(byte(0), byte(2), byte(4), byte(6));
            default:
                return std::nullopt;
        }
    }
    // Reached only without a leading "#". For orange, 0xffa500, the shifts and casts leave ff, a5
    // and 00.
    for (const NamedColor& n : kNamedColors)
        if (EqualsIgnoreCase(v, n.name))
            return Color::FromBytes(static_cast<uint8_t>(n.rgb >> 16),
                                    static_cast<uint8_t>(n.rgb >> 8), static_cast<uint8_t>(n.rgb));
    return std::nullopt;
}

std::vector<TextRun> ParseRichText(std::string_view text, Color baseColor, bool baseBold) {
    std::vector<TextRun> runs;
    Walk(text, Style{baseColor, baseBold, false, 0}, [&](const std::string& piece, const Style& s) {
        // Joins a piece to the previous run when the styles match, as when a b tag is opened and
        // closed with nothing inside. Neighbouring runs therefore differ in style.
        if (!runs.empty()) {
            TextRun& last = runs.back();
            if (last.color == s.color && last.bold == s.bold && last.italic == s.italic &&
                last.size == s.size) {
                last.text += piece;
                return;
            }
        }
        runs.push_back(TextRun{piece, s.color, s.bold, s.italic, s.size});
    });
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    Walk(text, Style{Color::white(), false, false, 0},
         [&](const std::string& piece, const Style&) { out += piece; });
    return out;
}

}  // namespace karvoth
