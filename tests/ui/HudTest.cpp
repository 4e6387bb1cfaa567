// The in-game overlay in a real level: counters, prompts, notes, pause,
// death texts, game over, chat, the lobby's stage selector and captions.
#include <gtest/gtest.h>

#include <cmath>

#include "support/GameWorld.h"
#include "support/Aim.h"
#include "engine/audio/AudioRecorder.h"
#include "engine/audio/AudioSource.h"
#include "engine/audio/AudioSystem.h"
#include "engine/input/InputSystem.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Text.h"
#include "engine/ui/Ui.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"
#include "ui/SoundCaptionsScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// One room with a key card (B) and a note, a locked door B in the south
// wall, a second room behind it.
constexpr const char* kHall =
    "#########\n"
    "#S.f....#\n"
    "#..k....#\n"
    "#.......#\n"
    "#...n...#\n"
    "####D####\n"
    "#.......#\n"
    "#########\n";
// Each line is row:column, both counted from 1, and a setting for that cell. 3:4 is the k in the
// third row, 6:5 the D and 5:5 the n; the card and the door get the same key number.
constexpr const char* kHallSide =
    "3:4 key=2\n"
    "6:5 key=2\n"
    "5:5 img=2\n";

// Loads the hall afresh for each test. The tests then set fields of the manager or the hero
// directly, step the engine, and read what the overlay shows.
class Hud : public ::testing::Test {
protected:
    GameWorld w;
    GeneralScr* g = nullptr;
    CanvasScr* hud = nullptr;

    void SetUp() override {
        Engine& e = w.engine();
        // Shared with the builder below, which keeps its own reference, so the map outlives SetUp
        // for as long as the scene can be built.
        auto map = std::make_shared<LevelMap>(ParseLevelMap(kHall, kHallSide, "hud.map", "hud.side"));
        // Adds to the existing list instead of replacing it, so the game's own scenes stay in it.
        auto list = e.scenes().buildList();
        list.push_back("HudLevel1");
        e.scenes().SetBuildList(list);
        e.scenes().RegisterBuilder("HudLevel1", [map](Engine& en) {
            en.Instantiate(en.templates().Get("GeneralObj"));
            BuildLevel(en, *map);
            en.Instantiate(en.templates().Get("Canvas"));
        });
        // The scene is listed and registered before Go asks for it by name.
        w.Boot();
        w.Go("HudLevel1");
        e.Step(kDt);
        g = w.gm();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use g, hud and
        // hero() without checking them first.
        ASSERT_NE(g, nullptr);
        GameObject* c = e.Find("Canvas");
        ASSERT_NE(c, nullptr);
        hud = c->GetComponent<CanvasScr>();
        ASSERT_NE(hud, nullptr);
        ASSERT_NE(hero(), nullptr);
    }

    // Looked up on each call, so it follows CurrentHero; null when there is no hero.
    HeroScr* hero() const {
        return g->CurrentHero ? g->CurrentHero->GetComponent<HeroScr>() : nullptr;
    }
    // The first item of that type, or null. Doors carry the "Items" tag too, so the type has to be
    // compared.
    GameObject* Item(int32_t type) {
        for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
            if (auto* it = o->GetComponent<ItemsScr>(); it && it->ItemIdx == type) return o;
        return nullptr;
    }
    // Stands the hero `dist` away from a point on the side of `from` and
    // turns the view onto it.
    void Aim(Vector3 target, Vector3 from, float dist) {
        StandAndLookAt(*hero(), target, from, dist);
        // Gives the game a few frames to notice the new view before a test checks the prompt or
        // presses a key.
        w.engine().RunFrames(3, kDt);
    }
    // Holds the key for one step and steps again after the release, so that the next Press counts
    // as a new one.
    void Press(Key k) {
        Input(w.engine()).script().PressKey(k);
        w.engine().Step(kDt);
        Input(w.engine()).script().ReleaseKey(k);
        w.engine().Step(kDt);
    }
    // Found by position: the prompt has to stay the first child of the cross hair.
    GameObject* Prompt() { return &hud->CrossImgObj->transform().GetChild(0)->gameObject(); }
    std::string PromptText() { return Prompt()->GetComponent<Text>()->plainText(); }
    // A bar shows its level as the x scale of its fill, so 0.5 is half full. The child indices
    // follow the layout of the oxygen and flashlight groups.
    float FillOf(GameObject* group) {
        return group->transform().GetChild(2)->GetChild(0)->localScale().x;
    }
};

