/*
 * Checks the glyph atlas behind the interface text, both single lookups and laid-out runs. The
 * fixture loads the atlas afresh for each test and skips where no font is installed. Sizes are
 * compared with each other, not with fixed numbers, so the checks do not hang on exact font
 * metrics.
 */
#include <gtest/gtest.h>

#include <memory>

#include "engine/desktop/Font.h"

namespace karvoth::testing {

namespace {

// The interface font as the renderer loads it (DejaVu from fonts-dejavu).
class FontAtlasTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string err;
        font = FontAtlas::Load(&err);
        if (!font) GTEST_SKIP() << "no interface font: " << err;
    }
    std::unique_ptr<FontAtlas> font;
};

}  // namespace

TEST_F(FontAtlasTest, EveryStyleAndScriptHasGlyphs) {
    struct Case {
        uint32_t cp;
        const char* what;
    } cases[] = {
        {'A', "Latin"}, {0xE9, "accented Latin"}, {0x416, "Cyrillic"}, {0x44F, "Cyrillic small"}};
    for (const Case& c : cases)
        for (int style = 0; style < 4; ++style) {
            // The two low bits of style become the two flags: 0 sets neither, 1 the first, 2 the
            // second and 3 both.
            const FontAtlas::Glyph* g = font->Find(c.cp, style & 1, style & 2);
            ASSERT_NE(g, nullptr) << c.what << " style " << style;
            EXPECT_GT(g->x1, g->x0) << c.what << " style " << style << " has ink";
        }
    // Styles are distinct faces, not the regular one reused.
    EXPECT_NE(font->Find('A', false, false), font->Find('A', true, false));
    EXPECT_NE(font->Find('A', false, false), font->Find('A', false, true));
    EXPECT_NE(font->Find('A', true, false), font->Find('A', true, true));
    // A code point the font lacks still draws something (the replacement mark).
    EXPECT_NE(font->Find(0x4E00, false, false), nullptr);
}

TEST_F(FontAtlasTest, LayoutWrapsAtTheWidthAndBreaksLines) {
    std::vector<TextRun> runs{{"one two three four", Color::white()}};
    // The unwrapped width, from which the wrapping limit below is derived, so the text is sure to
    // be too long for it.
    float width = font->Measure(runs, 20.0f);
    std::vector<GlyphQuad> oneLine, wrapped;
    // A width of 0 means no wrapping here.
    float h1 = font->Layout(runs, 20.0f, 0, 0, 0, oneLine);
    float h2 = font->Layout(runs, 20.0f, 0, 0, width * 0.5f, wrapped);
    // Wrapping moves glyphs but must neither lose nor add any.
    EXPECT_EQ(oneLine.size(), wrapped.size());
    EXPECT_GT(h2, h1 * 1.5f) << "wrapped onto more lines";
    // One unit of slack past the limit allows for glyph edges.
    for (const GlyphQuad& q : wrapped) EXPECT_LE(q.x1, width * 0.5f + 1.0f);

    std::vector<TextRun> two{{"a\nb", Color::white()}};
    std::vector<GlyphQuad> q;
    font->Layout(two, 20.0f, 0, 0, 0, q);
    // Three characters give two quads, as the line break draws nothing.
    ASSERT_EQ(q.size(), 2u);
    EXPECT_GT(q[1].y0, q[0].y0 + 10.0f) << "the second line is below";
    // Bold is wider than regular.
    std::vector<TextRun> bold{{"Karvoth", Color::white(), true}},
        regular{{"Karvoth", Color::white()}};
    EXPECT_GT(font->Measure(bold, 30), font->Measure(regular, 30));
}

}  // namespace karvoth::testing
