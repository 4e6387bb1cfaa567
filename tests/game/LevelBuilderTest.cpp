/*
 * Boots real levels and checks that the built scene has what the game code relies on: tagged items
 * with their values, named walls and doors, a navigation mesh, animated parts and patrol points.
 * Each test creates its own GameWorld, boots a scene by name and finds objects through the engine,
 * so the tests share no state. Names and numbers are tied to the level data, and editing a level
 * can mean updating them here. Tests of motion also advance the world with Run between two
 * readings.
 */
#include <gtest/gtest.h>

#include "support/GameWorld.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "monsters/MonsterAiScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// rfind with position 0 matches only at the start of the name, and each match adds 1. The
// underscore in a prefix matters: "Door_" counts Door_5_8 but not its DoorHinge or DoorLabelFront
// parts.
int Count(Engine& e, const char* prefix) {
    int n = 0;
    for (GameObject* o : e.AllObjects()) n += o->name().rfind(prefix, 0) == 0;
    return n;
}

TEST(LevelBuilder, MakesTaggedItemsWithTheirSidecarValues) {
    GameWorld w;
    w.Boot("Level2");
    Engine& e = w.engine();
    struct {
        const char* name;
        int32_t type;
        int32_t key;
        bool locked;
    } expected[] = {
        {"Seif_4_11", 13, 2, true},  {"Tumba_4_14", 22, 0, false}, {"SeifKey_5_3", 2, 2, false},
        {"Door_5_8", 10, 1, true},   {"KeyCard_6_3", 1, 1, false}, {"Door_7_11", 11, 0, false},
        {"Shkaf_8_3", 23, 0, false}, {"Door_9_16", 11, 0, false},
    };
    for (const auto& x : expected) {
        GameObject* o = e.Find(x.name);
        // Ends the whole test on a missing object, since the following lines dereference it.
        ASSERT_NE(o, nullptr) << x.name;
        EXPECT_EQ(o->tag(), "Items");
        auto* it = o->GetComponent<ItemsScr>();
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->ItemIdx, x.type) << x.name;
        EXPECT_EQ(it->ItemKey, x.key) << x.name;
        EXPECT_EQ(it->IsLocked, x.locked) << x.name;
        EXPECT_NE(o->GetComponent<BoxCollider>(), nullptr) << x.name;
    }
    // This door has the same type, 11, as Door_7_11, so the exit is told apart by its flag and not
    // by its type.
    EXPECT_TRUE(e.Find("Door_9_16")->GetComponent<ItemsScr>()->IsExit);
    auto* shkaf = e.Find("Shkaf_8_3")->GetComponent<ItemsScr>();
    ASSERT_TRUE(shkaf->OutPointObj);
    EXPECT_NEAR(
        Vector3::Distance(shkaf->OutPointObj->transform().position(), Vector3(5.0f, 0.0f, 17.0f)),
        0.0f, 1e-4f);
    // Labels: the locked door on its third and fourth children, the key card on its first.
    GameObject* door = e.Find("Door_5_8");
    // The labels are looked up by child index, so inserting a part ahead of them in the door would
    // shift them. The count is checked first to keep GetChild in range.
    ASSERT_GE(door->transform().childCount(), 4);
    EXPECT_EQ(door->transform().GetChild(2)->gameObject().name(), "DoorLabelFront");
    EXPECT_EQ(e.Find("KeyCard_6_3")->transform().GetChild(0)->gameObject().name(), "KeyLabel");

    GameObject* m = e.Find("Monster_9_13");
    ASSERT_NE(m, nullptr);
    auto* ai = m->GetComponent<MonsterAiScr>();
    EXPECT_EQ(m->tag(), "Monsters");
    EXPECT_EQ(ai->TypeOfMonster, 2);
    EXPECT_FLOAT_EQ(ai->RunSpeed, 6.5f);
    // The patrol points are children of a separate object that the monster refers to. It must be
    // set before its children are counted.
    ASSERT_TRUE(ai->MonsterPointsTr);
    EXPECT_EQ(ai->MonsterPointsTr->transform().childCount(), 2);
    EXPECT_NE(ai->_PathAgent, nullptr);
    EXPECT_EQ(e.FindGameObjectsWithTag("FakeLamps").size(), 1u);
}

TEST(LevelBuilder, WallsAndDoorsAreNamedSoTheyMuffleAndTheMeshIsBuilt) {
    GameWorld w;
    w.Boot("Level1");
    Engine& e = w.engine();
    EXPECT_GT(Count(e, "Wall_"), 3);
    EXPECT_EQ(Count(e, "Door_"), 2);
    EXPECT_TRUE(Navigation(e).hasNavMesh());
    // The spawn room reaches the monster's room only through the locked door.
    Vector3 spawn = e.Find("HeroPlace")->transform().position();
    Vector3 monster = e.Find("Monster_5_12")->transform().position();
    std::vector<Vector3> path;
    bool complete = false;
    // FindPath can return true for a path that stops short of the target, so reaching the monster
    // is judged by the complete flag alone.
    ASSERT_TRUE(Navigation(e).FindPath(spawn, monster, path, true, &complete));
    EXPECT_FALSE(complete);  // the closed door blocks it
    // A ray across the room at head height meets a wall object by name.
    RaycastHit hit;
    // The ray starts 1.5 above the spawn and runs along +x for at most 50.
    ASSERT_TRUE(Physics(e).Raycast(spawn + Vector3(0, 1.5f, 0), Vector3(1, 0, 0), hit, 50.0f));
    EXPECT_EQ(hit.gameObject()->name().rfind("Wall_", 0), 0u) << hit.gameObject()->name();
}