TEST_F(Hud, CountersAndBarsFollowTheManager) {
    // "HudLevel1" without "Level" is "Hud1", shown after "Stage ".
    EXPECT_EQ(hud->StageName, "Stage Hud1") << "'Level' is taken out of the scene name";
    g->Lives = 2;
    g->OxygenBalloons = 1;
    g->EnergyBatteries = 3;
    g->Oxygen = g->OxygenMax * 0.5f;
    g->Energy = g->EnergyMax * 0.25f;
    w.engine().Step(kDt);
    EXPECT_EQ(hud->LifeTx->text(), "2");
    EXPECT_EQ(hud->OxygenTx->text(), "1");
    EXPECT_EQ(hud->FlashlightTx->text(), "3");
    // The tolerance leaves room for what the step itself may use up.
    EXPECT_NEAR(FillOf(hud->OxygenObj), 0.5f, 0.01f);
    EXPECT_NEAR(FillOf(hud->FlashlightObj), 0.25f, 0.01f);
    // Raises the values again, to show that the bar and the counter follow upwards as well as
    // down.
    g->Oxygen = g->OxygenMax;
    g->Lives = 4;
    w.engine().Step(kDt);
    EXPECT_NEAR(FillOf(hud->OxygenObj), 1.0f, 0.01f);
    EXPECT_EQ(hud->LifeTx->text(), "4");
    // Single player: no chat button, player list or sign button.
    EXPECT_FALSE(hud->ChatBt->activeSelf());
    EXPECT_FALSE(hud->PlayersCount->activeSelf());
    EXPECT_FALSE(hud->SignBt->activeSelf());
}

TEST_F(Hud, ThePromptShowsOverAKeyCardAndNamesAMissingCardAtALockedDoor) {
    EXPECT_FALSE(Prompt()->activeSelf());
    GameObject* card = Item(1);
    ASSERT_NE(card, nullptr);
    // Approaches from where the hero already stands, so the spot lies on his side of the card.
    Aim(card->transform().position(), hero()->transform().position(), 1.2f);
    ASSERT_TRUE(Prompt()->activeSelf()) << "looking at the key card";
    EXPECT_EQ(PromptText(), "E to use");
    EXPECT_EQ(hud->CrossImgObj->GetComponent<Image>()->sprite, "UiCrossUse");
    EXPECT_NEAR(hud->CrossImgObj->GetComponent<Image>()->color.a, 155.0f / 255.0f, 1e-4f);

    GameObject* door = nullptr;
    // The map has a single locked door, so it does not matter that the loop keeps the last match.
    for (GameObject* o : w.engine().FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it && it->IsDoor && it->IsLocked) door = o;
    ASSERT_NE(door, nullptr);
    Vector3 d = door->transform().position();
    // Aims 1.5 above the door's origin from its -z side. The card was only looked at, never taken,
    // so the key is still missing.
    Aim(d + Vector3(0, 1.5f, 0), d + Vector3(0, 0, -3), 2.0f);
    ASSERT_TRUE(Prompt()->activeSelf()) << "looking at the locked door";
    EXPECT_EQ(PromptText(), "Need key");

    Aim(d + Vector3(0, 1.5f, 0), d + Vector3(0, 0, -3), 2.0f);
    // The hero stands on the -z side, so facing -z turns his back to the door while his position
    // stays the same.
    hero()->transform().SetRotation(Quaternion::LookRotation(Vector3(0, 0, -1)));
    w.engine().RunFrames(2, kDt);
    EXPECT_FALSE(Prompt()->activeSelf()) << "looking away";
    EXPECT_EQ(hud->CrossImgObj->GetComponent<Image>()->sprite, "UiCrossIdle");
}

