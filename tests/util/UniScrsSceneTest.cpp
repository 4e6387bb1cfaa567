/*
 * Checks the UniScrs helpers that create, find, count, destroy and pick scene objects. The fixture
 * supplies an engine with in-memory settings, two templates to create from, and methods that build
 * tagged objects and boxes with colliders. Tests lay out a small scene, call a helper and compare
 * the returned pointer or pose with the objects they made. Creation order matters where several
 * objects qualify, and destroyed objects disappear only after the engine has stepped.
 */
#include <gtest/gtest.h>

#include "support/VectorExpect.h"
#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "util/UniScrs.h"

namespace karvoth::testing {

namespace {

class SceneHelpers : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "helpers", .inMemorySettings = true}};
    // A template pairs a name with a function that builds the object, so creating from it needs no
    // asset on disk.
    Template plain{"Plain", [](Engine& e) { return e.CreateGameObject("Plain"); }};
    Template uiThing{"UiThing", [](Engine& e) {
                         GameObject* go = e.CreateGameObject("UiThing");
                         go->AddComponent<RectTransform>()->sizeDelta = {100, 100};
                         go->AddComponent<Image>();
                         return go;
                     }};

    GameObject* Tagged(const std::string& name, const std::string& tag) {
        GameObject* go = engine.CreateGameObject(name);
        go->SetTag(tag);
        return go;
    }
    // The position is the centre of the box, so each side lies half the size away from it.
    GameObject* Box(const std::string& name, Vector2 pos, Vector2 size,
                    const std::string& tag = "Untagged") {
        GameObject* go = Tagged(name, tag);
        go->transform().SetPosition({pos.x, pos.y, 0});
        go->AddComponent<BoxCollider2D>()->size = size;
        return go;
    }
};

}  // namespace

TEST_F(SceneHelpers, CreateObjectTurnsAboutZAndFlips) {
    GameObject* a = UniScrs::CreateObject(engine, plain, {1, 2, 3}, 90, false);
    ASSERT_NE(a, nullptr);
    ExpectNear(a->transform().position(), {1, 2, 3});
    // A quarter turn about z carries the object's right side from +x to +y.
    ExpectNear(a->transform().right(), {0, 1, 0});
    GameObject* b = UniScrs::CreateObject(engine, plain, {0, 0, 0}, 0, true);
    // The flip is a negative x scale, leaving y and z at 1.
    ExpectNear(b->transform().localScale(), {-1, 1, 1});
    // A template without a build function yields null instead of an object, so callers must check
    // the result.
    EXPECT_EQ(UniScrs::CreateObject(engine, Template{"Missing", {}}, {}, 0, false), nullptr);
}

TEST_F(SceneHelpers, CreateUIObjectGoesUnderTheCanvas) {
    engine.platform().screenWidth = 2560;
    engine.platform().screenHeight = 1440;
    GameObject* canvas = engine.CreateGameObject("Canvas");
    canvas->AddComponent<Canvas>();
    struct Case {
        Vector3 scale;
        Vector3 expected;
    };
    // A zero x alone means that no scale was given: {0, 5, 7} becomes {1, 1, 1}, and its y and z
    // are dropped.
    const Case cases[] = {{{2, 3, 1}, {2, 3, 1}}, {{0, 5, 7}, {1, 1, 1}}, {{0, 0, 0}, {1, 1, 1}}};
    for (const auto& c : cases) {
        GameObject* ui = UniScrs::CreateUIObject(engine, uiThing, {40, -20, 0}, 0, c.scale);
        ASSERT_EQ(ui->transform().parent(), &canvas->transform());
        ExpectNear(ui->transform().localScale(), c.expected);
        // CreateUIObject takes the position relative to the canvas, and the rect's anchored
        // position must agree with it.
        ExpectNear(ui->transform().localPosition(), {40, -20, 0});
        EXPECT_EQ(ui->GetComponent<RectTransform>()->anchoredPosition, Vector2(40, -20));
    }
    // This variant takes a world position instead, which for the canvas is a point on the screen.
    // The zero scale is passed only to get the default.
    GameObject* ui2 = UniScrs::CreateUIObject2(engine, uiThing, {300, 200, 0}, 0, {0, 0, 0});
    ASSERT_EQ(ui2->transform().parent(), &canvas->transform());
    ExpectNear(ui2->transform().position(), {300, 200, 0});
    Vector2 pivot = ui2->GetComponent<RectTransform>()->worldPivot();
    EXPECT_NEAR(pivot.x, 300, 1e-3f) << "the element sits at that screen point";
    EXPECT_NEAR(pivot.y, 200, 1e-3f);
}

// The two objects named "target" sit under different parents. The whole branch of a is searched
// before b, so the first is found even though its parent is inactive. The starting object itself
// can match, and a null start gives null.
TEST_F(SceneHelpers, FindObjectSearchesDepthFirstIncludingInactive) {
    GameObject* root = engine.CreateGameObject("root");
    GameObject* a = engine.CreateGameObject("a", &root->transform());
    GameObject* target1 = engine.CreateGameObject("target", &a->transform());
    GameObject* b = engine.CreateGameObject("b", &root->transform());
    engine.CreateGameObject("target", &b->transform());
    a->SetActive(false);
    EXPECT_EQ(UniScrs::FindObject(root, "target"), target1);
    EXPECT_EQ(UniScrs::FindObject(root, "root"), root);
    EXPECT_EQ(UniScrs::FindObject(root, "none"), nullptr);
    EXPECT_EQ(UniScrs::FindObject(nullptr, "root"), nullptr);
}

