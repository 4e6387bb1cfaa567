// The title page at the screen shapes players bring: the button column and
// the name field under it stay apart and on screen, from 4:3 to a phone held
// sideways (where Quit used to sit on YOUR NAME).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "support/GameWorld.h"
#include "engine/ui/RectTransform.h"

namespace karvoth::testing {
namespace {

Rect ScreenRectOf(Engine& e, const char* name) {
    GameObject* o = e.Find(name);
    EXPECT_NE(o, nullptr) << name;
    auto* rt = o ? o->GetComponent<RectTransform>() : nullptr;
    return rt ? rt->worldRect() : Rect{};
}

bool Apart(const Rect& a, const Rect& b) {
    return a.xMax() <= b.x || b.xMax() <= a.x || a.yMax() <= b.y || b.yMax() <= a.y;
}

TEST(MainMenuLayout, ButtonsAndTheNameFieldStayApartAtEveryScreenShape) {
    GameWorld w;
    w.Boot("MainMenu");
    Engine& e = w.engine();
    const char* column[] = {"PlayBt", "StagesBt", "MultiplayerBt", "SettingsBt", "QuitBt"};
    const char* below[] = {"NameTitle", "NameInput"};
    struct Screen {
        int w, h;
    };
    for (Screen s : {Screen{1280, 720}, Screen{1024, 768}, Screen{1920, 1080}, Screen{844, 390},
                     Screen{2532, 1170}, Screen{2400, 1080}}) {
        const std::string at = std::to_string(s.w) + "x" + std::to_string(s.h);
        e.platform().screenWidth = s.w;
        e.platform().screenHeight = s.h;
        e.RunFrames(2);
        for (size_t i = 0; i < std::size(column); ++i) {
            const Rect b = ScreenRectOf(e, column[i]);
            EXPECT_GT(b.height, 0.0f) << at << " " << column[i];
            EXPECT_GE(b.y, 0.0f) << at << " " << column[i] << " below the screen";
            EXPECT_LE(b.yMax(), float(s.h)) << at << " " << column[i] << " above the screen";
            for (const char* n : below)
                EXPECT_TRUE(Apart(b, ScreenRectOf(e, n))) << at << ": " << column[i] << " covers " << n;
            if (i > 0)
                EXPECT_TRUE(Apart(b, ScreenRectOf(e, column[i - 1])))
                    << at << ": " << column[i] << " covers " << column[i - 1];
        }
        // A screen with room to spare keeps the column at its full size.
        // (The canvas scale blends the width and height ratios to 2560x1440.)
        const float scale = std::sqrt(float(s.w) / 2560.0f * float(s.h) / 1440.0f);
        if (s.w * 9 <= s.h * 16) EXPECT_NEAR(ScreenRectOf(e, "PlayBt").height / scale, 104.0f, 0.5f) << at;
    }
}

}  // namespace
}  // namespace karvoth::testing
