/*
 * Bakes the font faces into one atlas and turns styled text into positioned quads. Load reads the
 * files and packs a fixed set of characters per face, keeping glyph offsets and advances at the
 * baked size. Measure and Layout decode the text, look glyphs up through Find and scale them by
 * the wanted size over the baked size. They share the same scale rule, but only Layout wraps
 * lines, so Measure gives the unwrapped width.
 */
#include "engine/desktop/Font.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include <stb_truetype.h>

namespace karvoth {

namespace {

// The paths are tried in order and the first readable file wins. Load needs the regular face; the
// other three are optional.
const char* const kRegularPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
    "/usr/local/share/fonts/DejaVuSans.ttf",
};
const char* const kBoldPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf",
    "/usr/local/share/fonts/DejaVuSans-Bold.ttf",
};
const char* const kItalicPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-Oblique.ttf",
    "/usr/local/share/fonts/DejaVuSans-Oblique.ttf",
};
const char* const kBoldItalicPaths[] = {
    "/usr/share/fonts/truetype/dejavu/DejaVuSans-BoldOblique.ttf",
    "/usr/local/share/fonts/DejaVuSans-BoldOblique.ttf",
};

bool ReadFile(const char* path, std::vector<unsigned char>& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return false;
    out.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    // An empty file counts as unreadable, so ReadFirst goes on to the next path.
    return !out.empty();
}

template <size_t N>
bool ReadFirst(const char* const (&paths)[N], std::vector<unsigned char>& out) {
    for (const char* p : paths)
        if (ReadFile(p, out)) return true;
    return false;
}

}  // namespace

// The lead byte gives the length and the following bytes add six bits each. For C3 A9, the length
// is 2, C3 & 1F leaves 3, and 3 << 6 | 29 gives E9.
std::vector<uint32_t> DecodeUtf8(std::string_view s) {
    std::vector<uint32_t> out;
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Length 0 means a stray continuation byte or an invalid lead byte; the second test
        // catches a sequence cut off by the end of the text.
        if (len == 0 || i + static_cast<size_t>(len) > s.size()) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        uint32_t cp = len == 1 ? c : c & (0x7F >> len);
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + static_cast<size_t>(k)]);
            if ((cc & 0xC0) != 0x80) ok = false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) {
            out.push_back(0xFFFD);
            // Skips only the lead byte, so what follows is decoded anew: C3 followed by 'A' gives
            // U+FFFD and then 'A'.
            ++i;
            continue;
        }
        out.push_back(cp);
        i += static_cast<size_t>(len);
    }
    return out;
}

std::unique_ptr<FontAtlas> FontAtlas::Load(std::string* error) {
    std::vector<unsigned char> regular, bold, italic, boldItalic;
    if (!ReadFirst(kRegularPaths, regular)) {
        if (error) *error = "DejaVuSans.ttf not found (install fonts-dejavu-core)";
        return nullptr;
    }
    bool haveBold = ReadFirst(kBoldPaths, bold);
    bool haveItalic = ReadFirst(kItalicPaths, italic);
    bool haveBoldItalic = ReadFirst(kBoldItalicPaths, boldItalic);
    std::unique_ptr<FontAtlas> atlas(new FontAtlas());
    atlas->pixels_.assign(static_cast<size_t>(atlas->width_ * atlas->height_), 0);

    stbtt_fontinfo info;
    // The info keeps pointing into the file bytes, so `regular` must stay alive and unchanged
    // while it is used.
    if (!stbtt_InitFont(&info, regular.data(), stbtt_GetFontOffsetForIndex(regular.data(), 0))) {
        if (error) *error = "DejaVuSans.ttf could not be read";
        return nullptr;
    }
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    float scale = stbtt_ScaleForPixelHeight(&info, atlas->bakedSize_);
    // Both metrics are stored per pixel of text size. The descent is negative, so subtracting it
    // adds its height: 900, -100 and gap 200 at size 40 give scale 0.04, ascent 0.9 and line
    // height 1.2.
    atlas->ascent_ = asc * scale / atlas->bakedSize_;
    atlas->lineGap_ = (asc - desc + gap) * scale / atlas->bakedSize_;

    stbtt_pack_context pc;
    // Stride 0 means tightly packed rows. The one pixel of padding keeps neighbouring glyphs from
    // bleeding in when quads are drawn scaled.
    if (!stbtt_PackBegin(&pc, atlas->pixels_.data(), atlas->width_, atlas->height_, 0, 1,
                         nullptr)) {
        if (error) *error = "font atlas allocation failed";
        return nullptr;
    }
    stbtt_PackSetOversampling(&pc, 1, 1);
    // Latin with accents, and Cyrillic for nicknames and chat; the four
    // arrows point sound captions toward their source.
    struct Range {
        int first, count;
    };
    // First code point and count: {32, 95} covers 32 to 126. U+FFFD is packed because Find falls
    // back to it.
    const Range ranges[] = {{32, 95}, {160, 96}, {0x400, 96}, {0x2190, 4}, {0xFFFD, 1}};
    auto pack = [&](std::vector<unsigned char>& ttf, std::unordered_map<uint32_t, Glyph>& into) {
        for (const Range& r : ranges) {
            std::vector<stbtt_packedchar> chars(static_cast<size_t>(r.count));
            // A failure drops the whole range for this face, while the remaining ranges are still
            // tried.
            if (!stbtt_PackFontRange(&pc, ttf.data(), 0, atlas->bakedSize_, r.first, r.count,
                                     chars.data()))
                continue;  // atlas full: those glyphs fall back to '?'
            for (int k = 0; k < r.count; ++k) {
                stbtt_aligned_quad q;
                // The pen starts at 0 for each glyph, so the quad holds plain offsets from the
                // pen; the call also advances these variables.
                float px = 0, py = 0;
                stbtt_GetPackedQuad(chars.data(), atlas->width_, atlas->height_, k, &px, &py, &q,
                                    0);
                // A glyph with no width has nothing to draw and is left out, except the two
                // spaces, whose advance still has to move the pen.
                if (chars[size_t(k)].x1 == chars[size_t(k)].x0 && r.first + k != 32 &&
                    r.first + k != 160)
                    continue;
                into[static_cast<uint32_t>(r.first + k)] = {
                    q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, chars[size_t(k)].xadvance};
            }
        }
    };
    // The regular face is packed first, so it gets its room before the others and can back them up
    // in Find.
    pack(regular, atlas->faces_[0]);
    if (haveBold) pack(bold, atlas->faces_[1]);
    if (haveItalic) pack(italic, atlas->faces_[2]);
    if (haveBoldItalic) pack(boldItalic, atlas->faces_[3]);
    stbtt_PackEnd(&pc);
    return atlas;
}