TEST_F(SceneHelpers, CountFindAndDestroyByTag) {
    GameObject* m1 = Tagged("Monster", "Monsters");
    GameObject* m2 = Tagged("Monster", "Monsters");
    GameObject* m3 = Tagged("Monster", "Monsters");
    // Inactive from here on, so the counts, the transform list and the destroy calls below pass
    // over it until it is switched on again.
    m3->SetActive(false);
    Tagged("Lamp", "FakeLamps");
    EXPECT_EQ(UniScrs::CountObjects(engine, "Monster"), 2);
    EXPECT_EQ(UniScrs::CountObjectsWithTag(engine, "Monsters"), 2);
    std::vector<Transform*> ts = UniScrs::FindTransformsWithTag(engine, "Monsters");
    ASSERT_EQ(ts.size(), 2u);
    // Results follow creation order, so the first monster made is also the first to be destroyed.
    EXPECT_EQ(ts[0], &m1->transform());
    EXPECT_EQ(ts[1], &m2->transform());

    UniScrs::DestroyObjectWithTag(engine, "Monsters");
    UniScrs::DestroyObjectWithTag(engine,
                                  "Monsters");  // the first is already going: takes the next
    // Ends the frame, which is when both pending destroys take effect.
    engine.Step(0.02f);
    EXPECT_EQ(UniScrs::CountObjectsWithTag(engine, "Monsters"), 0);
    // Switching it back on makes it countable again, which shows it survived rather than merely
    // being hidden from the count.
    m3->SetActive(true);
    EXPECT_EQ(UniScrs::CountObjectsWithTag(engine, "Monsters"), 1)
        << "inactive ones were not destroyed";
    UniScrs::DestroyObjectsWithTag(engine, "FakeLamps");
    EXPECT_EQ(UniScrs::CountObjects(engine, "Lamp"), 1)
        << "destroys happen at the end of the frame";
    engine.Step(0.02f);
    EXPECT_EQ(UniScrs::CountObjects(engine, "Lamp"), 0);
}

TEST_F(SceneHelpers, PickObjectsAtAPoint) {
    GameObject* floor = Box("floor", {0, 0}, {10, 10}, "Floor");
    // Covers 0.5 to 1.5 on both axes, so the point (1, 1) lies in the card and the floor together.
    // Where both qualify, the floor is returned.
    GameObject* card = Box("card", {1, 1}, {1, 1}, "Items");
    // One tag list is used in two opposite ways: GetObjectByPointS leaves out objects with these
    // tags, while GetObjectByPointTag accepts only them. With {"Floor"} the first returns the card
    // and the second the floor. An empty list restricts neither.
    struct Case {
        const char* what;
        std::vector<std::string> filter;
        GameObject* except;  // GetObjectByPointS with tags_except
        GameObject* need;    // GetObjectByPointTag with tags_need
    };
    const Case cases[] = {
        {"no filter", {}, floor, floor},       {"floor", {"Floor"}, card, floor},
        {"items", {"Items"}, floor, card},     {"both", {"Floor", "Items"}, nullptr, floor},
        {"other", {"Heroes"}, floor, nullptr},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UniScrs::GetObjectByPointS(engine, {1, 1}, c.filter), c.except) << c.what;
        EXPECT_EQ(UniScrs::GetObjectByPointTag(engine, {1, 1}, c.filter), c.need) << c.what;
    }
    EXPECT_EQ(UniScrs::GetObjectByPointS(engine, {1, 1}), floor);
    EXPECT_EQ(UniScrs::GetObjectByPointS(engine, {20, 0}), nullptr);
}

TEST_F(SceneHelpers, GetObjectByPointProbesAroundTheCollider) {
    // Reaches from -1 to 1 on both axes. An offset is measured from the edge on its side, so 0.5
    // in x probes x = 1 + 0.5 = 1.5, the left edge of the box at 2, and touching an edge counts as
    // a hit.
    GameObject* self = Box("self", {0, 0}, {2, 2});
    GameObject* under = Box("under", {0, 0}, {1, 1});
    GameObject* right = Box("right", {2, 0}, {1, 1});
    GameObject* below = Box("below", {0, -2}, {1, 1});
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {0, 0}), under) << "centre, itself skipped";
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {0.5f, 0}), right) << "0.5 beyond the right edge";
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {0, -0.5f}), below);
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {-0.5f, 0}), nullptr);
    // The list holds object names to skip. With the caster also skipped, nothing is left at the
    // centre.
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {0, 0}, {"under"}), nullptr);
    EXPECT_EQ(UniScrs::GetObjectByPoint(*self, {0.5f, 0}, {"under"}), right);

    // Offset and rotation: a 4x2 box offset by (1, 0), turned 90 degrees,
    // reaches from y = -1 to y = 3 with its centre at (0, 1).
    GameObject* turned = Box("turned", {10, 0}, {4, 2});
    turned->GetComponent<BoxCollider2D>()->offset = {1, 0};
    turned->transform().SetLocalEulerAngles({0, 0, 90});
    // The probe starts from the turned box's top edge at 3 and adds 0.5, giving 3.5. Ignoring the
    // rotation would put the top edge at 1 instead.
    Vector2 probe = UniScrs::ProbePoint(*turned, {0, 0.5f});
    EXPECT_NEAR(probe.x, 10, 1e-4f);
    EXPECT_NEAR(probe.y, 3.5f, 1e-4f);
    probe = UniScrs::ProbePoint(*turned, {0, 0});
    EXPECT_NEAR(probe.y, 1, 1e-4f);
    // Without a collider there is no edge or centre to measure from, so the answer is null.
    GameObject* noCollider = engine.CreateGameObject("bare");
    EXPECT_EQ(UniScrs::GetObjectByPoint(*noCollider, {0, 0}), nullptr);
}

}  // namespace karvoth::testing
