// First-run hints: each shown once, near the first item of its kind, and
// remembered across a restart in the settings store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "content/FirstHints.h"
#include "engine/store/SettingsStore.h"
#include "player/HeroScr.h"
#include "support/GameWorld.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

class FirstHints : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::remove_all(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // A game on Level1 with its settings stored in `dir`.
    std::unique_ptr<GameWorld> Start() {
        EngineConfig c = TestConfig("hints");
        c.inMemorySettings = false;
        c.dataDir = dir.string();
        auto w = std::make_unique<GameWorld>(c);
        w->Boot("Level1");
        return w;
    }
    static FirstHintsScr* Hints(GameWorld& w) {
        return w.engine().Find("Canvas")->GetComponent<FirstHintsScr>();
    }
    // Stands the hero by the first item that `pick` accepts.
    static void GoTo(GameWorld& w, bool (*pick)(const ItemsScr&)) {
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
            if (auto* it = o->GetComponent<ItemsScr>(); it && pick(*it)) {
                w.gm()->CurrentHero->transform().SetPosition(o->transform().position());
                return;
            }
        FAIL() << "no such item in Level1";
    }
    // Runs until a hint containing `words` shows, for at most `seconds`.
    static bool Shows(GameWorld& w, const std::string& words, float seconds) {
        for (float t = 0; t < seconds; t += 0.25f) {
            w.Run(0.25f);
            if (Hints(w)->shown().find(words) != std::string::npos) return true;
        }
        return false;
    }

    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("karvoth-hints-" + std::to_string(::getpid()));
};

bool Drawer(const ItemsScr& it) { return it.IsDesc; }
bool Door(const ItemsScr& it) { return it.IsDoor; }
bool Wardrobe(const ItemsScr& it) { return it.IsShkaf; }

TEST_F(FirstHints, EachShowsOnceNearItsItemAndNotAgainAfterARestart) {
    struct Case {
        bool (*item)(const ItemsScr&);
        const char* says;
        int bit;
    } cases[] = {{Drawer, "to open a drawer", FirstHintsScr::kUse},
                 {Door, "for the flashlight", FirstHintsScr::kFlashlight},
                 {Wardrobe, "to crouch", FirstHintsScr::kCrouch}};
    {
        auto w = Start();
        for (const Case& c : cases) {
            GoTo(*w, c.item);
            EXPECT_TRUE(Shows(*w, c.says, 3 * FirstHintsScr::kShowFor)) << c.says;
            EXPECT_TRUE(Hints(*w)->Caption->activeSelf()) << c.says;
            EXPECT_NE(w->engine().settings().GetInt(kFirstHintsKey, 0) & c.bit, 0) << c.says;
        }
        // Back by the drawer once every hint has had its turn: nothing again.
        w->Run(FirstHintsScr::kShowFor + 0.5f);
        GoTo(*w, Drawer);
        EXPECT_FALSE(Shows(*w, "to open a drawer", 2.0f));
        EXPECT_FALSE(Hints(*w)->Caption->activeSelf());
    }
    auto again = Start();
    for (const Case& c : cases) {
        GoTo(*again, c.item);
        EXPECT_FALSE(Shows(*again, c.says, 2.0f)) << c.says << " came back after a restart";
    }
    EXPECT_EQ(Hints(*again)->shown(), "");
}

TEST_F(FirstHints, AHintNotYetShownStillComesAfterARestart) {
    {
        auto w = Start();
        GoTo(*w, Drawer);
        ASSERT_TRUE(Shows(*w, "to open a drawer", FirstHintsScr::kShowFor));
    }
    auto again = Start();
    GoTo(*again, Wardrobe);
    EXPECT_TRUE(Shows(*again, "to crouch", 3 * FirstHintsScr::kShowFor));
}

// Caught while a hint shows: the caption goes at once instead of sitting
// over the scare picture and the death screen.
TEST_F(FirstHints, ADeathEndsTheHintOnScreen) {
    auto w = Start();
    GoTo(*w, Drawer);
    ASSERT_TRUE(Shows(*w, "to open a drawer", FirstHintsScr::kShowFor));
    w->gm()->CurrentHero->GetComponent<HeroScr>()->Die(true, 0, 27);
    w->Run(0.2f);
    EXPECT_FALSE(Hints(*w)->Caption->activeSelf());
    EXPECT_EQ(Hints(*w)->shown(), "");
}

}  // namespace
}  // namespace karvoth::testing