TEST_F(Hud, TheCrossHairReadsAtEveryScreenSizeInBothStates) {
    // Its size follows the screen: 28 px at 1280x720, three times that at 4K.
    auto* rect = hud->CrossImgObj->GetComponent<RectTransform>();
    ASSERT_NE(rect, nullptr);
    struct Screen {
        int w, h;
    };
    for (Screen s : {Screen{1280, 720}, Screen{1920, 1080}, Screen{2560, 1440}, Screen{3840, 2160}}) {
        w.engine().platform().screenWidth = s.w;
        w.engine().platform().screenHeight = s.h;
        // No frame is stepped after the size change, so the rectangle must follow the platform's
        // screen size at once.
        const Rect r = rect->worldRect();
        EXPECT_GE(r.width, 24.0f) << s.w << "x" << s.h;
        // Compares shares of the screen height: 28 px at 720, 42 at 1080, 56 at 1440 and 84 at
        // 2160. The tolerance scales too, from half a pixel at 720 to 1.5 at 2160.
        EXPECT_NEAR(r.height / float(s.h), 28.0f / 720.0f, 0.5f / 720.0f) << s.w << "x" << s.h;
        EXPECT_NEAR(r.x + r.width / 2, s.w / 2.0f, 0.5f) << "centred";
        EXPECT_NEAR(r.y + r.height / 2, s.h / 2.0f, 0.5f) << "centred";
    }
    // Each picture is white marks edged in dark, so it shows on a lit wall
    // and in the dark: from the centre outward, white then a dark rim. The
    // use picture's ring is a second white band further out.
    struct Look {
        const char* sprite;
        int whiteBands;
    };
    for (Look look : {Look{"UiCrossIdle", 1}, Look{"UiCrossUse", 2}}) {
        const Sprite* sp = Rendering(w.engine()).FindSprite(look.sprite);
        ASSERT_NE(sp, nullptr) << look.sprite;
        // Only the middle row is scanned, from the centre to the right edge.
        const int y = sp->height / 2;
        int bands = 0, rims = 0;
        char last = ' ';
        for (int x = sp->width / 2; x < sp->width; ++x) {
            // Four bytes per pixel, row after row: in a picture 32 wide, x 20 of row 16 starts at
            // (16 * 32 + 20) * 4 = 2128.
            const uint8_t* p = &sp->rgba[(size_t(y) * size_t(sp->width) + size_t(x)) * 4];
            // Mostly transparent pixels are blank, and the red value sorts the others into white
            // or dark. Shades between keep the previous class, so a soft edge does not count as
            // another band.
            const char now = p[3] < 128 ? ' ' : p[0] > 200 ? 'w' : p[0] < 60 ? 'd' : last;
            // Counts changes, not pixels. A rim counts only directly after white: blank, white,
            // dark, blank gives one band and one rim, and the same again further out makes two of
            // each.
            if (now != last) bands += now == 'w', rims += now == 'd' && last == 'w';
            last = now;
        }
        EXPECT_EQ(bands, look.whiteBands) << look.sprite;
        EXPECT_EQ(rims, look.whiteBands) << look.sprite << ": every white band has its dark edge";
        // The last pixel scanned is the one at the right edge, so it must be blank.
        EXPECT_EQ(last, ' ') << look.sprite << " stays inside its square";
    }
}

