#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <string_view>

#include "support/GameWorld.h"
#include "engine/animation/Animator.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/TextMesh.h"
#include "content/LevelMap.h"
#include "monsters/CeilLampFakeScr.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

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
        {"Seif_7_40", 13, 1, true},   {"Tumba_6_2", 22, 0, false},  {"SeifKey_12_3", 2, 1, false},
        {"Door_5_10", 10, 1, true},   {"KeyCard_7_2", 1, 1, false}, {"Door_7_15", 11, 0, false},
        {"Shkaf_3_38", 23, 0, false}, {"Door_29_19", 10, 3, true},  {"Door_20_38", 10, 2, true},
        {"Seif_30_12", 13, 0, false},
    };
    for (const auto& x : expected) {
        GameObject* o = e.Find(x.name);
        ASSERT_NE(o, nullptr) << x.name;
        EXPECT_EQ(o->tag(), "Items");
        auto* it = o->GetComponent<ItemsScr>();
        ASSERT_NE(it, nullptr);
        EXPECT_EQ(it->ItemIdx, x.type) << x.name;
        EXPECT_EQ(it->ItemKey, x.key) << x.name;
        EXPECT_EQ(it->IsLocked, x.locked) << x.name;
        EXPECT_NE(o->GetComponent<BoxCollider>(), nullptr) << x.name;
    }
    EXPECT_TRUE(e.Find("Door_29_19")->GetComponent<ItemsScr>()->IsExit);
    auto* shkaf = e.Find("Shkaf_3_38")->GetComponent<ItemsScr>();
    ASSERT_TRUE(shkaf->OutPointObj);
    EXPECT_NEAR(
        Vector3::Distance(shkaf->OutPointObj->transform().position(), Vector3(75.0f, 0.0f, 7.0f)),
        0.0f, 1e-4f);
    // Labels: the locked door on its third and fourth children, the key card on its first.
    GameObject* door = e.Find("Door_5_10");
    ASSERT_GE(door->transform().childCount(), 4);
    EXPECT_EQ(door->transform().GetChild(2)->gameObject().name(), "DoorLabelFront");
    EXPECT_EQ(e.Find("KeyCard_7_2")->transform().GetChild(0)->gameObject().name(), "KeyLabel");

    GameObject* m = e.Find("Monster_14_41");
    ASSERT_NE(m, nullptr);
    auto* ai = m->GetComponent<MonsterAiScr>();
    EXPECT_EQ(m->tag(), "Monsters");
    EXPECT_EQ(ai->TypeOfMonster, 2);
    EXPECT_FLOAT_EQ(ai->WalkSpeed, 1.8f);
    ASSERT_TRUE(ai->MonsterPointsTr);
    EXPECT_EQ(ai->MonsterPointsTr->transform().childCount(), 2);
    EXPECT_NE(ai->_PathAgent, nullptr);
    EXPECT_EQ(e.FindGameObjectsWithTag("FakeLamps").size(), 2u);
}

TEST(LevelBuilder, WallsAndDoorsAreNamedSoTheyMuffleAndTheMeshIsBuilt) {
    GameWorld w;
    w.Boot("Level1");
    Engine& e = w.engine();
    EXPECT_GT(Count(e, "Wall_"), 3);
    EXPECT_EQ(Count(e, "Door_"), 4);
    EXPECT_TRUE(Navigation(e).hasNavMesh());
    // The spawn room reaches the monster's room only through the locked door.
    Vector3 spawn = e.Find("HeroPlace")->transform().position();
    Vector3 monster = e.Find("Monster_10_25")->transform().position();
    std::vector<Vector3> path;
    bool complete = false;
    ASSERT_TRUE(Navigation(e).FindPath(spawn, monster, path, true, &complete));
    EXPECT_FALSE(complete);  // the closed door blocks it
    // A ray across the room at head height meets a wall object by name.
    RaycastHit hit;
    ASSERT_TRUE(Physics(e).Raycast(spawn + Vector3(0, 1.5f, 0), Vector3(-1, 0, 0), hit, 50.0f));
    EXPECT_EQ(hit.gameObject()->name().rfind("Wall_", 0), 0u) << hit.gameObject()->name();
}