TEST(LevelBuilder, MenuScenesHaveNoLevel) {
    GameWorld w;
    w.Boot("MainMenu");
    // A menu scene still boots and has a camera, but neither a spawn point nor a navigation mesh.
    EXPECT_EQ(w.engine().Find("HeroPlace"), nullptr);
    EXPECT_FALSE(Navigation(w.engine()).hasNavMesh());
    EXPECT_NE(w.engine().Find("Main Camera"), nullptr);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

TEST(LevelBuilder, DoorsDrawersAndWardrobesAnimateTheirParts) {
    GameWorld w;
    w.Boot("Level2");
    Engine& e = w.engine();
    // Each row names an object, the animator state to play and the child that the state must move.
    struct {
        const char* object;
        const char* state;
        const char* part;
    } cases[] = {{"Door_5_8", "DoorOpen", "DoorHinge"},
                 {"Seif_4_11", "DoorOpen", "SeifDoor"},
                 {"Tumba_4_14", "DescOpen", "TumbaDrawer"},
                 {"Shkaf_8_3", "OpenShkaf", "ShkafDoor"}};
    for (const auto& c : cases) {
        GameObject* o = e.Find(c.object);
        ASSERT_NE(o, nullptr) << c.object;
        auto* anim = o->GetComponent<Animator>();
        ASSERT_NE(anim, nullptr) << c.object;
        Transform* part = o->transform().Find(c.part);
        ASSERT_NE(part, nullptr) << c.part;
        // Copies of the rest pose, taken before Play so that the later distance and angle measure
        // only what the animation did.
        const Vector3 pos0 = part->localPosition();
        const Quaternion rot0 = part->localRotation();
        anim->Play(c.state);
        w.Run(0.3f);
        // The state must still be current after the run, not already left for another.
        EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName(c.state)) << c.object;
        // Either a shift above 0.05 or a turn above 5 is enough, so sliding and hinged parts can
        // share one loop.
        bool moved = Vector3::Distance(part->localPosition(), pos0) > 0.05f ||
                     Quaternion::Angle(part->localRotation(), rot0) > 5.0f;
        EXPECT_TRUE(moved) << c.object;
    }
    // The monster is out on its patrol: walking, its legs swinging.
    auto* monster = e.Find("Monster_9_13")->GetComponent<MonsterAiScr>();
    ASSERT_NE(monster->_Animator, nullptr);
    // By now the world has run four times 0.3 in the loop above, so the monster has had time to
    // set off.
    EXPECT_TRUE(monster->_Animator->GetCurrentAnimatorStateInfo(0).IsName("MonsterWalk"));
    // The slash descends through the hierarchy: LegL is a child of MonsterModel.
    Transform* leg = monster->transform().Find("MonsterModel/LegL");
    ASSERT_NE(leg, nullptr);
    const Quaternion leg0 = leg->localRotation();
    w.Run(0.3f);
    // Two readings 0.3 apart must differ, which shows that the walk state really drives the leg.
    EXPECT_GT(Quaternion::Angle(leg->localRotation(), leg0), 5.0f);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// The parameter is the scene name handed to Boot.
class ShippedLevel : public ::testing::TestWithParam<const char*> {};

// Every monster can walk to each of its patrol points, and the spawn lies
// on the navigation mesh: the levels are playable for the monster code.
TEST_P(ShippedLevel, MonstersReachTheirPatrolPoints) {
    GameWorld w;
    w.Boot(GetParam());
    Engine& e = w.engine();
    NavigationSystem& nav = Navigation(e);
    ASSERT_TRUE(nav.hasNavMesh());
    Vector3 onMesh;
    EXPECT_TRUE(nav.SamplePosition(e.Find("HeroPlace")->transform().position(), onMesh));
    auto monsters = e.FindGameObjectsWithTag("Monsters");
    // Without a monster the loop below would check nothing and the test would pass, so an empty
    // list fails here. The patrol points get the same guard inside the loop.
    ASSERT_FALSE(monsters.empty());
    for (GameObject* m : monsters) {
        auto* ai = m->GetComponent<MonsterAiScr>();
        ASSERT_TRUE(ai->MonsterPointsTr) << m->name();
        ASSERT_FALSE(ai->MonsterPointsTr->transform().children().empty()) << m->name();
        for (Transform* p : ai->MonsterPointsTr->transform().children()) {
            std::vector<Vector3> path;
            // Reset for each point, so a complete path to one point cannot hide a partial path to
            // the next.
            bool complete = false;
            EXPECT_TRUE(
                nav.FindPath(m->transform().position(), p->position(), path, true, &complete))
                << m->name() << " -> " << p->gameObject().name();
            // A partial path would also satisfy the check above, so the flag is tested separately.
            // A patrol point behind a closed door fails here, as the path from the spawn to the
            // monster does in Level1.
            EXPECT_TRUE(complete) << m->name() << " -> " << p->gameObject().name();
        }
    }
}

// Runs the test once per scene. A new level is covered only after its name is added to this list.
INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing
