/*
 * Runs a monster in small headless levels built from text maps and checks how it sees, hunts,
 * patrols, looks, sounds and follows a host. A test builds its own world, places heroes by offset
 * or map cell, advances time with Step or Run, and then reads the monster's fields directly. The
 * sight tests call CanSeeTarget without stepping, while the chase tests let the frame loop do the
 * sighting, path planning and killing. Tests that need a different start pass a hook that changes
 * the built level before the monster begins.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/MonsterWorld.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSystem.h"
#include "engine/navigation/NavMeshAgent.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth::testing {
namespace {

// Two rooms joined by a door (line 3, column 6); the monster is in the right one.
const char* kTwoRooms =
    "############\n"
    "#S.f.#.....#\n"
    "#....D...M.#\n"
    "#....#.....#\n"
    "############\n";

const Vector3 kFar(500.0f, 0.0f, 500.0f);  // out of every level and every sight range

// Compares positions on the floor plane. Both vectors are copies, so clearing their heights leaves
// the caller's values alone.
float Flat(Vector3 a, Vector3 b) {
    a.y = b.y = 0.0f;
    return Vector3::Distance(a, b);
}

// One row of the sight table: where the hero stands, how it behaves and whether it must be seen.
struct SightCase {
    const char* what;
    Vector3 offset;  // from the monster, which looks along +x turned by `turn` degrees
    float turn;
    bool sit;
    float noise;
    bool seen;
};

TEST(MonsterSight, ConeRangePostureAndNoise) {
    // The rows come in pairs around a limit. The base range of 17 is halved to 8.5 for a crouching
    // hero, so 8 ahead is seen and 10 is not. The angle of 45 counts to either side of the facing,
    // so 40 degrees off is seen and 50 is not, unless the hero is near enough to be sensed.
    const SightCase cases[] = {
        {"standing 10 ahead, quiet", {10, 0, 0}, 0, false, 0.0f, true},
        {"standing 10 behind", {-10, 0, 0}, 0, false, 0.0f, false},
        {"standing 3 behind: close enough to sense", {-3, 0, 0}, 0, false, 0.0f, true},
        {"crouching 10 ahead: beyond the halved range", {10, 0, 0}, 0, true, 0.0f, false},
        {"crouching 8 ahead", {8, 0, 0}, 0, true, 0.08f, true},
        {"crouching 3 behind: beyond 1.7", {-3, 0, 0}, 0, true, 0.08f, false},
        {"loud, 30 ahead: range grows with noise", {30, 0, 0}, 0, false, 2.0f, true},
        {"18 ahead, normal noise: out of range", {18, 0, 0}, 0, false, 1.0f, false},
        {"10 away, 40 degrees off the facing", {10, 0, 0}, 40, false, 1.0f, true},
        {"10 away, 50 degrees off the facing", {10, 0, 0}, 50, false, 1.0f, false},
        {"3 away, 50 degrees off: near enough", {3, 0, 0}, 50, false, 1.0f, true},
    };
    for (const SightCase& c : cases) {
        // A fresh world for each row keeps a target or position from one case out of the next.
        MonsterWorld w(kMonsterHall);
        MonsterAiScr* m = w.monster();
        GameObject* hero = w.HeroAt(c.offset, c.turn);
        ASSERT_NE(hero, nullptr);
        HeroScr* h = MonsterWorld::hero(hero);
        h->IsSit = c.sit;
        h->Noise = c.noise;
        // Noise is handed over as an argument besides being set on the hero. No frame runs between
        // the setup and this call, so the posture and noise set above are still in force.
        EXPECT_EQ(m->CanSeeTarget(hero, 45.0f, 17.0f, c.noise), c.seen) << c.what;
    }
}

TEST(MonsterSight, AWallOrAClosedDoorHidesTheHeroAndAnOpenDoorDoesNot) {
    MonsterWorld w(kTwoRooms);
    MonsterAiScr* m = w.monster();
    // Heading 90 looks along +x and 270 along -x, so the monster faces the door and the left room.
    w.Face(m, 270.0f);
    GameObject* hero = w.localHero();
    w.Place(hero, w.Cell(3, 3));
    MonsterWorld::hero(hero)->Noise = 1.0f;
    EXPECT_FALSE(m->CanSeeTarget(hero, 45.0f, 17.0f, 1.0f)) << "through the closed door";
    // Switching off the door's collider is enough to open the line of sight; the door object
    // itself stays in the level.
    w.engine().Find("Door_3_6")->GetComponent<BoxCollider>()->SetEnabled(false);
    EXPECT_TRUE(m->CanSeeTarget(hero, 45.0f, 17.0f, 1.0f)) << "through the open doorway";
    w.Place(hero, w.Cell(2, 3));  // beside the doorway, behind the wall
    // Noise is raised to 3 for this call so that distance cannot be the reason the hero is hidden.
    // That leaves the wall.
    EXPECT_FALSE(m->CanSeeTarget(hero, 45.0f, 17.0f, 3.0f)) << "behind the wall";
}

TEST(MonsterChase, ASeenHeroIsChasedThroughTheNavMeshAndKilledWithinReach) {
    MonsterWorld w(kMonsterHall);
    MonsterAiScr* m = w.monster();
    const Vector3 start = m->transform().position();
    GameObject* hero = w.HeroAt(Vector3(12, 0, 0));
    HeroScr* h = MonsterWorld::hero(hero);
    // One step is enough for the sighting and the change of state. Movement needs longer, because
    // the path is planned on a half-second rhythm.
    w.Step();
    EXPECT_EQ(m->TargetTr.get(), hero);
    EXPECT_STREQ(m->StateName(), "Chasing");
    EXPECT_EQ(m->TargetTrId, 99999) << "single player keeps no target id";
    // The agent plans on its next search (every half second), then runs.
    w.Run(1.0f);
    EXPECT_FLOAT_EQ(m->CurSpeed, m->RunSpeed);
    EXPECT_EQ(m->_Animator->CurrentClipName(0), "MonsterRun");
    // Up to half of this second can pass before the path is planned. The other half at 6 units per
    // second gives about 3 units, hence a limit of 2.5.
    EXPECT_GT(Flat(m->transform().position(), start), 2.5f) << "runs at about 6 units/s";
    // It closes in, never nearer than 2 units while it hunts, and the hero's
    // reach test (2.2 units and a clear line) kills the hero.
    float t = 1.0f, nearest = 1e9f;
    // The clock starts at 1.0 for the second already run, and the limit of 4 ends the loop if the
    // hero is never caught.
    while (!h->IsDie && t < 4.0f) {
        w.Step();
        t += kDt;
        // Measured only while a target is held, since the monster lets go of a dead hero and the
        // distance would no longer belong to the hunt.
        if (m->TargetTr) nearest = std::min(nearest, Flat(m->transform().position(), hero->transform().position()));
    }
    EXPECT_TRUE(h->IsDie) << "killed";
    // The gap shrinks from 12 to 2.2 units, so 9.8 units at 6 per second take about 1.6 s. With up
    // to 0.5 s of planning that is near 2.1 s, well inside the limit.
    EXPECT_LT(t, 3.0f) << "12 units at a run";
    // The lower limit sits just under the stopping distance of 2 units and the upper one is the
    // kill reach. If the monster stopped farther out than 2.2 it could never kill.
    EXPECT_GT(nearest, 1.9f);
    EXPECT_LT(nearest, 2.2f);
    // It has turned to the hero on the way, and lets go of a dead hero.
    EXPECT_LT(Vector3::Angle(m->transform().forward(), Vector3(1, 0, 0)), 15.0f);
    // One more step gives the monster a frame in which to notice the death before the target has
    // to be gone.
    w.Step();
    EXPECT_FALSE(m->TargetTr);
}

TEST(MonsterChase, AHeroOutOfSightIsSoughtAtTheLastSeenPlaceAndGivenUp) {
    MonsterWorld w(kMonsterHall);
    MonsterAiScr* m = w.monster();
    // Taken before any step, so it is the place where the hero stands when first seen.
    const Vector3 seenAt = m->transform().position() + Vector3(10, 0, 0);
    GameObject* hero = w.HeroAt(Vector3(10, 0, 0));
    w.Step();
    ASSERT_EQ(m->TargetTr.get(), hero);
    // The hero disappears in a single jump, so no later sighting can move the last seen place away
    // from seenAt.
    w.Place(hero, kFar);
    float t = 0.0f;
    while (m->TargetTr && t < 4.0f) {
        w.Step();
        t += kDt;
    }
    EXPECT_FALSE(m->TargetTr) << "given up";
    // The extra 0.05 s allows for time advancing in whole frames.
    EXPECT_LE(t, m->TimeToFind + 0.05f);
    EXPECT_LT(Flat(m->transform().position(), seenAt), 1.6f) << "it went to where it last saw it";
    w.Step();
    // The search clock has to be back at zero once the search ends, or the next hero lost from
    // sight would get a shorter search.
    EXPECT_FLOAT_EQ(m->CurTimeToFind, 0.0f);
}

TEST(MonsterChase, ATargetThatHidesInAWardrobeOrDiesIsDroppedAtOnce) {
    for (const char* how : {"wardrobe", "death"}) {
        MonsterWorld w(kMonsterHall);
        MonsterAiScr* m = w.monster();
        const Vector3 at = m->transform().position() + Vector3(9, 0, 0);
        GameObject* hero = w.HeroAt(Vector3(9, 0, 0));
        HeroScr* h = MonsterWorld::hero(hero);
        // Long enough to be seen and targeted, yet short enough that the monster is still on its
        // way when the hero drops out.
        w.Run(0.3f);
        ASSERT_EQ(m->TargetTr.get(), hero) << how;
        (std::string(how) == "wardrobe" ? h->IsInShkaf : h->IsDie) = true;
        w.Step();
        EXPECT_FALSE(m->TargetTr) << how;
        // It walks on to the place it last had the hero and stays there, not finding it.
        w.Run(4.0f);
        EXPECT_FALSE(m->TargetTr) << how;
        EXPECT_STREQ(m->StateName(), "Resting") << how;
        EXPECT_LT(Flat(m->transform().position(), at), 1.5f) << how;
    }
}

// The first row has squared distances of 4*4 + 2*2 = 20 and 3*3 + 1*1 = 10, so the second hero
// wins. In the other row both are 17 and the hero added first is kept.
TEST(MonsterChase, TheNearestSeenHeroWinsAndATieGoesToTheFirstFound) {
    struct {
        const char* what;
        Vector3 first, second;
        int expected;  // 0 first, 1 second
    } cases[] = {
        {"squared distances 20 and 10", {4, 0, 2}, {3, 0, 1}, 1},
        {"equal distances", {4, 0, 1}, {4, 0, -1}, 0},
    };
    for (const auto& c : cases) {
        MonsterWorld w(kMonsterHall);
        MonsterAiScr* m = w.monster();
        w.Face(m, 90.0f);
        // With the local hero out of range, the two heroes added below are the only candidates.
        w.Place(w.localHero(), kFar);
        const Vector3 p = m->transform().position();
        GameObject* a = w.AddHero(p + c.first, 7);
        GameObject* b = w.AddHero(p + c.second, 8);
        w.Step();
        EXPECT_EQ(m->TargetTr.get(), c.expected == 0 ? a : b) << c.what;
    }
}

TEST(MonsterChase, InMultiplayerTheTargetIdFollowsAndAHeroThatLeavesIsNoTarget) {
    MonsterWorld w(kMonsterHall);
    w.gm()->IsMultiplayer = true;
    w.gm()->IsServer = true;
    MonsterAiScr* m = w.monster();
    w.Face(m, 90.0f);
    w.Place(w.localHero(), kFar);
    GameObject* remote = w.AddHero(m->transform().position() + Vector3(8, 0, 0), 42);
    w.Run(0.2f);
    ASSERT_EQ(m->TargetTr.get(), remote);
    // The id belongs to the hero that was added with 42, so it has to change together with the
    // target itself.
    EXPECT_EQ(m->TargetTrId, 42);
    w.engine().Destroy(remote);  // the player left the room
    // Two steps are allowed, so the target need not be dropped in the very frame in which the hero
    // is destroyed.
    w.Step();
    w.Step();
    EXPECT_FALSE(m->TargetTr);
    // 99999 is the value for no target, the same one the single-player chase keeps throughout.
    EXPECT_EQ(m->TargetTrId, 99999);
    EXPECT_STRNE(m->StateName(), "Chasing");
}

TEST(MonsterChase, AClosedDoorStopsTheChaseAndAnOpenOneLetsItThrough) {
    // Both rounds start alike with a closed door. They part after the sighting, when one of them
    // shuts the door again.
    for (bool closeAfterSighting : {false, true}) {
        MonsterWorld w(kTwoRooms);
        MonsterAiScr* m = w.monster();
        w.Face(m, 270.0f);
        GameObject* hero = w.localHero();
        GameObject* door = w.engine().Find("Door_3_6");
        auto* leaf = door->GetComponent<BoxCollider>();
        const float doorX = door->transform().position().x;
        w.Place(hero, w.Cell(3, 2));
        w.Run(0.3f);
        EXPECT_FALSE(m->TargetTr) << "the closed door hides the hero";
        w.gm()->OpenDoor(door, false);
        // Checked without a step in between: the collider must be off as soon as OpenDoor returns,
        // because both sight and the path depend on it.
        EXPECT_FALSE(leaf->enabled());
        w.Run(0.2f);
        ASSERT_EQ(m->TargetTr.get(), hero) << "seen through the opened door";
        // Shut again (the game's doors stay open; the navigation still has to cope).
        if (closeAfterSighting) leaf->SetEnabled(true);
        w.Run(4.0f);
        const float x = m->transform().position().x;
        if (closeAfterSighting) {
            // The monster starts in the right-hand room, so an x above the door's means it never
            // came through.
            EXPECT_GT(x, doorX) << "kept on its side of the closed door";
            EXPECT_FALSE(m->TargetTr) << "and lost the hero";
        } else {
            EXPECT_LT(x, doorX) << "ran through the doorway";
            // 2.2 units is the kill reach, so the run ended at the hero and not merely past the
            // doorway.
            EXPECT_LT(Flat(m->transform().position(), hero->transform().position()), 2.2f);
        }
    }
}

// Patrol points 3:4, 3:10 and 6:4 of this map.
const char* kPatrolMap =
    "##############\n"
    "#S.f.........#\n"
    "#..p.....p...#\n"
    "#............#\n"
    "#......M.....#\n"
    "#..p.........#\n"
    "##############\n";
// The line names the monster by its cell, row 5 and column 8, and lists the cells of its patrol
// points. Rows and columns count from 1.
const char* kPatrolSide = "5:8 points=3:4,3:10,6:4\n";

TEST(MonsterPatrol, WalksItsPointsInOrderBackAndForth) {
    MonsterWorld w(kPatrolMap, kPatrolSide);
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    // The points are shuffled at the start, so the test copies the order actually in use and
    // checks the walk against that.
    const std::vector<Vector3> order = m->MonsterPointsList;
    ASSERT_EQ(order.size(), 3u);
    // The shuffled list still holds the three markers.
    for (Vector3 cell : {w.Cell(3, 4), w.Cell(3, 10), w.Cell(6, 4)})
        EXPECT_EQ(std::count_if(order.begin(), order.end(),
                                [&](Vector3 p) { return Flat(p, cell) < 1e-3f; }),
                  1);
    std::vector<int> visits;
    // The frame limit ends the test if the monster gets stuck. Seven visits cover the way out, the
    // way back and the turn at the first point.
    for (int frame = 0; frame < 60 * 60 && visits.size() < 7; ++frame) {
        w.Step();
        for (int i = 0; i < 3; ++i)
            if (Flat(m->transform().position(), order[size_t(i)]) < 1.0f &&
                (visits.empty() || visits.back() != i))
                visits.push_back(i);
    }
    // At either end the walk turns round without visiting the end point twice: 0, 1, 2, then 1, 0,
    // then 1, 2.
    EXPECT_EQ(visits, (std::vector<int>{0, 1, 2, 1, 0, 1, 2}));
    EXPECT_FLOAT_EQ(m->CurSpeed, m->WalkSpeed);
    EXPECT_STREQ(m->StateName(), "Patrolling");
}

TEST(MonsterPatrol, APointOffTheNavMeshIsReportedAndThePatrolGoesOn) {
    // The hook runs before the monster reads its points, so both the moved marker and the log
    // capture are in place when the warning is written.
    MonsterWorld w(kPatrolMap, kPatrolSide, [](Engine& e, LevelBuild& b) {
        e.log().SetCapture(true);
        auto* ai = b.monsters[0]->GetComponent<MonsterAiScr>();
        // Child indexes count from 0 while the warning counts points from 1, so child 1 is
        // reported as patrol point 2.
        Transform* second = ai->MonsterPointsTr->transform().GetChild(1);
        second->SetPosition(Vector3(300.0f, 0.0f, 300.0f));  // nowhere near the level
    });
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    // The bad point is left out of the list and the other two remain.
    EXPECT_EQ(m->MonsterPointsList.size(), 2u);
    bool logged = false;
    // A single entry must have the warning level and both texts; matches spread over several
    // entries do not count.
    for (const LogEntry& line : w.engine().log().Captured())
        logged |= line.level == LogLevel::Warning &&
                  line.text.find("patrol point 2 'Point2'") != std::string::npos &&
                  line.text.find("off the navigation mesh") != std::string::npos;
    EXPECT_TRUE(logged);
    const std::vector<Vector3> order = m->MonsterPointsList;
    int reached = 0;
    for (int frame = 0; frame < 60 * 30 && reached < 3; ++frame) {
        const int before = m->MonsterPointIdx;
        w.Step();
        // A change of index means the monster has moved on to its next point. With two points
        // left, three changes take it there, back and out again.
        reached += m->MonsterPointIdx != before;
    }
    EXPECT_GE(reached, 3) << "still walking from point to point";
}

TEST(MonsterPatrol, ANoPatrolMonsterWaitsInPlace) {
    MonsterWorld w(kMonsterHall);
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    const Vector3 p = m->transform().position();
    w.Run(2.0f);
    // Waiting is the state of a monster without patrol points. One that has come to rest after a
    // search reports Resting instead.
    EXPECT_STREQ(m->StateName(), "Waiting");
    EXPECT_LT(Flat(m->transform().position(), p), 1e-3f);
    EXPECT_EQ(m->_Animator->CurrentClipName(0), "MonsterIdle");
}

TEST(MonsterLook, ASpottedMonsterBehindAWallWearsItsSecondLookForVisibleTimeMax) {
    MonsterWorld w(kMonsterHall);
    // The hero's own probes write IsUnderWall and VisibleTime, so it is kept away while the test
    // sets those fields by hand.
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    ASSERT_TRUE(m->MonsterVisibleMaterial);
    auto parts = m->MonsterModel->GetComponentsInChildren<MeshRenderer>(true);
    ASSERT_GT(parts.size(), 10u) << "a body of many parts";
    // The starting material is remembered per part, because the second look puts one material on
    // the whole body and must be undone part by part.
    std::vector<MaterialPtr> start;
    for (MeshRenderer* r : parts) start.push_back(r->sharedMaterial());
    m->IsUnderWall = true;
    // A full VisibleTime is what a recent sighting leaves behind. The second look lasts until it
    // has run out.
    m->VisibleTime = m->VisibleTimeMax;
    w.Step();
    w.Step();
    EXPECT_TRUE(m->IsVisible);
    for (MeshRenderer* r : parts) EXPECT_EQ(r->sharedMaterial(), m->MonsterVisibleMaterial);
    m->IsUnderWall = false;  // in plain view: the normal look
    w.Step();
    EXPECT_EQ(parts[0]->sharedMaterial(), start[0]);
    m->IsUnderWall = true;
    // The extra 0.1 s carries the clock safely past its end, whatever the frame length leaves
    // over.
    w.Run(m->VisibleTimeMax + 0.1f);
    EXPECT_FALSE(m->IsVisible);
    for (size_t i = 0; i < parts.size(); ++i) EXPECT_EQ(parts[i]->sharedMaterial(), start[i]);
}

// The hero's perception probes the sides of the monster's box: in plain view
// the monster is marked seen and not under a wall; behind the wall it is.
TEST(MonsterLook, TheHerosProbesFindTheMonstersBox) {
    MonsterWorld w(kTwoRooms);
    MonsterAiScr* m = w.monster();
    w.Face(m, 90.0f);  // looking away: the hero stays unhunted
    GameObject* hero = w.localHero();
    // This cell lies behind the monster in its own room, so the hero has a clear view of it
    // without being seen.
    w.Place(hero, w.Cell(3, 8));
    w.Step();
    w.Step();
    EXPECT_FALSE(m->IsUnderWall) << "in plain view";
    EXPECT_GT(m->VisibleTime, 0.0f);
    w.Place(hero, w.Cell(2, 3));  // the other room, behind the wall
    // Cleared after the move, so a value above zero later on could come only from a probe passing
    // through the wall.
    m->VisibleTime = 0.0f;
    w.Step();
    w.Step();
    EXPECT_TRUE(m->IsUnderWall);
    EXPECT_FLOAT_EQ(m->VisibleTime, 0.0f);
}

TEST(MonsterSounds, BreathsThroughWallsAndStepsWhileWalking) {
    MonsterWorld w(kPatrolMap, kPatrolSide);
    // Far away but alive: the sounds go on while the local hero lives.
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    AudioRecorder& rec = Audio(w.engine()).recorder();
    rec.Clear();
    w.Run(3.5f);
    auto breaths = rec.PlaysOf("MonsterBreath");
    ASSERT_GE(breaths.size(), 1u);
    // The breath is played about 3 units above the monster's root, not at its feet.
    EXPECT_NEAR(breaths[0].position.y, m->transform().position().y + 3.0f, 0.3f);
    size_t steps = 0;
    // Footfalls are spread over five numbered clips. Which one plays is not fixed, so the test
    // adds up their counts.
    for (int i = 1; i <= 5; ++i) steps += rec.CountOf("MonsterStep" + std::to_string(i));
    EXPECT_GE(steps, 3u) << "footfalls of the walk";
}

TEST(MonsterSounds, NoBreathWithBreathTimeZeroNorWhileTheLocalHeroIsDead) {
    MonsterWorld w(kMonsterHall, "4:16 breath=0\n");
    w.Place(w.localHero(), kFar);
    AudioRecorder& rec = Audio(w.engine()).recorder();
    w.Run(5.0f);
    EXPECT_EQ(rec.CountOf("MonsterBreath"), 0u);

    MonsterWorld dead(kMonsterHall);
    dead.Place(dead.localHero(), kFar);
    HeroScr* h = MonsterWorld::hero(dead.localHero());
    h->IsDie = true;
    AudioRecorder& drec = Audio(dead.engine()).recorder();
    // The silence is watched for 8 s, longer than the 6 s in which a living hero must hear two
    // breaths below, so a long pause cannot pass for it.
    dead.Run(8.0f);
    EXPECT_EQ(drec.CountOf("MonsterBreath"), 0u) << "silent for a dead hero";
    h->IsDie = false;  // revived
    dead.Run(6.0f);
    EXPECT_GE(drec.CountOf("MonsterBreath"), 2u) << "and breathing again after the revival";
}

TEST(MonsterMirror, GlidesBetweenHostPositionsAndTurnsToTheHostHeading) {
    // The hook sets the client role before the monster starts, so it begins as a mirror with its
    // path agent switched off.
    MonsterWorld w(kMonsterHall, "", [](Engine& e, LevelBuild&) {
        GeneralScr* g = FindGeneralScr(e);
        g->IsMultiplayer = true;
        g->IsServer = false;
    });
    MonsterAiScr* m = w.monster();
    ASSERT_TRUE(m->IsMirror());
    EXPECT_FALSE(m->_PathAgent->enabled()) << "a client's monster does not path-find";
    const Vector3 p = m->transform().position();
    // No update yet: DeltaTime 0 keeps it where it is.
    w.Run(0.2f);
    EXPECT_LT(Flat(m->transform().position(), p), 1e-4f);
    // These fields are filled the way a host update would leave them: a glide of 1 unit along x,
    // beginning now and lasting 0.1 s.
    m->LastPosition = p;
    m->TargetPosition = p + Vector3(1, 0, 0);
    m->LastTime = w.engine().time().fixedTime();
    m->DeltaTime = 0.1f;
    m->ClientRot = 90.0f;
    w.Run(0.05f);
    const float moved = m->transform().position().x - p.x;
    // Halfway through the 0.1 s the monster should be near 0.5 units. The wide band allows for
    // movement in whole time steps.
    EXPECT_GT(moved, 0.3f);
    EXPECT_LT(moved, 0.75f);
    w.Run(0.2f);
    // After 0.25 s the glide is long over. The position stops at the end point and is not carried
    // on beyond it.
    EXPECT_NEAR(m->transform().position().x - p.x, 1.0f, 1e-4f) << "held at the newest position";
    EXPECT_NEAR(m->transform().eulerAngles().y, 90.0f, 0.5f);
    // The hand-over: the new host's monster decides again from here.
    w.gm()->IsServer = true;
    // The role is changed by hand just above; this call gives the monster its path agent back so
    // that it can hunt by itself.
    m->TakeUpDecisions();
    EXPECT_TRUE(m->_PathAgent->enabled());
    w.Place(w.localHero(), m->transform().position() + Vector3(8, 0, 0));
    w.Run(0.5f);
    EXPECT_EQ(m->TargetTr.get(), w.localHero());
    // The mirror glide had already covered 1 unit, so more than 1.5 proves that the monster walked
    // on its own.
    EXPECT_GT(m->transform().position().x - p.x, 1.5f);
}

TEST(MonsterMirror, ANewHostsMonstersPatrolAgain) {
    MonsterWorld w(kPatrolMap, kPatrolSide, [](Engine& e, LevelBuild&) {
        GeneralScr* g = FindGeneralScr(e);
        g->IsMultiplayer = true;
        g->IsServer = false;
    });
    w.Place(w.localHero(), kFar);
    MonsterAiScr* m = w.monster();
    const Vector3 p = m->transform().position();
    w.Run(1.0f);
    EXPECT_LT(Flat(m->transform().position(), p), 1e-4f) << "a client's monster waits for the host";
    // Unlike the test above, which sets the role itself, this goes through the manager's
    // hand-over, which has to reach the level's monsters too.
    w.gm()->OnChangeServerToMe();
    EXPECT_TRUE(m->_PathAgent->isActiveAndEnabled());
    w.Run(2.0f);
    EXPECT_GT(Flat(m->transform().position(), p), 1.5f) << "walking its patrol";
    EXPECT_STREQ(m->StateName(), "Patrolling");
}

}  // namespace
}  // namespace karvoth::testing