TEST(LevelBuilder, MenuScenesHaveNoLevel) {
    GameWorld w;
    w.Boot("MainMenu");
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
    struct {
        const char* object;
        const char* state;
        const char* part;
    } cases[] = {{"Door_5_10", "DoorOpen", "DoorHinge"},
                 {"Seif_7_40", "DoorOpen", "SeifDoor"},
                 {"Tumba_6_2", "DescOpen", "TumbaDrawer"},
                 {"Shkaf_3_38", "OpenShkaf", "ShkafDoor"}};
    for (const auto& c : cases) {
        GameObject* o = e.Find(c.object);
        ASSERT_NE(o, nullptr) << c.object;
        auto* anim = o->GetComponent<Animator>();
        ASSERT_NE(anim, nullptr) << c.object;
        Transform* part = o->transform().Find(c.part);
        ASSERT_NE(part, nullptr) << c.part;
        const Vector3 pos0 = part->localPosition();
        const Quaternion rot0 = part->localRotation();
        anim->Play(c.state);
        w.Run(0.3f);
        EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName(c.state)) << c.object;
        bool moved = Vector3::Distance(part->localPosition(), pos0) > 0.05f ||
                     Quaternion::Angle(part->localRotation(), rot0) > 5.0f;
        EXPECT_TRUE(moved) << c.object;
    }
    // The monster is out on its patrol: walking, its legs swinging.
    auto* monster = e.Find("Monster_14_41")->GetComponent<MonsterAiScr>();
    ASSERT_NE(monster->_Animator, nullptr);
    EXPECT_TRUE(monster->_Animator->GetCurrentAnimatorStateInfo(0).IsName("MonsterWalk"));
    Transform* leg = monster->transform().Find("MonsterModel/LegL");
    ASSERT_NE(leg, nullptr);
    const Quaternion leg0 = leg->localRotation();
    w.Run(0.3f);
    EXPECT_GT(Quaternion::Angle(leg->localRotation(), leg0), 5.0f);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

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
    ASSERT_FALSE(monsters.empty());
    for (GameObject* m : monsters) {
        auto* ai = m->GetComponent<MonsterAiScr>();
        ASSERT_TRUE(ai->MonsterPointsTr) << m->name();
        ASSERT_FALSE(ai->MonsterPointsTr->transform().children().empty()) << m->name();
        for (Transform* p : ai->MonsterPointsTr->transform().children()) {
            std::vector<Vector3> path;
            bool complete = false;
            EXPECT_TRUE(
                nav.FindPath(m->transform().position(), p->position(), path, true, &complete))
                << m->name() << " -> " << p->gameObject().name();
            EXPECT_TRUE(complete) << m->name() << " -> " << p->gameObject().name();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevel, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// Ceilings, furniture and containers: what makes a level a building.
TEST(LevelStructure, EveryWalkableCellHasACeilingAndFurnitureIsSolid) {
    const char* text =
        "########\n"
        "#S.f..C#\n"
        "#......#\n"
        "#=.||.h#\n"
        "#......#\n"
        "########\n";
    LevelMap map = ParseLevelMap(text, "");
    GameWorld w;
    w.LoadMap(text);
    Engine& engine = w.engine();
    // Every walkable cell is covered by exactly one ceiling piece at wall height.
    std::vector<GameObject*> pieces;
    for (GameObject* o : engine.AllObjects())
        if (o->name() == "CeilingMesh") pieces.push_back(o);
    ASSERT_FALSE(pieces.empty());
    for (int l = 1; l <= 6; ++l)
        for (int c = 1; c <= 8; ++c) {
            const char ch = map.At(l, c);
            if (ch == '#' || ch == ' ') continue;
            const Vector3 p = map.CellCentre(l, c);
            int covering = 0;
            for (GameObject* o : pieces) {
                const Vector3 at = o->transform().position(), size = o->transform().localScale();
                covering += std::fabs(p.x - at.x) < size.x * 0.5f &&
                            std::fabs(p.z - at.z) < size.z * 0.5f &&
                            std::fabs(at.y - map.wallHeight) < 0.2f;
            }
            EXPECT_EQ(covering, 1) << l << ":" << c;
        }
    // Furniture: each piece has a collider a ray meets.
    for (const char* name : {"Crate_2_7", "Desk_4_2", "Bars_4_4", "Bars_4_5", "Shelf_4_7"}) {
        GameObject* p = engine.Find(name);
        ASSERT_NE(p, nullptr) << name;
        EXPECT_NE(p->GetComponent<BoxCollider>(), nullptr) << name;
    }
    RaycastHit hit;
    ASSERT_TRUE(Physics(engine).Raycast(map.CellCentre(2, 7) + Vector3(0, 3.5f, 0),
                                        Vector3(0, -1, 0), hit, 5.0f));
    EXPECT_EQ(hit.gameObject()->name(), "Crate_2_7");
    // The bars split the room for walkers: around them, never through.
    NavigationSystem& nav = Navigation(engine);
    ASSERT_TRUE(nav.hasNavMesh());
    std::vector<Vector3> path;
    bool complete = false;
    ASSERT_TRUE(nav.FindPath(map.CellCentre(3, 4), map.CellCentre(5, 4), path, true, &complete));
    EXPECT_TRUE(complete);
    // The bars fill x 6..10 at z 6..8: the path turns around them.
    bool around = false;
    std::string corners;
    for (const Vector3& v : path) {
        corners += " (" + std::to_string(v.x) + "," + std::to_string(v.z) + ")";
        if (v.z > 6.0f && v.z < 8.0f) {
            EXPECT_TRUE(v.x < 6.0f || v.x > 10.0f) << "through the bars:" << corners;
            around = true;
        }
    }
    EXPECT_TRUE(around) << corners;
}

// A locked door's key letter is painted on both faces of its leaf, as large
// as the door number, reads from its own side and swings open with the leaf
// instead of staying in the doorway.
TEST(LevelStructure, ALockedDoorsLetterIsPaintedOnItsLeafAndSwingsWithIt) {
    const char* text =
        "#######\n"
        "#S...f#\n"
        "###D###\n"
        "#.....#\n"
        "#######\n";
    GameWorld w;
    w.LoadMap(text, "3:4 key=2\n", "Level1");
    GameObject* door = w.engine().Find("Door_3_4");
    ASSERT_NE(door, nullptr);
    Transform* hinge = door->transform().Find("DoorHinge");
    Transform* leaf = hinge ? hinge->Find("DoorLeaf") : nullptr;
    Transform* number = hinge ? hinge->Find("DoorNumber") : nullptr;
    ASSERT_TRUE(leaf && number);
    const float numberSize = number->gameObject().GetComponent<TextMesh>()->characterSize;
    const Vector3 leafSize = leaf->localScale();
    struct Letter {
        int child;
        const char* name;
        float face;  // which face of the leaf (its local z)
        Vector3 onLeaf, facing, world;
    } letters[] = {{2, "DoorLabelFront", 1.0f, {}, {}, {}}, {3, "DoorLabelBack", -1.0f, {}, {}, {}}};
    for (Letter& l : letters) {
        SCOPED_TRACE(l.name);
        Transform* t = door->transform().GetChild(l.child);
        ASSERT_EQ(t->gameObject().name(), l.name);
        auto* label = t->gameObject().GetComponent<TextMesh>();
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text, "B");
        EXPECT_GE(label->characterSize, numberSize);
        l.onLeaf = leaf->InverseTransformPoint(t->position());
        l.facing = leaf->InverseTransformDirection(t->forward());
        l.world = t->position();
        // On the leaf's face, within its outline.
        EXPECT_LT(std::fabs(l.onLeaf.x), 0.5f);
        EXPECT_LT(std::fabs(l.onLeaf.y), 0.5f);
        EXPECT_GT(l.onLeaf.z * l.face, 0.5f) << "in front of its face";
        EXPECT_LT(l.onLeaf.z * l.face * leafSize.z, 0.5f * leafSize.z + 0.02f) << "off the leaf";
        // A label reads from its -z side: that side looks out of this face.
        EXPECT_LT(l.facing.z * l.face, -0.9f);
    }
    door->GetComponent<Animator>()->Play("DoorOpen");
    w.Run(1.5f);
    ASSERT_GT(Quaternion::Angle(hinge->localRotation(), Quaternion::identity()), 80.0f);
    for (const Letter& l : letters) {
        SCOPED_TRACE(l.name);
        Transform* t = door->transform().GetChild(l.child);
        EXPECT_LT(Vector3::Distance(leaf->InverseTransformPoint(t->position()), l.onLeaf), 1e-3f);
        EXPECT_LT(Vector3::Distance(leaf->InverseTransformDirection(t->forward()), l.facing), 1e-3f);
        EXPECT_GT(Vector3::Distance(t->position(), l.world), 1.0f) << "left in the doorway";
    }
}

TEST(LevelStructure, ItemsInADrawerComeOutWithItAndSafesFaceTheRoom) {
    GameWorld w;
    w.Boot("Level1");
    Engine& e = w.engine();
    GameObject* drawer = e.Find("Tumba_7_2");
    GameObject* card = e.Find("KeyCard_8_2");
    ASSERT_TRUE(drawer && card);
    // The card lies on the sliding part, inside the unit's outline.
    ASSERT_NE(card->transform().parent(), nullptr);
    EXPECT_EQ(card->transform().parent()->gameObject().name(), "TumbaDrawer");
    EXPECT_TRUE(card->transform().IsChildOf(&drawer->transform()));
    // The unit stands against the west wall and opens toward the room (+x).
    const Vector3 forward = drawer->transform().rotation() * Vector3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1.0f, 1e-3f);
    const Vector3 closed = card->transform().position();
    drawer->GetComponent<Animator>()->Play("DescOpen");
    w.Run(0.6f);
    EXPECT_GT(card->transform().position().x - closed.x, 0.3f) << "the card comes out with the drawer";

    // A card in a safe sits inside the body: the closed safe's collider hides it.
    GameWorld w2;
    w2.Boot("Level2");
    GameObject* safe = w2.engine().Find("Seif_7_40");
    GameObject* inSafe = w2.engine().Find("KeyCard_6_41");
    ASSERT_TRUE(safe && inSafe);
    EXPECT_TRUE(inSafe->transform().IsChildOf(&safe->transform()));
    const Vector3 front = safe->transform().position() + safe->transform().rotation() * Vector3(0, 0.3f, 1.5f);
    RaycastHit hit;
    ASSERT_TRUE(Physics(w2.engine()).Raycast(front, (inSafe->transform().position() - front).normalized(), hit, 5.0f));
    EXPECT_EQ(hit.gameObject(), safe);
}

}  // namespace
}  // namespace karvoth::testing

