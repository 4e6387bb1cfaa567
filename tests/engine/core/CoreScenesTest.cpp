/*
 * Checks scene loading and everything that runs later than the call that asked for it: delayed
 * calls, coroutines and event listeners. A load requested through LoadScene completes at the end
 * of the frame, and a journal shared by the hub and the props shows the order of unloading and
 * loading. The scheduling tests write down frame numbers, so a delay can be checked as its length
 * divided by the frame time. Such work is tied to its owner and has to stop when the owner is
 * destroyed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace karvoth::testing {

namespace {

// A hub like the game's "GeneralObj": keeps itself across scene loads, and a
// later copy that arrives with a scene removes itself.
class Hub : public Component {
public:
    explicit Hub(std::vector<std::string>* j) : journal(j) {}
    void Awake() override {
        // Only a hub already marked as surviving counts. The first hub finds none and stays, and a
        // copy from a later scene finds the first one.
        for (Hub* other : engine().FindObjectsOfType<Hub>())
            if (other != this && other->gameObject().survivesSceneChange()) {
                // Destroy is deferred, so the return is needed: without it the copy would go on to
                // mark itself as surviving and subscribe a second set of listeners.
                engine().Destroy(&gameObject());
                return;
            }
        engine().DontDestroyOnLoad(&gameObject());
        journal->push_back("Hub.Awake");
        // The lambda captures this, so the hub is passed as owner to tie the subscription to its
        // lifetime.
        engine().scenes().sceneLoaded.Subscribe(this, [this](const Scene& s) {
            journal->push_back("loaded " + s.name);
        });
        engine().scenes().sceneUnloaded.Subscribe(this, [this](const Scene& s) {
            journal->push_back("unloaded " + s.name);
        });
    }
    // Set by a test to show that the same hub, state included, came through a load.
    int counter = 0;
    std::vector<std::string>* journal;
};

class Prop : public Component {
public:
    explicit Prop(std::vector<std::string>* j) : journal(j) {}
    void Awake() override { journal->push_back(name() + ".Awake"); }
    void Start() override { journal->push_back(name() + ".Start"); }
    void OnDestroy() override { journal->push_back(name() + ".OnDestroy"); }
    std::vector<std::string>* journal;
};

class Scenes : public ::testing::Test {
protected:
    std::vector<std::string> journal;  // outlives the engine, whose teardown still writes to it
    Engine engine{EngineConfig{.name = "scenes", .inMemorySettings = true}};

    void SetUp() override {
        // Position in this list is the build index: MainMenu 0, Level1 1, EndGame 2. EndGame gets
        // no builder below, which one test relies on.
        engine.scenes().SetBuildList({"MainMenu", "Level1", "EndGame"});
        for (const char* scene : {"MainMenu", "Level1"}) {
            // The scene name is captured by value. It points to a string literal, so it stays
            // valid after the loop, when the builder runs.
            engine.scenes().RegisterBuilder(scene, [this, scene](Engine& e) {
                e.CreateGameObject("GeneralObj")->AddComponent<Hub>(&journal);
                e.CreateGameObject(std::string("Prop") + scene)->AddComponent<Prop>(&journal);
            });
        }
    }
};

TEST_F(Scenes, ALoadAskedDuringAFrameCompletesAtItsEndInOrder) {
    ASSERT_TRUE(engine.LoadSceneNow("MainMenu"));
    engine.Step(0.02f);
    journal.clear();

    struct Asker : Component {
        void Update() override {
            if (asked) return;
            asked = true;
            engine().scenes().LoadScene(1);
            loadedDuringFrame = engine().scenes().activeSceneName() == "Level1";
        }
        // Starts as true, so a false result also proves that Update ran and looked.
        bool loadedDuringFrame = true;
        bool asked = false;
    };
    GameObject* askerObj = engine.CreateGameObject("Asker");
    // Without this the asker would be destroyed with MainMenu and could not be read after the
    // load.
    engine.DontDestroyOnLoad(askerObj);
    auto* asker = askerObj->AddComponent<Asker>();
    engine.Step(0.02f);  // Asker starts and updates this frame
    EXPECT_FALSE(asker->loadedDuringFrame);
    EXPECT_EQ(engine.scenes().activeSceneName(), "Level1");
    EXPECT_EQ(engine.scenes().activeSceneBuildIndex(), 1);
    // The old scene's objects go before the unloaded event, and the new ones wake before the
    // loaded event. No second Hub.Awake appears, because the copy in Level1 leaves before it
    // writes one.
    EXPECT_EQ(journal, (std::vector<std::string>{"PropMainMenu.OnDestroy", "unloaded MainMenu",
                                                 "PropLevel1.Awake", "loaded Level1"}));
    engine.Step(0.02f);
    EXPECT_EQ(journal.back(), "PropLevel1.Start");
}

TEST_F(Scenes, TheSurvivingHubKeepsItsStateAndTheNewCopyLeaves) {
    engine.LoadSceneNow("MainMenu");
    Hub* hub = engine.Find("GeneralObj")->GetComponent<Hub>();
    hub->counter = 42;
    engine.Step(0.02f);
    engine.scenes().LoadScene("Level1");
    engine.Step(0.02f);
    engine.Step(0.02f);
    auto hubs = engine.FindObjectsOfType<Hub>();
    ASSERT_EQ(hubs.size(), 1u);
    // Comparing the pointers shows that the original hub stayed and the copy was the one to go.
    EXPECT_EQ(hubs[0], hub);
    EXPECT_EQ(hubs[0]->counter, 42);
    EXPECT_EQ(engine.Find("PropMainMenu"), nullptr);
    EXPECT_NE(engine.Find("PropLevel1"), nullptr);
    // Back to the menu: still one hub, and its listeners fire once each.
    journal.clear();
    engine.scenes().LoadScene("MainMenu");
    engine.Step(0.02f);
    EXPECT_EQ(engine.FindObjectsOfType<Hub>().size(), 1u);
    // A copy that had subscribed before leaving would make this two.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "loaded MainMenu"), 1);
}

TEST_F(Scenes, BadScenesAreRefusedWithAMessage) {
    engine.log().SetCapture(true);
    EXPECT_FALSE(engine.scenes().LoadScene("Level9"));
    // The build list holds only indices 0 to 2. A refused load returns false and leaves nothing
    // pending.
    EXPECT_FALSE(engine.scenes().LoadScene(7));
    EXPECT_FALSE(engine.scenes().isLoadPending());
    EXPECT_TRUE(engine.log().Contains("Level9"));
    EXPECT_EQ(engine.scenes().GetSceneNameByBuildIndex(2), "EndGame");
    EXPECT_EQ(engine.scenes().GetBuildIndexByName("EndGame"), 2);
    // A scene with no builder loads empty.
    EXPECT_TRUE(engine.LoadSceneNow("EndGame"));
    EXPECT_EQ(engine.scenes().activeSceneName(), "EndGame");
}

// ---------------------------------------------------------------- scheduling

class Scheduled : public Component {
public:
    // Bind ties a name to an operation, and Invoke and its relatives find it by that name. The
    // lambdas use the engine only when they fire.
    Scheduled() {
        Bind("Sending", [this] { sends.push_back(engine().time().frameCount()); });
        Bind("Once", [this] { onceAt = engine().time().frameCount(); });
    }
    std::vector<int64_t> sends;
    // Stays at -1 until the call has fired.
    int64_t onceAt = -1;
};

TEST(Scheduling, DelayedCallsFireOnTheirFrame) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    auto* s = engine.CreateGameObject("S")->AddComponent<Scheduled>();
    s->Invoke("Once", 0.1f);
    s->InvokeRepeating("Sending", 0.0f, 0.1f);
    EXPECT_TRUE(s->IsInvoking("Sending"));
    engine.RunFrames(25, 0.02f);  // 0.5 s
    // 0.1 s at 0.02 s a frame is five frames.
    EXPECT_EQ(s->onceAt, 5);
    // Due at 0 (first frame), then every 0.1 s: frames 5, 10, ...
    EXPECT_EQ(s->sends, (std::vector<int64_t>{1, 5, 10, 15, 20, 25}));
    // A single call clears itself once it has fired, while the repeating one goes on until it is
    // cancelled.
    EXPECT_FALSE(s->IsInvoking("Once"));
    s->CancelInvoke("Sending");
    engine.RunFrames(10, 0.02f);
    EXPECT_EQ(s->sends.size(), 6u);
}

TEST(Scheduling, DelayedCallsStopWithTheirOwner) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    engine.log().SetCapture(true);
    GameObject* o = engine.CreateGameObject("S");
    auto* s = o->AddComponent<Scheduled>();
    s->InvokeRepeating("Sending", 0.0f, 0.02f);
    // The call repeats once a frame here, so it would be due in each of the frames after the owner
    // is destroyed.
    engine.RunFrames(3, 0.02f);
    engine.Destroy(o);
    engine.RunFrames(3, 0.02f);  // would crash or log if the call still fired
    EXPECT_TRUE(engine.log().Captured().empty());
    // An unknown operation is reported, not scheduled.
    auto* t = engine.CreateGameObject("T")->AddComponent<Scheduled>();
    t->Invoke("Nothing", 0.1f);
    EXPECT_FALSE(t->IsInvoking("Nothing"));
    EXPECT_TRUE(engine.log().Contains("Nothing"));
}

class Sequenced : public Component {
public:
    std::vector<std::string> steps;
    // StartCoroutine runs this at once up to the first co_await, so the first entry carries the
    // frame number of the caller.
    Task Run() {
        steps.push_back("begin@" + std::to_string(engine().time().frameCount()));
        co_await Wait(0.5f);
        steps.push_back("waited@" + std::to_string(engine().time().frameCount()));
        co_await NextFrame();
        steps.push_back("frame@" + std::to_string(engine().time().frameCount()));
        // The condition reads a member through this, so the sequence must not be polled after its
        // owner is gone.
        co_await WaitUntil([this] { return go; });
        steps.push_back("until@" + std::to_string(engine().time().frameCount()));
    }
    bool go = false;
};

TEST(Scheduling, SequencesResumeAtTheRightFrame) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    auto* s = engine.CreateGameObject("Seq")->AddComponent<Sequenced>();
    s->StartCoroutine(s->Run());
    EXPECT_EQ(s->steps, (std::vector<std::string>{"begin@0"}));
    engine.RunFrames(25, 0.02f);  // 0.5 s
    EXPECT_EQ(s->steps.back(), "waited@25");
    engine.Step(0.02f);
    EXPECT_EQ(s->steps.back(), "frame@26");
    // Frames 27 to 29 pass while go is still false. The condition is met in the next step, which
    // is frame 30.
    engine.RunFrames(3, 0.02f);
    s->go = true;
    engine.Step(0.02f);
    EXPECT_EQ(s->steps.back(), "until@30");
}

TEST(Scheduling, SequencesStopWhenTheOwnerIsDisabledOrDestroyed) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    auto* a = engine.CreateGameObject("A")->AddComponent<Sequenced>();
    a->StartCoroutine(a->Run());
    a->SetEnabled(false);
    // 40 frames are 0.8 s, longer than the first wait of 0.5 s, so a sequence that was still alive
    // would have added a second step.
    engine.RunFrames(40, 0.02f);
    EXPECT_EQ(a->steps.size(), 1u);

    GameObject* bObj = engine.CreateGameObject("B");
    auto* b = bObj->AddComponent<Sequenced>();
    b->StartCoroutine(b->Run());
    engine.Destroy(bObj);
    engine.RunFrames(40, 0.02f);  // a resumed frame of a destroyed owner would crash here
    EXPECT_EQ(engine.Find("B"), nullptr);

    auto* c = engine.CreateGameObject("C")->AddComponent<Sequenced>();
    int id = c->StartCoroutine(c->Run());
    c->StopCoroutine(id);
    engine.RunFrames(40, 0.02f);
    EXPECT_EQ(c->steps.size(), 1u);
}

TEST(Scheduling, EventsDropListenersWhoseOwnerIsGone) {
    Engine engine{EngineConfig{.inMemorySettings = true}};
    Event<int> changed;
    int calls = 0;
    GameObject* o = engine.CreateGameObject("Listener");
    auto* owner = o->AddComponent<Scheduled>();
    changed.Subscribe(owner, [&](int v) { calls += v; });
    // This listener has no owner, so it stays until it is removed by its id. One call with 1 adds
    // 1 from the first listener and 10 from this one, 11 in all.
    int id = changed.Subscribe([&](int v) { calls += 10 * v; });
    changed(1);
    EXPECT_EQ(calls, 11);
    engine.Destroy(o);
    engine.Step(0.02f);
    changed.Unsubscribe(id);
    changed(1);
    // The owned listener went with its object and the other was removed by id, so this second call
    // adds nothing.
    EXPECT_EQ(calls, 11);
    EXPECT_EQ(changed.size(), 0u);
}

}  // namespace

}  // namespace karvoth::testing
