/*
 * Drives an Animator through engine frames and checks the states, times, fades, poses and events
 * that result. The fixture builds a door with a child leaf, and a probe on the door collects the
 * operations that clip events call. A test picks a state with Play or CrossFade, runs frames, then
 * reads the normalised time, the leaf's transform or the probe's list. The frame counts rest on
 * steps of 1/60 s, so 30 frames are half of the one-second door clip.
 */
#include <gtest/gtest.h>

#include "engine/animation/AnimationSystem.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"

namespace karvoth::testing {
namespace {

// Records which named operations animation events called, in order.
class EventProbe : public Component {
public:
    std::vector<std::string> calls;
    void Awake() override {
        // Bind ties a name to a callback, and a clip event finds its receiver by that same name.
        Bind("Step", [this] { calls.push_back("Step"); });
        Bind("Done", [this] { calls.push_back("Done"); });
        Bind("Start", [this] { calls.push_back("Start"); });
    }
};

// A door with a hinge child "Leaf" that turns 90 degrees in one second.
std::shared_ptr<AnimatorController> DoorController() {
    // The first state added to a layer becomes its default, so DoorIdle has to come first. Each
    // clip is finished before the next AddState, so no reference needs to outlive a call that adds
    // to the controller.
    auto c = std::make_shared<AnimatorController>("Door");
    c->AddState("DoorIdle", 1.0f, true);
    AnimationClip& open = c->AddState("DoorOpen", 1.0f, false);
    TransformTrack& leaf = open.AddTrack("Leaf");
    // Keys are in seconds, and the pose between them is interpolated: 45 degrees at 0.5 s.
    leaf.rotation = {{0.0f, Quaternion::identity()}, {1.0f, Quaternion::Euler(0, 90, 0)}};
    open.AddEvent(0.5f, "Step").AddEvent(1.0f, "Done");
    AnimationClip& walk = c->AddState("Walk", 0.5f, true);
    // The state loops every 0.5 s, so this event falls due at 0.25 s, 0.75 s, 1.25 s and so on.
    walk.AddEvent(0.25f, "Step");
    c->AddState("Wave", 2.0f, false, 1);  // only on the second layer
    // A state with no clip: it can be current and valid while the clip list is empty.
    c->AddEmptyState("Nothing");
    return c;
}

class AnimatorFixture : public ::testing::Test {
protected:
    static EngineConfig Config() {
        EngineConfig c;
        c.name = "anim";
        c.inMemorySettings = true;
        return c;
    }
    Engine engine{Config()};
    // The engine owns the objects behind these pointers, so they must not be used once the door
    // has been destroyed.
    GameObject* door = nullptr;
    GameObject* leaf = nullptr;
    Animator* anim = nullptr;
    EventProbe* probe = nullptr;

    void SetUp() override {
        engine.log().SetCapture(true);
        engine.log().SetPrintLevel(LogLevel::Error);
        door = engine.CreateGameObject("Door");
        // The name has to match the track's "Leaf", because tracks find their target by name.
        leaf = engine.CreateGameObject("Leaf", &door->transform());
        probe = door->AddComponent<EventProbe>();
        anim = door->AddComponent<Animator>(DoorController());
    }
    // Time in clip lengths, not seconds: 0.25 s into the 0.5 s Walk reads 0.5.
    float Norm(int layer = 0) { return anim->GetCurrentAnimatorStateInfo(layer).normalizedTime; }
};

// The unsigned CRC is reinterpreted as a signed 32-bit value. For "a" it is 3904355907, and taking
// away 2^32 gives -390611389. A name with its layer in front hashes differently from the short
// name.
TEST(AnimatorHashTest, IsCrc32OfTheNameAsSignedInt) {
    struct Case {
        const char* name;
        int32_t hash;
    } cases[] = {{"DoorOpen", -356658476},
                 {"HeroIdle", 1175383058},
                 {"MonsterWalk", 790799797},
                 {"Base Layer.DoorOpen", 8864718},
                 {"", 0},
                 {"a", -390611389}};
    for (const auto& c : cases) EXPECT_EQ(Animator::StringToHash(c.name), c.hash) << c.name;
}

TEST_F(AnimatorFixture, StartsInTheDefaultStateOfEachLayer) {
    AnimatorStateInfo base = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(base.valid);
    EXPECT_TRUE(base.IsName("DoorIdle"));
    EXPECT_TRUE(base.IsName("Base Layer.DoorIdle"));
    EXPECT_FALSE(base.IsName("Second Layer.DoorIdle"));
    EXPECT_EQ(base.shortNameHash, Animator::StringToHash("DoorIdle"));
    EXPECT_EQ(anim->CurrentClipName(0), "DoorIdle");
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(1).IsName("Wave"));
    // A layer that does not exist gives an info marked invalid, so callers check valid before
    // reading the rest.
    EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(5).valid);
    EXPECT_EQ(anim->GetLayerName(1), "Second Layer");
}