TEST_F(Hud, ANoteOpensAndCloses) {
    GameObject* note = Item(ItemType::Note);
    ASSERT_NE(note, nullptr);
    Aim(note->transform().position(), hero()->transform().position(), 1.2f);
    Press(Key::E);
    ASSERT_TRUE(hud->NoteImgObj->activeSelf()) << "the note picture is shown";
    // Pictures are numbered from 0 in the map but from 1 in the sprite names, so img=2 is "Note3".
    EXPECT_EQ(hud->NoteImgObj->GetComponent<Image>()->sprite, "Note3") << "img=2 of its pictures";
    const std::string closed = g->Sounds[29]->name();
    // Counted before closing, so earlier plays of the same sound do not matter.
    const size_t before = Audio(w.engine()).recorder().CountOf(closed);
    Press(Key::Escape);
    EXPECT_FALSE(hud->NoteImgObj->activeSelf()) << "Escape puts it away";
    EXPECT_EQ(Audio(w.engine()).recorder().CountOf(closed), before + 1);
    // Escape has two uses: with a note open it only closes the note, and it pauses when none is
    // open.
    EXPECT_FALSE(hud->MenuObj->activeSelf()) << "closing a note does not pause";
    // Shown directly this time, since only the closing is under test.
    hud->NoteImgObj->SetActive(true);
    Press(Key::F);  // any of the hero's actions closes a note
    EXPECT_FALSE(hud->NoteImgObj->activeSelf());
}

TEST_F(Hud, ThePauseMenuStopsTheGameClockAndResumesIt) {
    Press(Key::Escape);
    ASSERT_TRUE(hud->MenuObj->activeSelf());
    EXPECT_TRUE(hud->isPaused());
    // Both values are taken after the pause began, so they must stay exactly equal over the 60
    // frames.
    const float t0 = w.engine().time().time(), oxygen = g->Oxygen;
    w.engine().RunFrames(60, kDt);
    EXPECT_FLOAT_EQ(w.engine().time().time(), t0) << "game time stands still";
    EXPECT_FLOAT_EQ(g->Oxygen, oxygen) << "nothing runs down while paused";
    EXPECT_FALSE(w.engine().FindGameObjectsWithTag("Windows").empty()) << "the cursor is freed";

    Press(Key::Escape);
    EXPECT_FALSE(hud->MenuObj->activeSelf());
    w.Run(1.0f);
    // A little less than the full second, to leave room for frame rounding.
    EXPECT_GT(w.engine().time().time(), t0 + 0.9f);
    EXPECT_LT(g->Oxygen, oxygen);

    // The menu's own button resumes too; leaving the level restores the clock.
    hud->ShowMenu();
    GameObject* resume = &hud->MenuObj->transform().Find("Panel/ResumeBt")->gameObject();
    // Clicks the centre of the button's rectangle, so the press goes through the interface as a
    // pointer's would.
    Ui(w.engine()).Click(resume->GetComponent<RectTransform>()->worldRect().center());
    EXPECT_FALSE(hud->MenuObj->activeSelf());
    EXPECT_FLOAT_EQ(w.engine().time().timeScale(), 1.0f);
    // Pauses again so that Exit is called with the clock stopped; otherwise the time scale would
    // be 1 anyway and the last check would prove nothing.
    hud->ShowMenu();
    hud->Exit();
    w.engine().RunFrames(2, kDt);
    EXPECT_EQ(w.engine().scenes().activeSceneName(), "MainMenu");
    EXPECT_FLOAT_EQ(w.engine().time().timeScale(), 1.0f);
}

