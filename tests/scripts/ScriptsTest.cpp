// Scripted events (ExecuteScriptScr, ExeScriptScr) and the small behaviours.
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "support/Engines.h"
#include "engine/render/Camera.h"
#include "engine/render/Render.h"
#include "engine/render/TextMesh.h"
#include "engine/ui/Ui.h"
#include "scripts/ExecuteScriptScr.h"
#include "scripts/SmallBehaviours.h"
#include "world/ItemsScr.h"

namespace karvoth::testing {
namespace {

// A component with named operations that records what ran.
class Recorder : public Component {
public:
    Recorder() {
        Bind("Ping", [this] { ++pings; });
    }
    int pings = 0;
};

class Scripts : public ::testing::Test {
protected:
    Engine engine{TestConfig("scripts")};

    GameObject* Target(const char* name) {
        GameObject* o = engine.CreateGameObject(name);
        o->AddComponent<Recorder>();
        return o;
    }
    ExecuteScriptScr* Script(GameObject* parent, std::vector<ExecuteStruct> entries) {
        GameObject* o = engine.CreateGameObject("ScriptButton", parent ? &parent->transform() : nullptr);
        o->AddComponent<RectTransform>();
        o->AddComponent<Image>();
        o->AddComponent<Button>();
        auto* s = o->AddComponent<ExecuteScriptScr>();
        s->exestruct = std::move(entries);
        return s;
    }
};

TEST_F(Scripts, EntriesRunInOrderAndAClickRunsThem) {
    GameObject* a = Target("A");
    ExecuteScriptScr* s = Script(nullptr, {{"A", "Recorder", "Ping", ""},
                                           {"Nowhere", "Recorder", "", ""},  // no operation: skipped
                                           {"A", "Recorder", "Ping", "x"}});
    engine.Step(kDt);  // Start hooks the button
    s->GetComponent<Button>()->Press();
    EXPECT_EQ(a->GetComponent<Recorder>()->pings, 2);
    EXPECT_EQ(s->Finded.get(), a);
}

TEST_F(Scripts, TheDefaultEntryRunsNothing) {
    ExecuteScriptScr* s = Script(nullptr, {ExecuteStruct{}});
    engine.Step(kDt);
    s->ExecuteScript();
    engine.Step(kDt);
    EXPECT_FALSE(s->isPendingDestroy());
}

TEST_F(Scripts, AMissingTargetStopsTheRunAndRemovesNothing) {
    GameObject* a = Target("A");
    ExecuteScriptScr* s = Script(nullptr, {{"Gone", "Recorder", "Ping", ""}, {"A", "Recorder", "Ping", ""}});
    s->isDeleteSelf = true;
    engine.log().SetCapture(true);
    engine.Step(kDt);
    s->ExecuteScript();
    engine.Step(kDt);
    EXPECT_EQ(a->GetComponent<Recorder>()->pings, 0) << "later entries do not run";
    ASSERT_NE(engine.Find("ScriptButton"), nullptr) << "nothing is destroyed";
}

TEST_F(Scripts, SelfWithAnArgumentAndRemovalOfTheGrandparent) {
    GameObject* grand = engine.CreateGameObject("Grand");
    GameObject* parent = engine.CreateGameObject("Parent", &grand->transform());
    ExecuteScriptScr* s = Script(parent, {{"Self", "Recorder", "Ping", "7"}});
    s->gameObject().AddComponent<Recorder>();
    s->isDeleteSelf = true;
    s->LevelParent = 2;
    engine.Step(kDt);
    s->ExecuteScript();
    EXPECT_EQ(s->GetComponent<Recorder>()->pings, 1);
    EXPECT_EQ(s->_parent.get(), grand);
    engine.Step(kDt);
    EXPECT_EQ(engine.Find("Grand"), nullptr) << "the grandparent and all under it are gone";
    EXPECT_EQ(engine.Find("ScriptButton"), nullptr);
}

TEST_F(Scripts, ExeScriptCallsTheBoundOperationsOnTheObjectsFound) {
    GameObject* a = Target("A");
    GameObject* o = engine.CreateGameObject("Binder");
    auto* s = o->AddComponent<ExeScriptScr>();
    s->AutoAddButtonEvent = false;
    s->Methods = {{"A", "Recorder", "Ping", ""}, {"Missing", "Recorder", "Ping", ""}};
    engine.Step(kDt);
    s->ExecuteScript();
    EXPECT_EQ(a->GetComponent<Recorder>()->pings, 1);
}

TEST_F(Scripts, SimpleFollowLandsOnTheTargetWhenTheFrameIsLong) {
    GameObject* target = engine.CreateGameObject("T");
    GameObject* f = engine.CreateGameObject("F");
    f->transform().SetPosition(Vector3(1, 0, 0));
    auto* follow = f->AddComponent<SimpleFollow>();
    follow->m_Target = target;
    engine.Step(kDt);  // offset (1, 0, 0) taken
    target->transform().SetPosition(Vector3(0, 0, 10));
    engine.Step(0.25f);
    EXPECT_NEAR(f->transform().position().z, 10.0f, 1e-4f);
    EXPECT_NEAR(f->transform().position().x, 1.0f, 1e-4f);
    target->transform().SetPosition(Vector3(0, 0, 20));
    engine.Step(0.1f);  // half the way at 5 per second
    EXPECT_NEAR(f->transform().position().z, 15.0f, 1e-3f);
}

TEST_F(Scripts, FpsCounterShowsTheFramesOfTheLastSecond) {
    GameObject* label = engine.CreateGameObject("Fps");
    label->AddComponent<RectTransform>();
    auto* t = label->AddComponent<Text>();
    auto* fps = engine.CreateGameObject("Counter")->AddComponent<FpsCounterScr>();
    fps->FpsTextObj = label;
    engine.RunFrames(51, 0.02f);
    EXPECT_TRUE(t->text() == "50" || t->text() == "51") << t->text();
}

TEST_F(Scripts, AConstantSizeLabelTwiceAsFarIsTwiceAsLargeAndLivesSixSeconds) {
    GameObject* cam = engine.CreateGameObject("Main Camera");
    cam->SetTag("MainCamera");
    cam->AddComponent<Camera>();
    auto make = [&](float z) {
        GameObject* o = engine.CreateGameObject("Label");
        o->transform().SetPosition(Vector3(0, 0, z));
        o->AddComponent<TextMesh>();
        return o->AddComponent<ConstantSizeTextScr>();
    };
    ConstantSizeTextScr* near = make(5);
    ConstantSizeTextScr* far = make(10);
    engine.Step(kDt);
    engine.Step(kDt);
    EXPECT_NEAR(far->transform().localScale().x, 2 * near->transform().localScale().x, 1e-4f);
    EXPECT_NEAR(near->transform().localScale().x, 0.5f, 1e-4f);
    engine.RunFor(6.1f);
    EXPECT_TRUE(engine.FindObjectsOfType<ConstantSizeTextScr>().empty());
}

TEST_F(Scripts, ShowIdNamesTheParentItemAndLeavesOtherLabelsAlone) {
    GameObject* item = engine.CreateGameObject("Item");
    item->AddComponent<ItemsScr>()->ID = 12;
    GameObject* label = engine.CreateGameObject("Id", &item->transform());
    auto* tm = label->AddComponent<TextMesh>();
    label->AddComponent<ShowIdScr>();
    GameObject* plain = engine.CreateGameObject("Plain");
    GameObject* other = engine.CreateGameObject("Id2", &plain->transform());
    auto* tm2 = other->AddComponent<TextMesh>();
    tm2->text = "keep";
    other->AddComponent<ShowIdScr>();
    engine.Step(kDt);
    EXPECT_EQ(tm->text, "12");
    EXPECT_EQ(tm2->text, "keep");
}

TEST_F(Scripts, RotateScrTurnsAHundredDegreesASecondAboutZ) {
    GameObject* o = engine.CreateGameObject("Spinner");
    o->AddComponent<RotateScr>();
    engine.RunFrames(30, 0.01f);  // 0.3 s
    EXPECT_NEAR(o->transform().localEulerAngles().z, 360.0f - 30.0f, 0.05f);
}

}  // namespace
}  // namespace karvoth::testing
