// The note pages and scare faces: readable, inside their pages, the same on
// every run, and every note of the shipped levels has its page.
#include <gtest/gtest.h>

#include <filesystem>

#include "content/GameContent.h"
#include "content/LevelMap.h"
#include "content/Pictures.h"

namespace karvoth::testing {
namespace {

// Brightness from 0 for black to 1 for white, since the weights add up to 1. Alpha is ignored and
// nothing checks the bounds, so x and y must lie inside the picture.
float Luma(const Picture& p, int x, int y) {
    const uint8_t* px = &p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4];
    return (0.3f * px[0] + 0.59f * px[1] + 0.11f * px[2]) / 255.0f;
}

TEST(Pictures, NotesAreInkOnPaperAndTheWritingStaysOnThePage) {
    for (int i = 0; i < kNoteCount; ++i) {
        const Picture p = MakeNotePicture(i);
        ASSERT_EQ(p.name, "Note" + std::to_string(i + 1));
        // Stops the test here on a short buffer, because the loops below index four bytes for
        // every pixel.
        ASSERT_EQ(p.rgba.size(), size_t(p.width) * size_t(p.height) * 4);
        int ink = 0, paper = 0, nearRight = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x) {
                const float l = Luma(p, x, y);
                // Mostly transparent pixels are neither ink nor paper, whatever colour they hold.
                if (p.rgba[(size_t(y) * size_t(p.width) + size_t(x)) * 4 + 3] < 128) continue;
                // Tones from 0.3 to 0.55 count as neither, so half-dark pixels don't sway the
                // share.
                if (l < 0.3f) {
                    ++ink;
                    // Counts ink in the last 21 columns, which must stay empty.
                    nearRight += x > p.width - 22;
                } else if (l > 0.55f) {
                    ++paper;
                }
            }
        // 5 ink pixels to 95 of paper give 0.05. With neither, 0/0 is NaN and both range checks
        // fail.
        const float share = float(ink) / float(ink + paper);
        EXPECT_GT(share, 0.02f) << p.name << ": too little writing to read";
        EXPECT_LT(share, 0.25f) << p.name << ": a blot, not writing";
        EXPECT_EQ(nearRight, 0) << p.name << ": the writing runs off the page";
        EXPECT_EQ(MakeNotePicture(i).rgba, p.rgba) << p.name << " differs between runs";
    }
    // Catches a generator that ignores its index.
    EXPECT_NE(MakeNotePicture(0).rgba, MakeNotePicture(1).rgba);
}

TEST(Pictures, ScareFacesAreDarkWithAPaleFaceInTheMiddle) {
    for (int i = 0; i < kScareCount; ++i) {
        const Picture p = MakeScarePicture(i);
        ASSERT_EQ(p.name, "Screemer" + std::to_string(i));
        float corners = 0, centre = 0;
        int n = 0;
        // Walks 20 pixels in from two opposite corners, so corners sums 40 samples and centre 20;
        // hence the 2 * n below.
        for (int d = 0; d < 20; ++d) {
            corners += Luma(p, d, d) + Luma(p, p.width - 1 - d, p.height - 1 - d);
            centre += Luma(p, p.width / 2 + d - 10, p.height / 2 - p.height / 8);  // between the eyes
            ++n;
        }
        EXPECT_LT(corners / (2 * n), 0.08f) << p.name;
        EXPECT_GT(centre / n, 0.25f) << p.name;
    }
}

TEST(Pictures, EveryShippedNoteHasItsPage) {
    const auto names = NotePictureNames();
    ASSERT_EQ(names.size(), size_t(kNoteCount));
    const std::filesystem::path dir = std::filesystem::path(KARVOTH_CONTENT_DIR) / "levels";
    int notes = 0;
    for (std::string_view level : kLevelNames) {
        LevelMap m = LoadLevelMap(dir, std::string(level));
        for (const MapObject* n : m.OfKind('n')) {
            ++notes;
            const int img = m.Int(*n, "img", 0);
            // The index counts from 0 while the names count from 1: img 0 is Note1.
            EXPECT_GE(img, 0) << level;
            EXPECT_LT(img, kNoteCount) << level << " " << n->line << ":" << n->column;
        }
    }
    // Without this floor, maps that yield no notes would pass unchecked.
    EXPECT_GE(notes, 2) << "Level1 alone has two";
}

}  // namespace
}  // namespace karvoth::testing