TEST_F(Hud, DeathTextsAndTheGameOverPanel) {
    HeroScr* h = hero();
    // Sets the flag directly, so the texts are tested without a real death.
    h->IsDie = true;
    g->Lives = 3;
    w.engine().Step(kDt);
    EXPECT_TRUE(hud->DeadTxObj->activeSelf());
    EXPECT_FALSE(hud->DeadNoMoreLivesTxObj->activeSelf());
    EXPECT_FALSE(hud->GameOverObj->activeSelf()) << "lives remain";

    // The number picks the child of ScreamersObj: 1 shows the second one. It must be gone again
    // 2.1 seconds later.
    hud->ShowScreemer(1);
    w.engine().Step(kDt);
    EXPECT_FALSE(hud->DeadTxObj->activeSelf()) << "hidden during a jump scare";
    EXPECT_TRUE(hud->ScreamersObj->transform().GetChild(1)->gameObject().activeSelf());
    w.Run(2.1f);
    EXPECT_FALSE(hud->ScreamersObj->transform().GetChild(1)->gameObject().activeSelf());

    g->Lives = 0;
    // The hero has a life count of his own beside the manager's; both go to 0 so that no hero has
    // any left.
    h->Lives = 0;
    w.engine().Step(kDt);
    EXPECT_TRUE(hud->DeadNoMoreLivesTxObj->activeSelf());
    EXPECT_FALSE(hud->DeadTxObj->activeSelf());
    EXPECT_TRUE(hud->GameOverObj->activeSelf()) << "every hero out of lives";
}

TEST_F(Hud, AClientCannotRestartTheSharedStage) {
    GameObject* restart = &hud->MenuObj->transform().Find("Panel/RestartBt")->gameObject();
    w.engine().Step(kDt);
    EXPECT_TRUE(restart->activeSelf()) << "alone, the stage can be restarted";
    // Only the flags change, with no connection, so one engine can play the client first and the
    // host after that.
    g->IsMultiplayer = true;
    g->IsServer = false;
    w.engine().Step(kDt);
    EXPECT_FALSE(restart->activeSelf()) << "a client is not offered it";
    // Called directly, because the button is hidden: the method itself has to refuse a client too.
    hud->Restart();
    w.engine().RunFrames(2, kDt);
    EXPECT_FALSE(g->IsRestart) << "and asking anyway does nothing";
    g->IsServer = true;
    w.engine().Step(kDt);
    EXPECT_TRUE(restart->activeSelf()) << "the host is";
    // Back to single player before the fixture is torn down.
    g->IsMultiplayer = false;
}

// With no lives in reserve the hero may still be playing his last one, so a zero count alone must
// not end the game.
TEST_F(Hud, OneLivingHeroKeepsTheGameOverPanelHidden) {
    g->Lives = 0;
    hero()->IsDie = false;
    w.engine().RunFrames(3, kDt);
    EXPECT_FALSE(hud->GameOverObj->activeSelf());
}

TEST_F(Hud, ChatShowsTheNewestLineFirstForTenSeconds) {
    hud->ChatText("Ann:one");
    hud->ChatText("Bob:two");
    w.engine().Step(kDt);
    ASSERT_TRUE(hud->ChatShow->activeSelf());
    // rfind with position 0 matches only at the start, so this means "begins with", newest line
    // first.
    EXPECT_EQ(hud->ChatShow->GetComponent<Text>()->text().rfind("Bob:two\nAnn:one", 0), 0u);
    w.Run(9.5f);
    // Checked on both sides of the ten seconds: still shown after about 9.5, gone after about
    // 10.5.
    EXPECT_TRUE(hud->ChatShow->activeSelf());
    w.Run(1.0f);
    EXPECT_FALSE(hud->ChatShow->activeSelf());
    // A long history is cut to its newest 200 characters.
    for (int i = 0; i < 40; ++i) hud->ChatText("line number " + std::to_string(i));
    // The forty lines hold 550 characters even without separators (10 of 13 and 30 of 14), so an
    // uncut history would fail here.
    EXPECT_LE(hud->ChatShow->GetComponent<Text>()->text().size(), 500u);
    // The cut has to drop the old end, so the newest line still comes first.
    EXPECT_EQ(hud->ChatShow->GetComponent<Text>()->text().rfind("line number 39", 0), 0u);
    // Alone, typed chat is neither shown nor sent.
    hud->ChatInput->SetActive(true);
    hud->ChatInput->GetComponent<InputField>()->SetText("hello");
    const std::string shown = hud->ChatShow->GetComponent<Text>()->text();
    hud->OnChatText();
    EXPECT_EQ(hud->ChatShow->GetComponent<Text>()->text(), shown);
}

