/*
 * Checks how the engine creates, wakes, searches, moves and destroys game objects, and how its
 * clocks advance. Tests build small object trees, attach components that write their calls into a
 * journal, step the engine by hand and compare the journal with the expected order. Calls caused
 * by adding a component or switching an object on come at once, while Start, Update and the
 * removal of destroyed objects wait for a step. Later tests cover templates, errors thrown by
 * components, transform parenting and the independence of several engines in one process.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace karvoth::testing {

namespace {

// Writes every engine call it receives into a shared journal.
class Recorder : public Component {
public:
    // A label replaces the object's name in the entries; without one the name is looked up at each
    // note.
    explicit Recorder(std::vector<std::string>* journal, std::string label = {})
        : journal_(journal), label_(std::move(label)) {}
    void Awake() override { Note("Awake"); }
    void OnEnable() override { Note("OnEnable"); }
    void Start() override { Note("Start"); }
    void Update() override {
        ++updates;
        if (logUpdates) Note("Update");
    }
    void LateUpdate() override { ++lateUpdates; }
    void OnDisable() override { Note("OnDisable"); }
    void OnDestroy() override { Note("OnDestroy"); }

    int updates = 0;
    int lateUpdates = 0;
    // Off by default, so that frame updates are only counted and journal.back() still shows the
    // last lifecycle call.
    bool logUpdates = false;

private:
    void Note(const char* what) {
        journal_->push_back((label_.empty() ? name() : label_) + "." + what);
    }
    // Not owned. OnDisable and OnDestroy write through it, so it has to live longer than the
    // component.
    std::vector<std::string>* journal_;
    std::string label_;
};

// gtest builds a new fixture for each test, so every test starts with an empty journal and its own
// engine. The order of the two members matters, because C++ destroys them in reverse order of
// declaration.
class ObjectModel : public ::testing::Test {
protected:
    std::vector<std::string> journal;  // outlives the engine, whose teardown still writes to it
    Engine engine{EngineConfig{.name = "test", .inMemorySettings = true}};

    GameObject* Make(const std::string& name, const std::string& tag = "Untagged") {
        GameObject* o = engine.CreateGameObject(name);
        o->SetTag(tag);
        return o;
    }
};

TEST_F(ObjectModel, LifecycleCallsComeInOrder) {
    GameObject* o = Make("A");
    auto* r = o->AddComponent<Recorder>(&journal);
    // The object is active, so both calls have already run inside AddComponent, before any step.
    EXPECT_EQ(journal, (std::vector<std::string>{"A.Awake", "A.OnEnable"}));
    engine.Step(0.02f);
    // Start waits for the component's first frame, and Update and LateUpdate follow it in that
    // same frame.
    EXPECT_EQ(journal.back(), "A.Start");
    EXPECT_EQ(r->updates, 1);
    EXPECT_EQ(r->lateUpdates, 1);
    engine.Destroy(o);
    engine.Step(0.02f);
    EXPECT_EQ(journal.back(), "A.OnDestroy");
    // A component is disabled before it is destroyed, so OnDisable is the entry just before the
    // last.
    EXPECT_EQ(journal[journal.size() - 2], "A.OnDisable");
}

TEST_F(ObjectModel, AnObjectCreatedDuringAFrameStartsOnTheNext) {
    struct Spawner : Component {
        Recorder* spawned = nullptr;
        std::vector<std::string>* journal;
        explicit Spawner(std::vector<std::string>* j) : journal(j) {}
        void Update() override {
            // The null check limits this to one spawn. B is created in the middle of the update
            // pass, and its first Start and Update must wait for the next frame.
            if (!spawned) spawned = engine().CreateGameObject("B")->AddComponent<Recorder>(journal);
        }
    };
    auto* s = Make("A")->AddComponent<Spawner>(&journal);
    engine.Step(0.02f);
    ASSERT_NE(s->spawned, nullptr);
    EXPECT_EQ(s->spawned->updates, 0);
    EXPECT_FALSE(s->spawned->started());
    engine.Step(0.02f);
    EXPECT_EQ(s->spawned->updates, 1);
}

TEST_F(ObjectModel, DestroyIsDeferredToTheEndOfTheFrame) {
    GameObject* victim = Make("Victim");
    victim->AddComponent<Recorder>(&journal);
    struct Killer : Component {
        bool sawVictimAfterDestroy = false;
        void Update() override {
            engine().Destroy(engine().Find("Victim"));
            // Destroy only marks the object, so a search later in the same Update still finds it.
            sawVictimAfterDestroy = engine().Find("Victim") != nullptr;
        }
    };
    // The killer runs first; the victim is still there for the rest of the frame.
    auto* killer = Make("Killer")->AddComponent<Killer>();
    engine.Step(0.02f);
    EXPECT_TRUE(killer->sawVictimAfterDestroy);
    EXPECT_EQ(engine.Find("Victim"), nullptr);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Victim.OnDestroy"), journal.end());
}

TEST_F(ObjectModel, DestroyedTargetIsSeenInTheSameFrameAndGoneAfter) {
    GameObject* victim = Make("Victim");
    // After the step the raw pointer may no longer be used, but the handle can still be asked and
    // turns false once the object is gone.
    Handle<GameObject> handle(victim);
    engine.Destroy(victim);
    EXPECT_TRUE(handle);
    engine.Step(0.02f);
    EXPECT_FALSE(handle);
}

TEST_F(ObjectModel, DestroyingAParentTakesItsChildren) {
    GameObject* parent = Make("P");
    GameObject* child = engine.CreateGameObject("C", &parent->transform());
    child->AddComponent<Recorder>(&journal);
    engine.Destroy(parent);
    engine.Step(0.02f);
    // Only the parent was passed to Destroy, yet the count falls to zero, so the child was removed
    // in the same step.
    EXPECT_EQ(engine.objectCount(), 0u);
    EXPECT_EQ(journal.back(), "C.OnDestroy");
}

TEST_F(ObjectModel, ChildrenGivenToADestroyedObjectBeforeTheFrameEndsGoWithIt) {
    GameObject* parent = Make("P");
    // The parent is marked here but still accepts children until the step. What goes with it
    // therefore can't be fixed at the moment of this call.
    engine.Destroy(parent);
    // Within the same frame: one made under it, one moved under it, with a child of its own.
    GameObject* made = engine.CreateGameObject("Made", &parent->transform());
    made->AddComponent<Recorder>(&journal);
    GameObject* moved = Make("Moved");
    engine.CreateGameObject("MovedChild", &moved->transform());
    moved->transform().SetParent(&parent->transform());
    GameObject* keeper = Make("Keeper");
    engine.Step(0.02f);
    // Five objects exist before the step: P, Made, Moved, MovedChild and Keeper. The first four
    // go, including the grandchild, and one is left.
    EXPECT_EQ(engine.objectCount(), 1u);
    EXPECT_EQ(engine.Find("Keeper"), keeper);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "Made.OnDestroy"), journal.end());
}

TEST_F(ObjectModel, TagSearchReturnsActiveObjectsInCreationOrder) {
    std::vector<GameObject*> made;
    for (int i = 0; i < 5; ++i) made.push_back(Make("Item" + std::to_string(i), "Items"));
    Make("Other", "Monsters");
    // Switched off but not destroyed: it must drop out of the result without disturbing the order
    // of the others, leaving items 0, 1, 3 and 4.
    made[2]->SetActive(false);
    auto found = engine.FindGameObjectsWithTag("Items");
    ASSERT_EQ(found.size(), 4u);
    EXPECT_EQ(found[0], made[0]);
    EXPECT_EQ(found[1], made[1]);
    EXPECT_EQ(found[2], made[3]);
    EXPECT_EQ(found[3], made[4]);
    EXPECT_EQ(engine.FindWithTag("Monsters")->name(), "Other");
    EXPECT_EQ(engine.Find("Item2"), nullptr);  // inactive
}

TEST_F(ObjectModel, FindSkipsObjectsUnderAnInactiveParent) {
    GameObject* parent = Make("Parent");
    engine.CreateGameObject("Child", &parent->transform());
    // Only the parent's own flag changes. The child counts as inactive through it and can be found
    // again as soon as the parent is back on.
    parent->SetActive(false);
    EXPECT_EQ(engine.Find("Child"), nullptr);
    parent->SetActive(true);
    EXPECT_NE(engine.Find("Child"), nullptr);
}

TEST_F(ObjectModel, InactiveObjectsAwakeWhenFirstActivated) {
    GameObject* o = Make("Late");
    o->SetActive(false);
    auto* r = o->AddComponent<Recorder>(&journal);
    // Adding a component to an inactive object calls nothing; even Awake is held back.
    EXPECT_TRUE(journal.empty());
    engine.Step(0.02f);
    EXPECT_EQ(r->updates, 0);
    // Awake and OnEnable run inside this call, ahead of the next step, while the first Update
    // still needs a frame.
    o->SetActive(true);
    EXPECT_EQ(journal, (std::vector<std::string>{"Late.Awake", "Late.OnEnable"}));
    engine.Step(0.02f);
    EXPECT_EQ(r->updates, 1);
    o->SetActive(false);
    EXPECT_EQ(journal.back(), "Late.OnDisable");
}

// Moving an object to another parent switches it on or off as SetActive
// would: a light carried out from under a switched-off camera shines again.
TEST_F(ObjectModel, ReparentingFollowsTheNewParentsActiveState) {
    struct Case {
        const char* name;
        bool fromActive, toActive;
        // The calls expected from SetParent alone, with the moved object ahead of its child.
        std::vector<std::string> calls;
    };
    const std::vector<Case> cases = {
        {"OutOfInactive", false, true, {"Moved.OnEnable", "Child.OnEnable"}},
        {"IntoInactive", true, false, {"Moved.OnDisable", "Child.OnDisable"}},
        {"ActiveToActive", true, true, {}},
        {"InactiveToInactive", false, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameObject* from = Make("From");
        GameObject* to = Make("To");
        GameObject* moved = engine.CreateGameObject("Moved", &from->transform());
        GameObject* child = engine.CreateGameObject("Child", &moved->transform());
        // Both recorders are added while everything is still active, so they are already awake.
        // That is why moving out of an inactive parent expects OnEnable without a second Awake.
        moved->AddComponent<Recorder>(&journal, "Moved");
        child->AddComponent<Recorder>(&journal, "Child");
        from->SetActive(c.fromActive);
        to->SetActive(c.toActive);
        // Drops the entries from setting up and from the two SetActive calls, leaving only what
        // SetParent causes.
        journal.clear();
        moved->transform().SetParent(&to->transform());
        EXPECT_EQ(journal, c.calls);
        EXPECT_EQ(moved->activeInHierarchy(), c.toActive);
        // Moved now hangs under To, so destroying both roots and stepping once clears the whole
        // tree before the next case uses the same names again.
        engine.Destroy(from);
        engine.Destroy(to);
        engine.Step(0.02f);
    }
    // Never awake before it is first active: it wakes when carried out.
    GameObject* off = Make("Off");
    off->SetActive(false);
    GameObject* late = engine.CreateGameObject("Late", &off->transform());
    late->AddComponent<Recorder>(&journal);
    journal.clear();
    // A null parent makes the object a root, so the inactive Off no longer holds it back.
    late->transform().SetParent(nullptr);
    EXPECT_EQ(journal, (std::vector<std::string>{"Late.Awake", "Late.OnEnable"}));
}

TEST_F(ObjectModel, TemplatesAwakeOnlyOnceTheirTreeIsBuilt) {
    struct Door : Component {
        Transform* hinge = nullptr;
        bool hingeSetAtAwake = false;
        // Records whether the builder had already filled in the hinge when Awake ran.
        void Awake() override { hingeSetAtAwake = hinge != nullptr; }
    };
    // The builder adds Door before the hinge exists and links the two last. An Awake run straight
    // from AddComponent, as for ordinary objects, would see a null hinge, so Instantiate has to
    // hold it back until the builder is done.
    Template tpl{"Door", [](Engine& e) {
                     GameObject* root = e.CreateGameObject("Door");
                     auto* door = root->AddComponent<Door>();
                     GameObject* hinge = e.CreateGameObject("Hinge", &root->transform());
                     hinge->transform().SetLocalPosition({0.5f, 0, 0});
                     door->hinge = &hinge->transform();
                     return root;
                 }};
    GameObject* d = engine.Instantiate(tpl, {10, 0, 5}, Quaternion::Euler(0, 90, 0));
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->GetComponent<Door>()->hingeSetAtAwake);
    // The hinge's local (0.5, 0, 0) is turned to (0, 0, -0.5) and added to the root's (10, 0, 5),
    // which gives (10, 0, 4.5).
    Vector3 hinge = d->transform().Find("Hinge")->position();
    EXPECT_NEAR(hinge.x, 10.0f, 1e-4f);
    EXPECT_NEAR(hinge.z, 4.5f, 1e-4f);  // +x turned by 90 degrees of yaw points to -z
}

TEST_F(ObjectModel, UnknownTemplateIsLoggedNotFatal) {
    engine.log().SetCapture(true);
    EXPECT_EQ(engine.Instantiate("Nope", {}, {}), nullptr);
    EXPECT_TRUE(engine.log().Contains("Nope"));
}

TEST_F(ObjectModel, AFailingCallIsLoggedAndTheFrameGoesOn) {
    struct Thrower : Component {
        void Update() override { throw std::out_of_range("read past the end"); }
    };
    engine.log().SetCapture(true);
    Make("Bad")->AddComponent<Thrower>();
    auto* r = Make("Good")->AddComponent<Recorder>(&journal);
    engine.RunFrames(2, 0.02f);
    // Bad throws in both frames, and Good still gets its update in each of them. The log entry
    // joins object name, method and exception text.
    EXPECT_EQ(r->updates, 2);
    EXPECT_TRUE(engine.log().Contains("Bad.Update: read past the end"));
}

TEST_F(ObjectModel, ComponentLookupsUpAndDownTheTree) {
    struct Marker : Component {};
    GameObject* root = Make("Root");
    GameObject* mid = engine.CreateGameObject("Mid", &root->transform());
    GameObject* leaf = engine.CreateGameObject("Leaf", &mid->transform());
    auto* m = leaf->AddComponent<Marker>();
    EXPECT_EQ(root->GetComponentInChildren<Marker>(), m);
    // GetComponent looks at the object itself only, while the InChildren form above reached down
    // two levels.
    EXPECT_EQ(root->GetComponent<Marker>(), nullptr);
    root->AddComponent<Marker>();
    // The upward search begins at the leaf itself, so its own marker wins over the one on the
    // root.
    EXPECT_EQ(leaf->GetComponentInParent<Marker>(), m);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 2u);
    // This also makes the leaf inactive, so only the root's marker is counted unless inactive
    // objects are asked for with true.
    mid->SetActive(false);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>().size(), 1u);
    EXPECT_EQ(root->GetComponentsInChildren<Marker>(true).size(), 2u);
}

TEST(TransformTest, ParentingKeepsOrDropsTheWorldPlacement) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    GameObject* parent = engine.CreateGameObject("P");
    parent->transform().SetPosition({10, 0, 0});
    parent->transform().SetRotation(Quaternion::Euler(0, 90, 0));
    parent->transform().SetLocalScale({2, 2, 2});

    GameObject* a = engine.CreateGameObject("A");
    a->transform().SetPosition({10, 0, 2});
    // With true the world placement is kept and the local values are worked out again: under a
    // parent scaled by 2 the world scale stays 1.
    a->transform().SetParent(&parent->transform(), true);
    Vector3 wp = a->transform().position();
    EXPECT_NEAR(wp.x, 10, 1e-4f);
    EXPECT_NEAR(wp.z, 2, 1e-4f);
    EXPECT_NEAR(a->transform().lossyScale().x, 1, 1e-4f);

    GameObject* b = engine.CreateGameObject("B");
    b->transform().SetLocalPosition({0, 0, 1});
    // With false the local values are kept, so the object jumps to wherever they lead under the
    // new parent.
    b->transform().SetParent(&parent->transform(), false);
    // Local (0,0,1) scaled by 2 and turned 90 degrees: +2 along world x.
    EXPECT_NEAR(b->transform().position().x, 12, 1e-4f);
    EXPECT_NEAR(b->transform().forward().x, 1, 1e-4f);

    EXPECT_EQ(parent->transform().childCount(), 2);
    EXPECT_EQ(parent->transform().GetChild(0), &a->transform());
    // No cycles.
    parent->transform().SetParent(&a->transform());
    EXPECT_EQ(parent->transform().parent(), nullptr);
}

TEST(EngineIsolation, TwoEnginesNeverSeeEachOther) {
    Engine one{EngineConfig{.name = "one", .inMemorySettings = true}};
    Engine two{EngineConfig{.name = "two", .inMemorySettings = true}};
    one.CreateGameObject("GeneralObj")->SetTag("Hub");
    two.CreateGameObject("Other");
    one.settings().SetInt("OpenedLevel", 3);
    one.RunFrames(3);
    EXPECT_EQ(two.Find("GeneralObj"), nullptr);
    EXPECT_TRUE(two.FindGameObjectsWithTag("Hub").empty());
    EXPECT_FALSE(two.settings().HasKey("OpenedLevel"));
    EXPECT_EQ(one.time().frameCount(), 3);
    EXPECT_EQ(two.time().frameCount(), 0);
    // Same seed, same draws: headless runs repeat.
    Engine three{EngineConfig{.inMemorySettings = true}};
    Engine four{EngineConfig{.inMemorySettings = true}};
    EXPECT_EQ(three.random().Range(0, 1000), four.random().Range(0, 1000));
}

TEST(EngineTime, FrameClocksAndTheFixedStep) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    struct Counter : Component {
        int fixed = 0;
        void FixedUpdate() override { ++fixed; }
    };
    auto* c = engine.CreateGameObject("C")->AddComponent<Counter>();
    // One second in steps of 0.05 gives 20 frames. The 50 fixed updates counted below mean a fixed
    // step of 0.02 s, so a single frame runs two or three of them.
    engine.RunFor(1.0f, 0.05f);
    EXPECT_EQ(engine.time().frameCount(), 20);
    EXPECT_NEAR(engine.time().time(), 1.0f, 1e-5f);
    // Start happens in the first frame, so the first frame's fixed steps count too.
    EXPECT_EQ(c->fixed, 50);
    // A stall is clamped.
    engine.Step(5.0f);
    EXPECT_NEAR(engine.time().deltaTime(), engine.time().maximumDeltaTime(), 1e-6f);
}

}  // namespace

}  // namespace karvoth::testing