const FontAtlas::Glyph* FontAtlas::Find(uint32_t cp, bool bold, bool italic) const {
    // The asked style, then the same weight upright, then regular.
    int want = (bold ? 1 : 0) + (italic ? 2 : 0);
    // Bold italic tries faces 3, 1 and 0; plain italic tries 2 and then 0.
    for (int face : {want, bold ? 1 : 0, 0}) {
        const auto& f = faces_[face];
        if (auto it = f.find(cp); it != f.end()) return &it->second;
    }
    // The replacement characters are looked up in the regular face only. If neither is there the
    // result is null, and the callers skip the character.
    for (uint32_t fallback : {0xFFFDu, uint32_t('?')})
        if (auto it = faces_[0].find(fallback); it != faces_[0].end()) return &it->second;
    return nullptr;
}

float FontAtlas::Measure(const std::vector<TextRun>& runs, float pixelSize, float runScale) const {
    // The width carries over from run to run, since a change of style doesn't end the line.
    float w = 0, best = 0;
    for (const TextRun& r : runs) {
        // A run's own size counts only when runScale is also positive. At baked size 40, size 30
        // with runScale 2 gives 60 / 40 = 1.5, while an unsized run at 20 pixels gives 0.5.
        float s = (r.size > 0 && runScale > 0 ? r.size * runScale : pixelSize) / bakedSize_;
        for (uint32_t cp : DecodeUtf8(r.text)) {
            if (cp == '\n') {
                best = std::max(best, w);
                w = 0;
                continue;
            }
            if (const Glyph* g = Find(cp, r.bold, r.italic)) w += g->advance * s;
        }
    }
    // The last line has no '\n' to record it, so it is compared here.
    return std::max(best, w);
}

float FontAtlas::Layout(const std::vector<TextRun>& runs, float pixelSize, float x, float y,
                        float maxWidth, std::vector<GlyphQuad>& out, float runScale) const {
    float penX = x, baseline = y + ascent(pixelSize);
    // The line height follows pixelSize alone; a run with a larger size of its own doesn't spread
    // the lines.
    float lh = lineHeight(pixelSize);
    // Word wrapping: remember where the current word started so it can move.
    size_t wordStart = out.size();
    float wordStartX = penX;
    for (const TextRun& r : runs) {
        float s = (r.size > 0 && runScale > 0 ? r.size * runScale : pixelSize) / bakedSize_;
        for (uint32_t cp : DecodeUtf8(r.text)) {
            if (cp == '\n') {
                penX = x;
                baseline += lh;
                wordStart = out.size();
                wordStartX = penX;
                continue;
            }
            const Glyph* g = Find(cp, r.bold, r.italic);
            if (!g) continue;
            // A space moves the pen without adding a quad and is never wrapped itself, so it may
            // pass maxWidth. The next word starts after it.
            if (cp == ' ') {
                penX += g->advance * s;
                wordStart = out.size();
                wordStartX = penX;
                continue;
            }
            float adv = g->advance * s;
            // The last test leaves a word that already starts the line in place, so one wider than
            // maxWidth runs over. With x 0, maxWidth 100, advances of 10 and a word begun at 70,
            // its fourth glyph would end at 110: the first three shift left by 70 and the fourth
            // lands at 30 on the next line.
            if (maxWidth > 0 && penX + adv - x > maxWidth && wordStartX > x) {
                // Move the word so far to the next line.
                float shift = wordStartX - x;
                // Starts at the word's first quad, so earlier words and quads already in `out`
                // stay put. The word may span several runs.
                for (size_t i = wordStart; i < out.size(); ++i) {
                    out[i].x0 -= shift;
                    out[i].x1 -= shift;
                    out[i].y0 += lh;
                    out[i].y1 += lh;
                }
                penX -= shift;
                baseline += lh;
                // The word now starts the line, so it can't be moved down a second time.
                wordStartX = x;
            }
            out.push_back({penX + g->x0 * s, baseline + g->y0 * s, penX + g->x1 * s,
                           baseline + g->y1 * s, g->u0, g->v0, g->u1, g->v1, r.color});
            penX += adv;
        }
    }
    // Baseline minus ascent is the top of the last line. With no runs the result is y plus one
    // line height.
    return baseline - ascent(pixelSize) + lh;
}

}  // namespace karvoth