namespace karvoth::testing {
namespace {

// The shipped levels are dark with a few pools of lamp light. Where lamps
// reach a hero, walking with the flashlight off is as loud to a watcher as
// walking with it on, so a level lit all over leaves a player no way to
// sneak. Measured with the hero's own light sum at every free cell.
class ShippedLevelLight : public ::testing::TestWithParam<const char*> {};

TEST_P(ShippedLevelLight, IsDarkWithAFewLampPools) {
    GameWorld w;
    w.Boot(GetParam());
    Engine& e = w.engine();
    for (GameObject* m : e.FindGameObjectsWithTag("Monsters")) e.Destroy(m);
    // Fake lamps count as lit (they are until a hero bursts them).
    for (GameObject* f : e.FindGameObjectsWithTag("FakeLamps"))
        f->GetComponent<CeilLampFakeScr>()->IsEnabled = false;
    GeneralScr* g = w.gm();
    ASSERT_TRUE(g && g->CurrentHero);
    GameObject* heroObj = g->CurrentHero.get();
    HeroScr* hero = heroObj->GetComponent<HeroScr>();
    hero->IsLight = false;
    if (hero->FlashLight) hero->FlashLight->SetActive(false);
    w.engine().Step(kDt);

    const LevelMap map = LoadLevelMap(LevelsFolder(e, TestContent()), GetParam());
    int cells = 0, lit = 0;
    std::string picture;
    for (int l = 1; l <= static_cast<int>(map.lines.size()); ++l) {
        for (int c = 1; c <= static_cast<int>(map.lines[size_t(l - 1)].size()); ++c) {
            const char ch = map.At(l, c);
            if (std::string_view("# =hBCP|TtWcDdE").find(ch) != std::string_view::npos) {
                picture += ch == ' ' ? ' ' : '#';
                continue;
            }
            heroObj->transform().SetPosition(map.CellCentre(l, c) + Vector3(0, 0.05f, 0));
            Physics(e).SyncTransforms();
            e.Step(kDt);
            if (hero->IsDie) {  // a scare point or the like: stand up again
                hero->IsDie = false;
            }
            const float p = hero->LightPower;
            ++cells;
            lit += p >= 0.5f;
            picture += p <= 0.11f ? '.' : p < 0.3f ? ':' : p < 0.5f ? 'o' : p < 1.0f ? 'O' : '@';
        }
        picture += '\n';
    }
    ASSERT_GT(cells, 100);
    const double share = double(lit) / cells;
    if (std::getenv("KARVOTH_SHOW_LIGHT"))
        std::cerr << GetParam() << ": lit " << lit << " of " << cells << " cells\n" << picture;
    EXPECT_LE(share, 0.25) << lit << " of " << cells << " cells lit\n" << picture;
    EXPECT_GE(share, 0.02) << "no lamp pools\n" << picture;
}

INSTANTIATE_TEST_SUITE_P(Levels, ShippedLevelLight, ::testing::Values("Level1", "Level2", "Level3"));

}  // namespace
}  // namespace karvoth::testing