TEST_F(Hud, StageSelectionStaysWithinOpenedAndAvailableLevels) {
    g->Levels.resize(5);
    // Opened levels are the tighter limit here: five exist and are available, but only three are
    // opened.
    g->OpenedLevel = 3;
    g->NumAvailableLevels = 5;
    g->SelectedLevel = 1;
    hud->OnLeftStage();
    EXPECT_EQ(g->SelectedLevel, 1);
    // Goes from 1 to 2 to 3, and the other three presses change nothing.
    for (int i = 0; i < 5; ++i) hud->OnRightStage();
    EXPECT_EQ(g->SelectedLevel, 3);
    hud->OnLeftStage();
    EXPECT_EQ(g->SelectedLevel, 2);
}

TEST_F(Hud, CaptionsNameASoundOnTheLeftAndMarkItMuffledBehindAWall) {
    auto* captions = w.engine().FindObjectOfType<SoundCaptionsScr>();
    ASSERT_NE(captions, nullptr);
    HeroScr* h = hero();
    // Face north (+z) from the middle of the room.
    h->transform().SetPosition(Vector3(9, h->transform().position().y, 6));
    h->transform().SetRotation(Quaternion::LookRotation(Vector3(0, 0, 1)));
    w.engine().RunFrames(2, kDt);

    // Played while captions are off, so it must leave no line, not even after they are switched on
    // below.
    g->PlaySoundAtPoint(1, h->transform().position() + Vector3(-4, 1, 0), 1.0f);
    w.engine().Step(kDt);
    EXPECT_TRUE(captions->lines().empty()) << "captions are off by default";

    w.engine().settings().SetInt("Captions", 1);
    // Beyond the west wall (x 0..2), and in the open to the east.
    g->PlaySoundAtPoint(1, Vector3(-3, 1.5f, 6), 1.0f);
    // Four units to the east is x 13, still inside the room, so no wall stands between.
    g->PlaySoundAtPoint(25, h->transform().position() + Vector3(4, 1, 0), 1.0f);
    w.engine().Step(kDt);
    ASSERT_EQ(captions->lines().size(), 2u);
    const auto& left = captions->lines()[0];
    EXPECT_EQ(left.caption, "door opens");
    // The bytes are the UTF-8 form of the arrow. Facing +z, the hero has -x on his left, where the
    // first sound is.
    EXPECT_EQ(left.arrow, "\xE2\x86\x90") << "a left arrow";
    EXPECT_TRUE(left.muffled) << "a wall stands between";
    const auto& right = captions->lines()[1];
    EXPECT_EQ(right.caption, "monster breathing");
    EXPECT_EQ(right.arrow, "\xE2\x86\x92");
    EXPECT_FALSE(right.muffled);
    GameObject* row = &captions->transform().GetChild(1)->gameObject();
    EXPECT_NE(row->transform().GetChild(0)->gameObject().GetComponent<Text>()->plainText().find(
                  "door opens (muffled)"),
              std::string::npos)
        << "the older line sits above the newer";
    w.Run(4.0f);
    EXPECT_TRUE(captions->lines().empty()) << "lines go after a few seconds";
}


