// First-run hints: each shown once, near the first item of its kind, and
// remembered across a restart in the settings store.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "content/FirstHints.h"
#include "engine/input/InputSystem.h"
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
    static HeroScr& Hero(GameWorld& w) { return *w.gm()->CurrentHero->GetComponent<HeroScr>(); }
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
        Hero(*w).IsLight = false;  // the flashlight hint waits for the dark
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
    Hero(*again).IsLight = false;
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
    Hero(*w).Die(true, 0, 27);
    w->Run(0.2f);
    EXPECT_FALSE(Hints(*w)->Caption->activeSelf());
    EXPECT_EQ(Hints(*w)->shown(), "");
}

// The flashlight hint tells of a key for a light that is off: it never
// covers a lit beam, goes when the player switches the light on, and is not
// used up by a door passed with the light on (nor in the half second a new
// battery blinks the light off).
TEST_F(FirstHints, TheFlashlightHintShowsOnlyWhileTheLightIsOff) {
    enum class Then { Wait, SwitchOn };
    struct Case {
        const char* what;
        bool lightOn;
        bool newBattery;  // the light runs empty by the door with a spare battery
        Then then;
        bool shows;
    } cases[] = {{"light on", true, false, Then::Wait, false},
                 {"light off", false, false, Then::Wait, true},
                 {"switched on while shown", false, false, Then::SwitchOn, true},
                 {"blink for a new battery", true, true, Then::Wait, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(dir);
        auto w = Start();
        HeroScr& hero = Hero(*w);
        hero.IsLight = c.lightOn;
        if (c.newBattery) {
            w->gm()->Energy = 0.0f;
            w->gm()->EnergyBatteries = 1;
        }
        GoTo(*w, Door);
        EXPECT_EQ(Shows(*w, "for the flashlight", 3 * FirstHintsScr::kShowFor), c.shows);
        EXPECT_EQ((w->engine().settings().GetInt(kFirstHintsKey, 0) & FirstHintsScr::kFlashlight) != 0,
                  c.shows)
            << "stored as shown";
        if (c.newBattery) {
            EXPECT_EQ(w->gm()->EnergyBatteries, 0) << "the battery was used by the door";
            EXPECT_TRUE(hero.IsLight) << "and the light came back";
        }
        if (c.then == Then::SwitchOn) {
            Input(w->engine()).script().TapKey(Key::F);
            w->Run(0.1f);
            ASSERT_TRUE(hero.IsLight);
            EXPECT_EQ(Hints(*w)->shown(), "");
            EXPECT_FALSE(Hints(*w)->Caption->activeSelf());
            // Off again: it was shown once, it does not come back.
            Input(w->engine()).script().TapKey(Key::F);
            EXPECT_FALSE(Shows(*w, "for the flashlight", 2.0f));
        } else if (c.shows) {
            EXPECT_TRUE(Hints(*w)->Caption->activeSelf());
        }
    }
}

}  // namespace
}  // namespace karvoth::testing
