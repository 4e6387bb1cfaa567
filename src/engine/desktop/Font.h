#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/math/Color.h"
#include "engine/ui/RichText.h"

namespace karvoth {

// Decodes UTF-8; bad bytes become U+FFFD.
std::vector<uint32_t> DecodeUtf8(std::string_view s);

// A glyph quad in pixels (origin top-left, y down) with atlas coordinates.
struct GlyphQuad {
    float x0, y0, x1, y1;
    float u0, v0, u1, v1;
    Color color;
};

// DejaVu Sans (regular, bold, oblique, bold oblique) baked into one 8-bit atlas at a fixed
// size; drawing scales the quads, so any text size uses the same atlas.
class FontAtlas {
public:
    // Null when no font file can be read (the caller logs and draws no text).
    static std::unique_ptr<FontAtlas> Load(std::string* error);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::vector<uint8_t>& pixels() const { return pixels_; }
    float bakedSize() const { return bakedSize_; }

    // Runs come from ParseRichText (engine/ui); a run's own size (reference
    // units, 0 = the label's) is scaled by `runScale` into pixels.
    // Width in pixels of the widest line at `pixelSize`.
    float Measure(const std::vector<TextRun>& runs, float pixelSize, float runScale = 0.0f) const;
    // Quads for `runs` at `pixelSize`, the first baseline at (x, y + ascent).
    // Lines break at '\n' and, when maxWidth > 0, at spaces past maxWidth.
    // Returns the bottom of the last line.
    float Layout(const std::vector<TextRun>& runs, float pixelSize, float x, float y,
                 float maxWidth, std::vector<GlyphQuad>& out, float runScale = 0.0f) const;
    float lineHeight(float pixelSize) const { return pixelSize * lineGap_; }
    float ascent(float pixelSize) const { return pixelSize * ascent_; }

    struct Glyph {
        float x0, y0, x1, y1;  // offsets from the pen at baked size
        float u0, v0, u1, v1;
        float advance;
    };
    const Glyph* Find(uint32_t codepoint, bool bold, bool italic = false) const;

private:
    int width_ = 2048, height_ = 1024;
    float bakedSize_ = 40.0f;
    float ascent_ = 0.8f, lineGap_ = 1.2f;
    std::vector<uint8_t> pixels_;
    // By style: regular, bold, italic, bold italic (a missing face falls back).
    std::unordered_map<uint32_t, Glyph> faces_[4];
};

}  // namespace karvoth