TEST_F(AnimatorFixture, NormalisedTimeReachesExactlyOneAndStopsForAOneShotState) {
    anim->Play("DoorOpen");
    EXPECT_EQ(Norm(), 0.0f);
    engine.RunFrames(30);
    EXPECT_NEAR(Norm(), 0.5f, 1e-4f);
    engine.RunFrames(30);
    // Compared exactly, because sixty float steps of 1/60 need not add up to 1: the state has to
    // land on its end and stay there.
    EXPECT_EQ(Norm(), 1.0f);
    engine.RunFrames(30);
    EXPECT_EQ(Norm(), 1.0f);
}

TEST_F(AnimatorFixture, LoopingStateGrowsPastOne) {
    anim->Play("Walk");  // 0.5 s long
    engine.RunFrames(45);
    // 45 frames are 0.75 s, which is one and a half cycles of 0.5 s. The whole part counts the
    // finished cycles.
    EXPECT_NEAR(Norm(), 1.5f, 1e-4f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).loop);
}

TEST_F(AnimatorFixture, PlayAtANormalisedTime) {
    anim->Play("DoorOpen", 0, 1.0f);
    EXPECT_EQ(Norm(), 1.0f);
    // Giving a time moves even the state that is already current, here back from 1.0 to 0.25.
    anim->Play("DoorOpen", 0, 0.25f);
    EXPECT_FLOAT_EQ(Norm(), 0.25f);
    anim->Play("Base Layer.DoorOpen", 0, 5.0f);  // a one-shot state cannot be past its end
    EXPECT_EQ(Norm(), 1.0f);
}

TEST_F(AnimatorFixture, PlayWithoutATimeLeavesARunningStateAlone) {
    anim->Play("DoorOpen");
    engine.RunFrames(30);
    anim->Play("DoorOpen");
    EXPECT_NEAR(Norm(), 0.5f, 1e-4f);
    // An explicit 0 restarts the current state, while the call above without a time left it at
    // 0.5.
    anim->Play("DoorOpen", -1, 0.0f);
    EXPECT_EQ(Norm(), 0.0f);
    anim->Play("Walk");
    EXPECT_EQ(Norm(), 0.0f);
}

TEST_F(AnimatorFixture, PlayWithLayerMinusOneTakesTheFirstLayerHoldingTheState) {
    anim->Play("Wave");
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(1).IsName("Wave"));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("DoorIdle"));
    anim->Play(Animator::StringToHash("Walk"));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Walk"));
}

TEST_F(AnimatorFixture, UnknownStateIsLoggedAndChangesNothing) {
    anim->Play("DoorOpen");
    // Moves the time off zero, so that a wrong restart would show in the comparison below.
    engine.RunFrames(6);
    float before = Norm();
    anim->Play("NoSuchState");
    anim->CrossFade("Base Layer.NoSuchState", 0.25f);
    anim->Play("Wave", 0);  // exists, but not on layer 0
    anim->Play(12345);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("DoorOpen"));
    EXPECT_EQ(Norm(), before);
    EXPECT_TRUE(engine.log().Contains("NoSuchState"));
    // A bad hash arriving every frame (replication) is reported once.
    size_t lines = engine.log().Captured().size();
    // 777 has not been used before, so it earns one line of its own. The nine repeats must add
    // none.
    for (int i = 0; i < 10; ++i) anim->CrossFade(777, 0.25f);
    EXPECT_EQ(engine.log().Captured().size(), lines + 1);
}

TEST_F(AnimatorFixture, CrossFadeMakesTheDestinationCurrentAtOnce) {
    anim->Play("DoorOpen");
    engine.RunFrames(60);
    // The fade length is a fraction of the state being left: 0.25 of 1 s is 15 frames. Measured by
    // the 0.5 s Walk it would be 7.5 frames, and the check after 14 frames would fail.
    anim->CrossFade("Base Layer.Walk", 0.25f);  // 0.25 of the 1 s door state
    AnimatorStateInfo info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Walk"));
    EXPECT_EQ(info.normalizedTime, 0.0f);
    EXPECT_EQ(anim->CurrentClipName(0), "Walk");
    EXPECT_TRUE(anim->IsInTransition(0));
    engine.RunFrames(14);  // 0.233 s
    EXPECT_TRUE(anim->IsInTransition(0));
    engine.RunFrames(1);  // 0.25 s
    EXPECT_FALSE(anim->IsInTransition(0));
}

