/*
 * Pins down how marked-up text is split into styled runs, how colour values are read and how a
 * text label exposes the result. Recognised tags change the style of the text they enclose, while
 * anything the parser does not accept stays in the output as literal characters. The first tests
 * call the parsing functions directly; the last goes through a Text component, whose runs must
 * keep up with later changes to its fields.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/ui/RichText.h"
#include "engine/ui/Text.h"

namespace karvoth::testing {

namespace {

const Color kBase = Color::white();
const Color kGreen = Color::FromBytes(0, 128, 0);
const Color kRed = Color::FromBytes(255, 0, 0);
const Color kOrange = Color::FromBytes(255, 165, 0);
const Color kGrey = Color::FromBytes(0xaa, 0xaa, 0xaa);

struct RichCase {
    const char* what;
    std::string text;
    std::vector<TextRun> runs;
};

// Builds an expected run. Only colour and bold vary here; italic and size keep their untagged
// values, false and 0.
TextRun R(std::string t, Color c = kBase, bool bold = false) {
    return TextRun{std::move(t), c, bold, false, 0};
}

}  // namespace

TEST(UiRichText, TagsBecomeRuns) {
    // Rejected markup must not split the text either: "x</b>y" and the bad colour line each come
    // back as one run, closing tag included. In the nested case "b" keeps the outer red while
    // adding bold, and "c" returns to the base style once both tags are closed.
    const RichCase cases[] = {
        {"plain", "hello", {R("hello")}},
        {"empty", "", {}},
        {"join line", "<color=green>Bob joined</color>", {R("Bob joined", kGreen)}},
        {"left line", "<color=red>Ann left</color>", {R("Ann left", kRed)}},
        {"death line", "<color=orange>Kim died</color>", {R("Kim died", kOrange)}},
        {"own name", "<color=#aaaaaa>Me</color>", {R("Me", kGrey)}},
        {"use prompt", "<b>E</b> to use", {R("E", kBase, true), R(" to use")}},
        {"nested", "<color=red>a<b>b</b></color>c", {R("a", kRed), R("b", kRed, true), R("c")}},
        {"unclosed tag applies to the rest", "<b>bold", {R("bold", kBase, true)}},
        {"quoted value", "<color=\"#00ff00\">x</color>", {R("x", Color(0, 1, 0, 1))}},
        {"stray less-than", "a<b", {R("a<b")}},
        {"unknown tag", "<foo>bar</foo>", {R("<foo>bar</foo>")}},
        {"closing with nothing open", "x</b>y", {R("x</b>y")}},
        {"bad colour", "<color=nocolour>t</color>", {R("<color=nocolour>t</color>")}},
        {"stripped chat line", "abc", {R("abc")}},
        {"line break kept", "one\n<b>two</b>", {R("one\n"), R("two", kBase, true)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<TextRun> runs = ParseRichText(c.text, kBase);
        // Stops the test on a count mismatch, because the loop below indexes both lists with the
        // same i.
        ASSERT_EQ(runs.size(), c.runs.size());
        for (size_t i = 0; i < runs.size(); ++i) {
            EXPECT_EQ(runs[i].text, c.runs[i].text) << i;
            EXPECT_EQ(runs[i].bold, c.runs[i].bold) << i;
            EXPECT_NEAR(runs[i].color.r, c.runs[i].color.r, 1e-6f) << i;
            EXPECT_NEAR(runs[i].color.g, c.runs[i].color.g, 1e-6f) << i;
            EXPECT_NEAR(runs[i].color.b, c.runs[i].color.b, 1e-6f) << i;
        }
    }
}

TEST(UiRichText, SizeAndItalicTags) {
    std::vector<TextRun> runs = ParseRichText("<size=40><i>big</i></size> small", kBase);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].size, 40);
    EXPECT_TRUE(runs[0].italic);
    // A size of 0 marks a run outside any size tag.
    EXPECT_EQ(runs[1].size, 0);
    // A negative size makes the tag invalid, so it stays visible as text.
    EXPECT_EQ(ParseRichText("<size=-3>x", kBase)[0].text, "<size=-3>x");
}

TEST(UiRichText, StripKeepsWhatTheReaderSees) {
    EXPECT_EQ(StripRichText("<color=red>Ann</color> left"), "Ann left");
    EXPECT_EQ(StripRichText("<b>E</b> to use"), "E to use");
    // Stripping follows the same rule as parsing: only recognised tags disappear, so a plain
    // less-than sign and an unknown tag survive.
    EXPECT_EQ(StripRichText("2 < 3 and <x>"), "2 < 3 and <x>");
}

TEST(UiRichText, ColourValues) {
    struct C {
        const char* text;
        bool ok;
        Color want;
    };
    // Short hex forms double each digit, so "#0f08" reads as 00, ff, 00, 88 and its alpha is 136 /
    // 255. Without alpha digits the colour is opaque. Names ignore case but must match in full,
    // and five hex digits fit no accepted form.
    const C cases[] = {
        {"#fff", true, Color(1, 1, 1, 1)},
        {"#ff000080", true, Color(1, 0, 0, 128 / 255.0f)},
        {"#0f08", true, Color(0, 1, 0, 0x88 / 255.0f)},
        {"RED", true, Color(1, 0, 0, 1)},
        {"grey", true, Color::FromBytes(128, 128, 128)},
        {"gray", true, Color::FromBytes(128, 128, 128)},
        {"#12345", false, {}},
        {"#ggg", false, {}},
        {"", false, {}},
        {"reddish", false, {}},
    };
    for (const auto& c : cases) {
        auto got = ParseColor(c.text);
        ASSERT_EQ(got.has_value(), c.ok) << c.text;
        // A rejected value holds no colour, so the result is dereferenced only for the accepted
        // cases.
        if (c.ok) {
            EXPECT_NEAR(got->r, c.want.r, 1e-6f) << c.text;
            EXPECT_NEAR(got->a, c.want.a, 1e-6f) << c.text;
        }
    }
}

TEST(UiRichText, TextLabelFollowsItsTextColourAndStyle) {
    Engine engine{EngineConfig{.name = "t", .inMemorySettings = true}};
    Text* t = engine.CreateGameObject("label")->AddComponent<Text>();
    t->SetText("<b>E</b> to use");
    ASSERT_EQ(t->runs().size(), 2u);
    // Writes the field without calling SetText again, so runs() has to notice the change by
    // itself. The run checked is the untagged " to use", which takes its colour from the label.
    t->color = kRed;
    EXPECT_EQ(t->runs()[1].color, kRed) << "runs follow a colour change";
    t->SetText("Need key");
    ASSERT_EQ(t->runs().size(), 1u);
    EXPECT_EQ(t->plainText(), "Need key");
    // The label's own style reaches text that has no tags.
    t->fontStyle = Text::FontStyle::Bold;
    EXPECT_TRUE(t->runs()[0].bold);
    // With rich text off, the tags are ordinary characters in both runs() and plainText().
    t->richText = false;
    t->SetText("<b>x</b>");
    EXPECT_EQ(t->runs()[0].text, "<b>x</b>");
    EXPECT_EQ(t->plainText(), "<b>x</b>");
}

}  // namespace karvoth::testing
