// What a hero perceives, through horizontal rays of the real physics: a
// monster it faces, monsters in clear line, screamers it comes upon.
#include "support/HeroFixture.h"
#include "engine/physics/Collider.h"
#include "monsters/MonsterAiScr.h"
#include "monsters/ScreamerScr.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {
// A big room; the hero in its middle facing east (+x).
const char* kHall =
    "######################\n"
    "#....................#\n"
    "#....................#\n"
    "#....................#\n"
    "#....................#\n"
    "#.........S........f.#\n"
    "#....................#\n"
    "#....................#\n"
    "#....................#\n"
    "#....................#\n"
    "#....................#\n"
    "######################\n";

// Makes an upright box, 2 units high, that stands on the given point because its centre is 1 above
// it. The facing tests need just the tag and the collider; the line-of-sight test also needs the
// AI script, since it reads IsUnderWall and VisibleTime from it.
GameObject* Monster(Engine& e, Vector3 at, bool withAi) {
    GameObject* m = e.CreateGameObject("Watcher");
    m->SetTag("Monsters");
    m->transform().SetPosition(at);
    auto* box = m->AddComponent<BoxCollider>();
    box->SetSize(Vector3(0.8f, 2.0f, 0.8f));
    box->SetCenter(Vector3(0.0f, 1.0f, 0.0f));
    if (withAi) m->AddComponent<MonsterAiScr>();
    return m;
}

GameObject* Screamer(Engine& e, Vector3 at) {
    GameObject* s = e.CreateGameObject("Screamer");
    s->SetTag("Screamers");
    s->transform().SetPosition(at);
    s->AddComponent<ScreamerScr>();
    return s;
}

// A point `distance` from the hero, `degrees` off its facing (+x), on the floor.
Vector3 Off(HeroWorld& w, float distance, float degrees) {
    // Positive angles go toward +z, the hero's left, and 180 is straight behind. A distance of 12
    // at 40 degrees is about 9.2 ahead and 7.7 to the left. This holds while the hero keeps its
    // starting direction.
    const float a = degrees * Mathf::Deg2Rad;
    return w.pos() + Vector3(std::cos(a), 0.0f, std::sin(a)) * distance;
}
}  // namespace

TEST(HeroPerceptionTest, AMonsterWithinFifteenDegreesIsFacedAndNoiseRisesNinefold) {
    struct Case {
        float degrees;
        bool seen;
    } cases[] = {{0.0f, true}, {14.9f, true}, {15.2f, false}, {-14.9f, true}};
    for (const Case& c : cases) {
        HeroWorld w(kHall);
        // The angle goes by the monster's position, not its edges. At 12 units half its width
        // spans nearly 2 degrees, so at 15.2 part of the box lies within 15 degrees and the
        // monster still does not count.
        Monster(w.engine(), Off(w, 12.0f, c.degrees), false);
        w.Run(kDt);
        EXPECT_EQ(w.hero().IsSeeMonster(), c.seen) << c.degrees;
        EXPECT_NEAR(w.hero().Noise, c.seen ? 9.0f : 1.0f, 1e-4f) << c.degrees;
        if (c.degrees == 0.0f) {
            w.in().PressKey(Key::D);  // strafing keeps the facing
            // In 0.3 s the hero moves about 1.5 units aside, which puts the monster some 7 degrees
            // off, still within 15. Noise is then 1 x 9 for walking x 9 for facing = 81.
            w.Run(0.3f);
            EXPECT_NEAR(w.hero().Noise, 81.0f, 1e-3f) << "walking lit while facing a monster";
            w.in().ReleaseKey(Key::D);
        }
    }
}

TEST(HeroPerceptionTest, AWallHidesTheFacedMonster) {
    HeroWorld w(kHall);
    Monster(w.engine(), Off(w, 12.0f, 0.0f), false);
    GameObject* wall = w.engine().CreateGameObject("Screen");
    // Dead ahead at 12 units the monster would be faced, as in the 0-degree case above; the screen
    // halfway to it makes the difference.
    wall->transform().SetPosition(w.pos() + Vector3(6.0f, 2.0f, 0.0f));
    wall->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f, 4.0f, 6.0f));
    w.Run(kDt);
    EXPECT_FALSE(w.hero().IsSeeMonster());
}

TEST(HeroPerceptionTest, AMonsterInClearLineIsMarkedSeenAndOneBehindAWallIsUnderIt) {
    HeroWorld w(kHall);
    GameObject* near = Monster(w.engine(), Off(w, 8.0f, 170.0f), true);  // behind: sight is any way
    GameObject* hidden = Monster(w.engine(), Off(w, 20.0f, 0.0f), true);
    GameObject* wall = w.engine().CreateGameObject("Screen");
    wall->transform().SetPosition(w.pos() + Vector3(10.0f, 2.0f, 0.0f));
    wall->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f, 4.0f, 6.0f));
    w.Run(kDt);
    auto* a = near->GetComponent<MonsterAiScr>();
    auto* b = hidden->GetComponent<MonsterAiScr>();
    // No frame runs between this direct call and the checks, so VisibleTime is read at its maximum
    // before any time passes.
    w.hero().CheckMonstersVisible();
    EXPECT_FALSE(a->IsUnderWall);
    EXPECT_FLOAT_EQ(a->VisibleTime, a->VisibleTimeMax) << "single player: this device decides";
    EXPECT_TRUE(b->IsUnderWall);
}

TEST(HeroPerceptionTest, AScreamerFiresAheadWithinFortyFiveDegreesOrBehindWithinFive) {
    // At 12 units, 40 and 50 degrees bracket the angle limit; 4 and 6 units straight behind
    // bracket the close range. The last case shows that 16 units is too far even dead ahead.
    struct Case {
        float distance, degrees;
        bool fires;
    } cases[] = {{12.0f, 40.0f, true}, {12.0f, 50.0f, false}, {4.0f, 180.0f, true},
                 {6.0f, 180.0f, false}, {16.0f, 0.0f, false}};
    for (const Case& c : cases) {
        HeroWorld w(kHall);
        GameObject* s = Screamer(w.engine(), Off(w, c.distance, c.degrees));
        w.Run(kDt);
        EXPECT_EQ(s->GetComponent<ScreamerScr>()->IsActivated, c.fires)
            << c.distance << " at " << c.degrees;
    }
}