TEST_F(Hud, ThePromptNamesTheBoundUseKeyAndStaysEmptyOnAPhone) {
    // The first argument shows the use state, the second says that a key is missing.
    hud->SelectCross(true, false);
    EXPECT_EQ(PromptText(), "E to use");
    w.engine().settings().SetString("Bind.Use", "r");
    // Lets the changed setting take effect before the prompt is built again. The setting is lower
    // case, the prompt upper case.
    w.engine().Step(kDt);
    hud->SelectCross(true, false);
    EXPECT_EQ(PromptText(), "R to use") << "the prompt follows a rebound key";
    g->IsMobile = true;
    hud->SelectCross(true, false);
    // A phone has no key to name, so the text is empty and the on-screen button takes its place.
    EXPECT_EQ(PromptText(), "");
    EXPECT_TRUE(hud->UseBt->activeSelf()) << "the on-screen Use button shows";
    hud->SelectCross(true, true);
    EXPECT_EQ(PromptText(), "Need key") << "a missing key is named on a phone too";
    hud->SelectCross(false, false);
    EXPECT_FALSE(Prompt()->activeSelf());
    EXPECT_FALSE(hud->UseBt->activeSelf());
}

// The death caption names the bound key, or the on-screen button on a phone.
TEST_F(Hud, TheDeathCaptionNamesTheBoundKeyOrThePhonesButton) {
    // Reads the text anew on each call, since each step may change it. The second child holds the
    // body of the caption.
    auto body = [&] {
        return hud->DeadTxObj->transform().GetChild(1)->gameObject().GetComponent<Text>()->text();
    };
    w.engine().settings().SetString("Bind.Use", "r");
    // The hero does not die in this test: a step alone must bring the caption up to date.
    w.engine().Step(kDt);
    EXPECT_NE(body().find("press <b>R</b>"), std::string::npos) << body();
    g->IsMobile = true;
    w.engine().settings().SetString("Bind.Use", "e");
    w.engine().Step(kDt);
    EXPECT_EQ(body().find("press"), std::string::npos) << "a phone has no key to press: " << body();
    EXPECT_NE(body().find("tap the <b>use</b> button"), std::string::npos) << body();
}

TEST_F(Hud, ThePlayerListIsRebuiltEverySecondWithTheOwnNameInGrey) {
    g->IsMultiplayer = true;
    g->Nickname = "Eva";
    // A second hero made from the game's own template stands for another player; no connection is
    // needed.
    GameObject* other = w.engine().Instantiate(g->HeroToCreate, Vector3(5, 0, 5), Quaternion::identity());
    auto* h = other->GetComponent<HeroScr>();
    h->IsClient = true;
    h->Nickname = "Bob";
    h->Lives = 2;
    hero()->Lives = 4;
    // Slightly more than the one second between rebuilds, so at least one has happened.
    w.Run(1.1f);
    Transform& rows = hud->PlayersListTr->transform();
    ASSERT_EQ(rows.childCount(), 2);
    // Column 0 is the name and column 1 the lives. The raw text is read, so the colour tag around
    // the own name is part of the check.
    auto cell = [&](int row, int col) {
        return rows.GetChild(row)->GetChild(col)->gameObject().GetComponent<Text>()->text();
    };
    EXPECT_EQ(cell(0, 0), "<color=#aaaaaa>Eva</color>");
    EXPECT_EQ(cell(0, 1), "4");
    EXPECT_EQ(cell(1, 0), "Bob");
    EXPECT_EQ(cell(1, 1), "2");
    w.engine().Destroy(other);
    w.Run(1.0f);
    EXPECT_EQ(rows.childCount(), 1) << "a player who left is gone from the list";
}

TEST_F(Hud, AReboundUseKeyReadsTheNote) {
    w.engine().settings().SetString("Bind.Use", "r");
    // The new binding has to be in effect before any key is pressed.
    w.engine().RunFrames(2, kDt);
    GameObject* note = Item(ItemType::Note);
    Aim(note->transform().position(), hero()->transform().position(), 1.2f);
    Press(Key::E);
    EXPECT_FALSE(hud->NoteImgObj->activeSelf()) << "E no longer uses";
    // The aim is the same as for E, so the note opening now shows that E failed because of the
    // binding and not because the hero looked past it.
    Press(Key::R);
    EXPECT_TRUE(hud->NoteImgObj->activeSelf()) << "R does";
}

}  // namespace
}  // namespace karvoth::testing
