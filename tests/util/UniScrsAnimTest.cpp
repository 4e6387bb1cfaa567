/*
 * Exercises the animation helpers of UniScrs against a real Animator on a two-layer controller,
 * without any assets. The tests start states through the PlayAnimU overloads, advance the engine
 * by frames where time matters, and read the result back from the animator's state info, layer
 * weights or the query helpers. The overloads differ in which layers they touch, so many checks
 * also confirm that the other layer stayed as it was. Plain tests at the end cover the squared
 * distance, the sorting order and null arguments.
 */
#include <gtest/gtest.h>

#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/render/MeshRenderer.h"
#include "util/UniScrs.h"

namespace karvoth::testing {
namespace {

// Gives each test a fresh engine and one animated object. Layer 0 starts in MonsterIdle and layer
// 1 in Reach, the first state added to each; several tests rely on these starting states.
class UniScrsAnimFixture : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "uniscrs-anim", .inMemorySettings = true}};
    Animator* anim = nullptr;

    void SetUp() override {
        engine.log().SetPrintLevel(LogLevel::Error);
        auto c = std::make_shared<AnimatorController>("Monster");
        c->AddState("MonsterIdle", 1.0f, true);
        c->AddState("MonsterWalk", 0.8f, true);
        c->AddState("DoorOpen", 1.0f, false);
        c->AddState("Reach", 2.0f, false, 1);  // only on the second layer
        c->AddState("Walk2", 1.0f, true, 1);
        // The same state name on both layers lets the tests tell which layer a call really
        // reached.
        c->AddState("MonsterWalk", 0.8f, true, 1);
        controller = c;
        anim = engine.CreateGameObject("Monster")->AddComponent<Animator>(c);
    }
    // A controller whose layer 0 starts in a state without a clip.
    void UseClipless() {
        // This controller has no states on layer 1 either, so after the switch that layer plays
        // nothing, which the name and weight tests use.
        auto c = std::make_shared<AnimatorController>("Empty");
        c->AddEmptyState("Blank");
        c->AddState("MonsterWalk", 1.0f, true);
        anim->SetController(c);
    }
    AnimatorStateInfo Info(int layer = 0) { return anim->GetCurrentAnimatorStateInfo(layer); }
    std::shared_ptr<AnimatorController> controller;
};

// A smooth play, by name or by hash, does nothing while layer 0 has no clip; an immediate play of
// the same state still works, so it is the way out of a blank state.
TEST_F(UniScrsAnimFixture, SmoothPlayWithoutAClipOnLayerZeroChangesNothing) {
    UseClipless();
    UniScrs::PlayAnimU(anim, "MonsterWalk", true, 0.25f);
    EXPECT_TRUE(Info().IsName("Blank"));
    UniScrs::PlayAnimU(anim, Animator::StringToHash("MonsterWalk"), true, 0.25f);
    EXPECT_TRUE(Info().IsName("Blank"));
    UniScrs::PlayAnimU(anim, "MonsterWalk", false, 0.25f);
    EXPECT_TRUE(Info().IsName("MonsterWalk"));
}

TEST_F(UniScrsAnimFixture, SmoothPlayCrossFadesToTheBaseLayerState) {
    engine.RunFrames(30);
    UniScrs::PlayAnimU(anim, "MonsterWalk", true, 0.25f);
    // The target counts as the current state as soon as the fade begins, even though the
    // transition is still running.
    EXPECT_TRUE(Info().IsName("Base Layer.MonsterWalk"));
    EXPECT_TRUE(anim->IsInTransition(0));
    EXPECT_TRUE(Info(1).IsName("Reach"));  // the same name on layer 1 is left alone
    // Restarted even though already current.
    engine.RunFrames(30);
    UniScrs::PlayAnimU(anim, "MonsterWalk", true, 0.25f);
    // Thirty frames had moved the state on, so a time of 0 proves that the second call restarted
    // it and was not skipped as already playing.
    EXPECT_EQ(Info().normalizedTime, 0.0f);
}

TEST_F(UniScrsAnimFixture, ImmediatePlayStartsFromZero) {
    anim->Play("DoorOpen", 0, 0.6f);
    // Play left the state at 0.6, so the reset to 0 is visible. The fade length of 0.25 has no
    // effect when the smooth flag is false.
    UniScrs::PlayAnimU(anim, "DoorOpen", false, 0.25f);
    EXPECT_EQ(Info().normalizedTime, 0.0f);
    EXPECT_FALSE(anim->IsInTransition(0));
}