TEST_F(AnimatorFixture, CrossFadeByHashAndAtAStartTime) {
    // The arguments after the state are the fade length, the layer and the start time, the last
    // two in that order.
    anim->CrossFade(Animator::StringToHash("DoorOpen"), 0.5f, 0, 0.5f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("DoorOpen"));
    EXPECT_FLOAT_EQ(Norm(), 0.5f);
    // Restarts even when the state is already current.
    engine.RunFrames(10);
    // Without a start time CrossFade begins at 0, unlike Play, which leaves a running state alone.
    anim->CrossFade("Base Layer.DoorOpen", 0.1f);
    EXPECT_EQ(Norm(), 0.0f);
}

TEST_F(AnimatorFixture, TrackTurnsTheNamedChildAndHoldsTheEnd) {
    anim->Play("DoorOpen");
    engine.RunFrames(30);
    EXPECT_NEAR(leaf->transform().localEulerAngles().y, 45.0f, 0.5f);
    engine.RunFrames(40);
    EXPECT_NEAR(leaf->transform().localEulerAngles().y, 90.0f, 0.01f);
    // The track moves only the child it names, not the object that carries the animator.
    EXPECT_EQ(door->transform().localRotation(), Quaternion::identity());
}

TEST_F(AnimatorFixture, HingeAndSlideHelpers) {
    auto c = std::make_shared<AnimatorController>("Drawer");
    c->AddState("Idle", 1.0f, false);
    // The leaf slides from the first point to the second between 0 and 0.5 s, so 15 frames (0.25
    // s) bring it to z = 0.2.
    c->AddState("DescOpen", 0.5f, false).AddSlide("Leaf", {0, 0, 0}, {0, 0, 0.4f}, 0.0f, 0.5f);
    // Two hinge calls on one child extend the same motion: it turns to -100 degrees by 0.5 s,
    // holds until 1.5 s, and is back at 0 by 2 s.
    c->AddState("OpenShkaf", 2.0f, false)
        .AddHinge("Leaf", Vector3::up(), 0.0f, -100.0f, 0.0f, 0.5f)
        .AddHinge("Leaf", Vector3::up(), -100.0f, 0.0f, 1.5f, 2.0f);
    anim->SetController(c);
    anim->Play("DescOpen");
    engine.RunFrames(15);
    EXPECT_NEAR(leaf->transform().localPosition().z, 0.2f, 1e-3f);
    engine.RunFrames(30);
    EXPECT_NEAR(leaf->transform().localPosition().z, 0.4f, 1e-5f);
    // Chained hinge keys: open, hold, close.
    anim->Play("OpenShkaf");
    engine.RunFrames(15);
    // Angle gives the size of the turn without its sign, so -50 degrees reads as 50.
    EXPECT_NEAR(Quaternion::Angle(leaf->transform().localRotation(), Quaternion::identity()), 50.0f,
                0.5f);
    engine.RunFrames(45);
    EXPECT_NEAR(Quaternion::Angle(leaf->transform().localRotation(), Quaternion::identity()),
                100.0f, 0.1f);
    engine.RunFrames(60);
    EXPECT_NEAR(Quaternion::Angle(leaf->transform().localRotation(), Quaternion::identity()), 0.0f,
                0.1f);
}

TEST_F(AnimatorFixture, CrossFadeBlendsThePose) {
    anim->Play("DoorOpen", 0, 1.0f);
    // One step puts the end pose on the leaf, so the fade has 90 degrees to start from.
    engine.Step(1.0f / 60.0f);
    ASSERT_NEAR(leaf->transform().localEulerAngles().y, 90.0f, 0.01f);
    // Idle does not move the leaf: over the fade it eases back to where it rested.
    anim->CrossFadeInFixedTime("DoorIdle", 0.5f);
    engine.RunFrames(15);
    EXPECT_NEAR(leaf->transform().localEulerAngles().y, 45.0f, 1.0f);
    engine.RunFrames(20);
    // Fade over: the leaf is back at rest, where no state moves it.
    EXPECT_NEAR(leaf->transform().localEulerAngles().y, 0.0f, 0.01f);
}

TEST_F(AnimatorFixture, EventsCallTheNamedOperationOnceWhenPassed) {
    anim->Play("DoorOpen");
    // Stopping at frame 29 and then at 31 keeps both checks clear of frame 30, where rounding
    // would decide whether 0.5 s has been reached.
    engine.RunFrames(29);
    EXPECT_TRUE(probe->calls.empty());
    engine.RunFrames(2);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Step"});
    engine.RunFrames(60);
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"Step", "Done"}));
}

