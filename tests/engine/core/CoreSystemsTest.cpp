// The engine's facilities: one system per type, stepped in a fixed phase
// order whoever asked for them first.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace karvoth::testing {
namespace {

EngineConfig Quiet(const char* name) {
    return EngineConfig{.name = name, .dataDir = "", .inMemorySettings = true};
}

// Counts its hooks; `gone` is set when it is destroyed.
struct Counter : EngineSystem {
    Counter(int& pre, int& render, bool& gone) : pre(pre), render(render), gone(gone) {}
    ~Counter() override { gone = true; }
    void PreUpdate(float) override { ++pre; }
    void Render(float) override { ++render; }
    int& pre;
    int& render;
    bool& gone;
};

TEST(EngineSystems, ASecondSystemOfOneTypeIsRefusedAndTheFirstRunsAlone) {
#ifndef NDEBUG
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A debug build stops at the second one, naming the type.
    auto addTwice = [] {
        Engine e{Quiet("twice")};
        int a = 0, b = 0;
        bool g1 = false, g2 = false;
        e.AddSystem(std::make_unique<Counter>(a, b, g1));
        e.AddSystem(std::make_unique<Counter>(a, b, g2));
    };
    EXPECT_DEATH(addTwice(), "Counter is already installed");
#else
    Engine e{Quiet("twice")};
    e.log().SetCapture(true);
    int pre1 = 0, render1 = 0, pre2 = 0, render2 = 0;
    bool gone1 = false, gone2 = false;
    Counter& first = e.AddSystem(std::make_unique<Counter>(pre1, render1, gone1));
    Counter& again = e.AddSystem(std::make_unique<Counter>(pre2, render2, gone2));
    EXPECT_EQ(&again, &first);
    EXPECT_TRUE(e.log().Contains("Counter is already installed")) << "the refusal is logged";
    EXPECT_EQ(e.GetSystem<Counter>(), &first);
    EXPECT_TRUE(gone2) << "the refused system is dropped at once";
    EXPECT_EQ(e.systemsInOrder().size(), 1u);
    e.RunFrames(3);
    EXPECT_EQ(pre1, 3);
    EXPECT_EQ(render1, 3);
    EXPECT_EQ(pre2 + render2, 0);
    EXPECT_FALSE(gone1);
#endif
}

// Writes its name into a shared journal at each hook it takes.
struct Journaled : EngineSystem {
    Journaled(std::string name, SystemPhase phase, std::vector<std::string>& journal)
        : name(std::move(name)), at(phase), journal(journal) {}
    SystemPhase phase() const override { return at; }
    void PreUpdate(float) override { journal.push_back("pre " + name); }
    void FixedStep(float) override { journal.push_back("fixed " + name); }
    void Render(float) override { journal.push_back("render " + name); }
    std::string name;
    SystemPhase at;
    std::vector<std::string>& journal;
};
template <int N>
struct Slot : Journaled {
    using Journaled::Journaled;
};

TEST(EngineSystems, HooksRunByPhaseWhateverOrderTheSystemsCameIn) {
    // Two engines get the same systems in opposite orders; a render-phase one
    // asked for first must still draw after the physics and input ones.
    auto run = [](bool reversed) {
        std::vector<std::string> journal;
        Engine e{Quiet("phases")};
        auto add = [&](int which) {
            switch (which) {
                case 0: e.AddSystem(std::make_unique<Slot<0>>("render", SystemPhase::Render, journal)); break;
                case 1: e.AddSystem(std::make_unique<Slot<1>>("input", SystemPhase::Input, journal)); break;
                case 2: e.AddSystem(std::make_unique<Slot<2>>("physics", SystemPhase::Physics, journal)); break;
                case 3: e.AddSystem(std::make_unique<Slot<3>>("gameA", SystemPhase::Game, journal)); break;
                case 4: e.AddSystem(std::make_unique<Slot<4>>("audio", SystemPhase::Audio, journal)); break;
            }
        };
        for (int i = 0; i < 5; ++i) add(reversed ? 4 - i : i);
        e.Step(0.02f);
        return journal;
    };
    const std::vector<std::string> want = {
        "pre input",        "pre physics",   "pre audio",   "pre render",   "pre gameA",
        "fixed input",      "fixed physics", "fixed audio", "fixed render", "fixed gameA",
        "render input",     "render physics", "render audio", "render render", "render gameA"};
    EXPECT_EQ(run(false), want);
    EXPECT_EQ(run(true), want);
}

TEST(EngineSystems, SystemsOfOnePhaseKeepTheOrderTheyWereAdded) {
    std::vector<std::string> journal;
    Engine e{Quiet("same-phase")};
    e.AddSystem(std::make_unique<Slot<0>>("b", SystemPhase::Game, journal));
    e.AddSystem(std::make_unique<Slot<1>>("a", SystemPhase::Game, journal));
    e.AddSystem(std::make_unique<Slot<2>>("first", SystemPhase::Input, journal));
    std::vector<EngineSystem*> order = e.systemsInOrder();
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(static_cast<Journaled*>(order[0])->name, "first");
    EXPECT_EQ(static_cast<Journaled*>(order[1])->name, "b");
    EXPECT_EQ(static_cast<Journaled*>(order[2])->name, "a");
}

// Adds a render-phase system from inside its own input hook, as a window
// back end that asks for a facility mid-frame does.
struct AddsLater : EngineSystem {
    AddsLater(Engine& e, std::vector<std::string>& journal) : engine(e), journal(journal) {}
    SystemPhase phase() const override { return SystemPhase::Input; }
    void PreUpdate(float) override {
        if (!engine.GetSystem<Slot<9>>())
            engine.AddSystem(std::make_unique<Slot<9>>("late", SystemPhase::Render, journal));
    }
    Engine& engine;
    std::vector<std::string>& journal;
};

TEST(EngineSystems, ASystemAddedDuringAHookJoinsFromTheNextHook) {
    std::vector<std::string> journal;
    Engine e{Quiet("late")};
    e.AddSystem(std::make_unique<AddsLater>(e, journal));
    e.Step(0.02f);
    // Not stepped in the hook that made it, stepped in every later one.
    EXPECT_EQ(journal, (std::vector<std::string>{"fixed late", "render late"}));
}

}  // namespace
}  // namespace karvoth::testing