TEST_F(UniScrsAnimFixture, HashFormPlaysOnLayerZeroNameFormOnFirstLayerHoldingIt) {
    UniScrs::PlayAnimU(anim, "Reach", false, 0.25f);
    EXPECT_TRUE(Info(1).IsName("Reach"));
    UniScrs::PlayAnimU(anim, "Walk2", false, 0.0f);
    EXPECT_TRUE(Info(1).IsName("Walk2"));
    EXPECT_TRUE(Info(0).IsName("MonsterIdle"));
    // The hash of a state that only layer 1 holds does not reach layer 1.
    UniScrs::PlayAnimU(anim, Animator::StringToHash("Reach"), false, 0.0f);
    EXPECT_TRUE(Info(1).IsName("Walk2"));
    EXPECT_TRUE(Info(0).IsName("MonsterIdle"));
    // Both layers hold this state, yet only layer 0 changes, since the hash form does not search
    // further.
    UniScrs::PlayAnimU(anim, Animator::StringToHash("MonsterWalk"), false, 0.0f);
    EXPECT_TRUE(Info(0).IsName("MonsterWalk"));
    EXPECT_TRUE(Info(1).IsName("Walk2"));
}

TEST_F(UniScrsAnimFixture, IsAnimCompleteAtExactlyOneAndAfterALoopCycle) {
    UniScrs::PlayAnimU(anim, "DoorOpen", false, 0.0f);
    EXPECT_FALSE(UniScrs::IsAnimCompleteU(anim, 0));
    // Sixty frames make up the one-second clip, so 59 stop just short of the end and one more
    // lands on exactly 1.0, which already counts as complete.
    engine.RunFrames(59);
    EXPECT_FALSE(UniScrs::IsAnimCompleteU(anim, 0));
    engine.RunFrames(1);
    EXPECT_EQ(Info().normalizedTime, 1.0f);
    EXPECT_TRUE(UniScrs::IsAnimCompleteU(anim, 0));
    anim->Play("DoorOpen", 0, 1.0f);
    EXPECT_TRUE(UniScrs::IsAnimCompleteU(anim, 0));

    UniScrs::PlayAnimU(anim, "MonsterWalk", false, 0.0f);  // 0.8 s loop
    engine.RunFrames(48);
    EXPECT_TRUE(UniScrs::IsAnimCompleteU(anim, 0));
    // By now 78 frames, or 1.3 s, have passed on a 0.8 s loop, about 1.6 cycles. The result stays
    // true in mid-cycle, so it means "has finished at least once", not "has just wrapped".
    engine.RunFrames(30);
    EXPECT_TRUE(UniScrs::IsAnimCompleteU(anim, 0));
    EXPECT_FALSE(UniScrs::IsAnimCompleteU(anim, 7));  // no such layer
}

TEST_F(UniScrsAnimFixture, GetAnimNameReturnsTheClipOrEmpty) {
    EXPECT_EQ(UniScrs::GetAnimNameU(anim, 0), "MonsterIdle");
    UniScrs::PlayAnimU(anim, "MonsterWalk", true, 0.25f);
    // In the middle of a fade the name is that of the clip being faded in, not the one fading out.
    EXPECT_EQ(UniScrs::GetAnimNameU(anim, 0), "MonsterWalk");
    EXPECT_EQ(UniScrs::GetAnimNameU(anim, 4), "");
    UseClipless();
    EXPECT_EQ(UniScrs::GetAnimNameU(anim, 0), "");
    EXPECT_EQ(UniScrs::GetAnimNameU(anim, 1), "");  // no state on the second layer
    EXPECT_EQ(UniScrs::GetAnimNameU(nullptr, 0), "");
}

TEST_F(UniScrsAnimFixture, IsCurrAnimAcceptsShortNameAndFullPath) {
    EXPECT_TRUE(UniScrs::IsCurrAnimU(anim, "MonsterIdle"));
    EXPECT_TRUE(UniScrs::IsCurrAnimU(anim, "Base Layer.MonsterIdle"));
    EXPECT_FALSE(UniScrs::IsCurrAnimU(anim, "MonsterWalk"));
    EXPECT_TRUE(UniScrs::IsCurrAnimU(anim, 1, "Second Layer.Reach"));
    // A full path must name the layer being asked about: Reach is playing on layer 1, but the base
    // layer's prefix does not match there.
    EXPECT_FALSE(UniScrs::IsCurrAnimU(anim, 1, "Base Layer.Reach"));
}

TEST_F(UniScrsAnimFixture, OneLayerForm) {
    UniScrs::PlayAnimU(anim, 1, "Walk2", false, 0.25f);
    EXPECT_TRUE(Info(1).IsName("Walk2"));
    engine.RunFrames(10);
    UniScrs::PlayAnimU(anim, 1, "MonsterWalk", true, 0.25f);
    EXPECT_TRUE(Info(1).IsName("Second Layer.MonsterWalk"));
    EXPECT_TRUE(anim->IsInTransition(1));
    EXPECT_TRUE(Info(0).IsName("MonsterIdle"));
}