TEST_F(AnimatorFixture, LoopingEventsFireEveryCycleEvenOnLongFrames) {
    anim->Play("Walk");
    engine.RunFrames(60);  // two cycles of 0.5 s
    EXPECT_EQ(probe->calls.size(), 2u);
    probe->calls.clear();
    anim->Play("Walk");
    // The Play above leaves the running state alone, so this step goes from 1.0 s to 2.6 s. It
    // passes the events at 1.25, 1.75 and 2.25 s and stops short of 2.75 s.
    anim->Advance(1.6f);  // one long step crosses three event times
    EXPECT_EQ(probe->calls.size(), 3u);
}

TEST_F(AnimatorFixture, EventAtTheStartFiresOnTheFirstAdvance) {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Idle", 1.0f, false);
    // An event at time 0 is never crossed from below, so the first advance has to count the
    // starting point as well, and later ones must not.
    c->AddState("Go", 1.0f, false).AddEvent(0.0f, "Start");
    anim->SetController(c);
    anim->Play("Go");
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Start"});
    engine.Step(1.0f / 60.0f);
    EXPECT_EQ(probe->calls, std::vector<std::string>{"Start"}) << "fires once";
}

TEST_F(AnimatorFixture, EventWithoutReceiverIsLogged) {
    auto c = std::make_shared<AnimatorController>();
    c->AddState("Go", 0.1f, false).AddEvent(0.05f, "Nobody");
    anim->SetController(c);
    // Go is the default state and plays unasked. Ten frames are 0.167 s, well past the event at
    // 0.05 s.
    engine.RunFrames(10);
    EXPECT_TRUE(engine.log().Contains("'Nobody' has no receiver"));
}

TEST_F(AnimatorFixture, ClipListIsEmptyWithoutAClip) {
    anim->Play("Nothing");
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).valid);
    EXPECT_TRUE(anim->GetCurrentAnimatorClipInfo(0).empty());
    EXPECT_EQ(anim->CurrentClipName(0), "");
    auto empty = std::make_shared<AnimatorController>();
    // A controller with no states leaves nothing current, so the info turns invalid. The empty
    // state above was still valid.
    anim->SetController(empty);
    EXPECT_TRUE(anim->GetCurrentAnimatorClipInfo(0).empty());
    EXPECT_FALSE(anim->GetCurrentAnimatorStateInfo(0).valid);
    anim->Play("DoorOpen");
    ASSERT_TRUE(anim->GetCurrentAnimatorClipInfo(99).empty());
}

TEST_F(AnimatorFixture, LayerWeights) {
    EXPECT_EQ(anim->GetLayerWeight(0), 1.0f);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.0f);
    anim->SetLayerWeight(1, 1.7f);
    EXPECT_EQ(anim->GetLayerWeight(1), 1.0f);
    anim->SetLayerWeight(1, -2.0f);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.0f);
    anim->SetLayerWeight(0, 0.2f);  // the base layer always weighs 1
    EXPECT_EQ(anim->GetLayerWeight(0), 1.0f);
}

TEST_F(AnimatorFixture, OnlyEnabledAnimatorsAdvance) {
    anim->Play("DoorOpen");
    anim->SetEnabled(false);
    engine.RunFrames(10);
    EXPECT_EQ(Norm(), 0.0f);
    anim->SetEnabled(true);
    // The ten disabled frames are not made up for: six frames of the one-second clip give 0.1. An
    // inactive object holds the time in the same way.
    engine.RunFrames(6);
    EXPECT_NEAR(Norm(), 0.1f, 1e-4f);
    door->SetActive(false);
    engine.RunFrames(6);
    EXPECT_NEAR(Norm(), 0.1f, 1e-4f);
}

TEST_F(AnimatorFixture, EventMayDestroyItsObject) {
    class Destroyer : public Component {
    public:
        void Awake() override {
            // The event fires while the animator is being advanced, so the object's destruction is
            // requested from inside that update.
            Bind("Done", [this] { engine().Destroy(&gameObject()); });
        }
    };
    door->AddComponent<Destroyer>();
    // 0.1 s is left, so "Done" falls due after about six of the ten frames.
    anim->Play("DoorOpen", 0, 0.9f);
    engine.RunFrames(10);
    EXPECT_EQ(engine.Find("Door"), nullptr);
    engine.RunFrames(2);
    // Counting the animators shows that the system has let go of the destroyed one too.
    EXPECT_EQ(Animation(engine).animatorCount(), 0u);
}

}  // namespace
}  // namespace karvoth::testing