TEST_F(UniScrsAnimFixture, TwoLayerFormStartsBothAtTheSyncLayersTime) {
    // Layer 0 is moved to 0.4 so that a copied time can be told from a start at zero.
    anim->Play("MonsterIdle", 0, 0.4f);
    UniScrs::PlayAnimU(anim, 0, 0, "MonsterWalk", false, 0.0f);
    EXPECT_TRUE(Info(0).IsName("MonsterWalk"));
    EXPECT_TRUE(Info(1).IsName("MonsterWalk"));
    EXPECT_NEAR(Info(0).normalizedTime, 0.4f, 1e-5f);
    EXPECT_NEAR(Info(1).normalizedTime, 0.4f, 1e-5f);

    anim->Play("Reach", 1, 0.7f);
    // The third argument picks the layer whose time is used. Layer 0 stands at 0.4 and layer 1 at
    // 0.7, so both ending at 0.7 shows that layer 1 was the source, and that a smooth start keeps
    // the time too.
    UniScrs::PlayAnimU(anim, 0, 1, "MonsterWalk", true, 0.25f);
    EXPECT_TRUE(anim->IsInTransition(0));
    EXPECT_TRUE(anim->IsInTransition(1));
    EXPECT_NEAR(Info(0).normalizedTime, 0.7f, 1e-5f);
    EXPECT_NEAR(Info(1).normalizedTime, 0.7f, 1e-5f);
}

TEST_F(UniScrsAnimFixture, AnimSyncFadesWithinBounds) {
    anim->SetLayerWeight(1, 0.5f);
    // This sets the frame time that all the fades below use, as no further step follows. Each call
    // moves the weight by 3 x 0.1 = 0.3: from 0.5 to 0.8, then to 1.1, held at 1. Five calls down
    // would reach -0.5 and are held at 0.
    engine.Step(0.1f);
    UniScrs::AnimSyncU(anim, false, false, 1);  // + 3 x 0.1
    EXPECT_NEAR(anim->GetLayerWeight(1), 0.8f, 1e-5f);
    UniScrs::AnimSyncU(anim, false, false, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 1.0f);
    for (int i = 0; i < 5; ++i) UniScrs::AnimSyncU(anim, true, false, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.0f);
    // With the second flag set the weight jumps straight to its limit; the first flag chooses the
    // direction, true for 0 and false for 1.
    UniScrs::AnimSyncU(anim, false, true, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 1.0f);
    UniScrs::AnimSyncU(anim, true, true, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.0f);
    UseClipless();  // layer 1 now plays nothing: no change
    anim->SetLayerWeight(1, 0.5f);
    UniScrs::AnimSyncU(anim, true, true, 1);
    EXPECT_EQ(anim->GetLayerWeight(1), 0.5f);
}

// Despite the name no root is taken: (0,0,0) to (1,2,2) gives 1 + 4 + 4 = 9, not 3. Callers must
// compare the result with a squared range.
TEST(UniScrsDistanceTest, SqrtDistance3IsTheSquaredDistance) {
    struct Case {
        Vector3 a, b;
        float expected;
    } cases[] = {{{0, 0, 0}, {1, 2, 2}, 9.0f},
                 {{1, 1, 1}, {1, 1, 1}, 0.0f},
                 {{-1, 0, 3}, {2, 4, 3}, 25.0f},
                 {{0.5f, 0, 0}, {0, 0, 0}, 0.25f}};
    for (const auto& c : cases) {
        EXPECT_EQ(UniScrs::SqrtDistance3(c.a, c.b), c.expected);
        EXPECT_EQ(UniScrs::SqrtDistance3(c.b, c.a), c.expected);
    }
}

TEST(UniScrsAnimOrderTest, SortingOrderOfTheMeshRenderer) {
    Engine engine{EngineConfig{.name = "uniscrs-anim", .inMemorySettings = true}};
    GameObject* quad = engine.CreateGameObject("Quad");
    quad->AddComponent<MeshRenderer>(PrimitiveType::Quad);
    UniScrs::SetAnimOrder(quad, 7);
    EXPECT_EQ(quad->GetComponent<MeshRenderer>()->sortingOrder, 7);
    EXPECT_EQ(UniScrs::GetAnimOrder(quad), 7);
    // The extra argument makes no difference when the object has a MeshRenderer.
    EXPECT_EQ(UniScrs::GetAnimOrder(quad, 99), 7);
    GameObject* bare = engine.CreateGameObject("Bare");
    // Without a renderer the order has nowhere to be stored, so the 3 is dropped and reading gives
    // 0, the same as for a null object.
    UniScrs::SetAnimOrder(bare, 3);
    EXPECT_EQ(UniScrs::GetAnimOrder(bare), 0);
    EXPECT_EQ(UniScrs::GetAnimOrder(nullptr), 0);
}

// The play and sync calls have no result to check and pass by returning at all; the two queries
// must answer false. The literal 5 selects the hash overload.
TEST(UniScrsAnimNullTest, NullAnimatorIsHarmless) {
    UniScrs::PlayAnimU(nullptr, "X", true, 0.25f);
    UniScrs::PlayAnimU(nullptr, 5, false, 0.25f);
    UniScrs::AnimSyncU(nullptr, true, true, 0);
    EXPECT_FALSE(UniScrs::IsCurrAnimU(nullptr, "X"));
    EXPECT_FALSE(UniScrs::IsAnimCompleteU(nullptr, 0));
}

}  // namespace
}  // namespace karvoth::testing
