// Tag searches go through the engine's tag index. Whatever happens to the
// objects (created, destroyed, re-tagged, switched off, carried over or
// dropped by a scene load), a search must answer exactly what a walk over
// every object in creation order answers.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "engine/core/Engine.h"

namespace karvoth::testing {

namespace {

// The random test draws its tags from this list and ExpectSameAsWalk checks the same list, so no
// tag that a random object can carry goes unchecked.
const std::vector<std::string> kTags = {"Untagged", "Items", "Heroes", "Monsters"};

// The plain walk: every object, in creation order, active in the hierarchy.
std::vector<GameObject*> Walk(const Engine& e, const std::string& tag) {
    std::vector<GameObject*> out;
    for (GameObject* o : e.AllObjects())
        if (o->tag() == tag && o->activeInHierarchy()) out.push_back(o);
    return out;
}

// Both searches are held to the walk: the list must match in order as well as in content, and the
// single find must give the walk's first object, or null when the walk is empty. `where` goes into
// the failure text to tell which call failed.
void ExpectSameAsWalk(const Engine& e, const std::string& where) {
    for (const std::string& tag : kTags) {
        const auto walk = Walk(e, tag);
        EXPECT_EQ(e.FindGameObjectsWithTag(tag), walk) << where << ", tag " << tag;
        EXPECT_EQ(e.FindWithTag(tag), walk.empty() ? nullptr : walk.front()) << where << ", tag " << tag;
    }
    EXPECT_TRUE(e.FindGameObjectsWithTag("NoSuchTag").empty()) << where;
}

class TagIndex : public ::testing::Test {
protected:
    Engine engine{EngineConfig{.name = "tags", .inMemorySettings = true}};

    // The object is created first and tagged afterwards, so even a plain Make goes through SetTag
    // on an existing object.
    GameObject* Make(const std::string& name, const std::string& tag, Transform* parent = nullptr) {
        GameObject* o = engine.CreateGameObject(name, parent);
        o->SetTag(tag);
        return o;
    }
    // Names come back in the order the search gave, so comparing them checks order too.
    std::vector<std::string> Names(const std::string& tag) {
        std::vector<std::string> out;
        for (GameObject* o : engine.FindGameObjectsWithTag(tag)) out.push_back(o->name());
        return out;
    }
};

TEST_F(TagIndex, ARetaggedObjectTakesItsCreationPlaceInTheNewTag) {
    GameObject* a = Make("A", "Monsters");
    Make("B", "Items");
    GameObject* c = Make("C", "Items");
    Make("D", "Items");
    // A is tagged last but was created first, so it must come out ahead of B, C and D. An index
    // that merely appended would answer B, C, D, A.
    a->SetTag("Items");
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"A", "B", "C", "D"}));
    EXPECT_TRUE(Names("Monsters").empty());
    c->SetTag("Heroes");
    c->SetTag("Heroes");  // the same tag again changes nothing
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"A", "B", "D"}));
    EXPECT_EQ(Names("Heroes"), (std::vector<std::string>{"C"}));
    // C goes back between B and D, not to the end.
    c->SetTag("Items");
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"A", "B", "C", "D"}));
    ExpectSameAsWalk(engine, "after re-tagging");
}

TEST_F(TagIndex, InactiveObjectsAndChildrenOfInactiveParentsAreSkippedUntilSwitchedBackOn) {
    GameObject* room = Make("Room", "Untagged");
    Make("Key", "Items", &room->transform());
    Make("Door", "Items");
    GameObject* battery = Make("Battery", "Items", &room->transform());
    // Only Room's own switch changes. Key and Battery drop out through their parent, while Door
    // has no parent and stays.
    room->SetActive(false);
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Door"}));
    room->SetActive(true);
    // Now the parent is on and the child's own switch is off, so the two causes of being inactive
    // are tested apart.
    battery->SetActive(false);
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Key", "Door"}));
    battery->SetActive(true);
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Key", "Door", "Battery"}));
    EXPECT_EQ(engine.FindWithTag("Items")->name(), "Key");
}

TEST_F(TagIndex, DestroyingWhileWalkingAFoundListRemovesThemAtTheEndOfTheFrame) {
    for (int i = 0; i < 6; ++i) Make("Item" + std::to_string(i), "Items");
    // A component that, walking what it found, destroys every other item,
    // re-tags one, and makes a new one: the list it walks is its own copy.
    struct Sweeper : Component {
        std::vector<std::string> seenDuringFrame;
        void Update() override {
            const auto found = engine().FindGameObjectsWithTag("Items");
            // With six items, 0, 2 and 4 are destroyed and Item3 moves to Heroes. The re-tag shows
            // in the next search at once, but the destroyed items stay until the frame ends, so
            // that search gives 0, 1, 2, 4, 5 and then Late.
            for (size_t i = 0; i < found.size(); ++i) {
                if (i % 2 == 0) engine().Destroy(found[i]);
                if (i == 3) found[i]->SetTag("Heroes");
            }
            engine().CreateGameObject("Late")->SetTag("Items");
            for (GameObject* o : engine().FindGameObjectsWithTag("Items"))
                seenDuringFrame.push_back(o->name());
        }
    };
    auto* sweeper = Make("Sweeper", "Untagged")->AddComponent<Sweeper>();
    engine.Step(0.02f);
    // Within the frame the destroyed ones are still found, as before.
    EXPECT_EQ(sweeper->seenDuringFrame,
              (std::vector<std::string>{"Item0", "Item1", "Item2", "Item4", "Item5", "Late"}));
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Item1", "Item5", "Late"}));
    EXPECT_EQ(Names("Heroes"), (std::vector<std::string>{"Item3"}));
    ExpectSameAsWalk(engine, "after the sweep");
    // The component goes with its object, so `sweeper` must not be read after the next step. Only
    // agreement with the walk is checked there, whatever items exist by then.
    engine.Destroy(&sweeper->gameObject());
    engine.Step(0.02f);
    ExpectSameAsWalk(engine, "after destroying the sweeper");
}

TEST_F(TagIndex, AnObjectDestroyedFromAnotherOnesOnDestroyLeavesTheIndexToo) {
    struct Taker : Component {
        Handle<GameObject> other;
        void OnDestroy() override {
            // The second object's Taker has no target set, so this test ends the chain there.
            if (other) engine().Destroy(other.get());
        }
    };
    GameObject* first = Make("First", "Items");
    GameObject* second = Make("Second", "Items");
    Make("Third", "Items");
    first->AddComponent<Taker>()->other = second;
    second->AddComponent<Taker>();
    // Only First is destroyed here. Second is asked for from First's OnDestroy, during the removal
    // itself, and must still be gone after the single step below.
    engine.Destroy(first);
    engine.Step(0.02f);
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Third"}));
    EXPECT_EQ(engine.objectCount(), 1u);
    ExpectSameAsWalk(engine, "after the chained destroy");
}

TEST_F(TagIndex, ASceneLoadKeepsOnlyTheSurvivorsAndTheNewSceneInCreationOrder) {
    engine.scenes().SetBuildList({"A", "B"});
    auto fill = [](const std::string& prefix) {
        // The prefix is captured by value because the builder runs during a later load, when the
        // argument of `fill` is gone. Each scene gets objects 0, 1 and 2, with number 1 a Monster,
        // so "a" gives the items a0 and a2.
        return [prefix](Engine& e) {
            for (int i = 0; i < 3; ++i) {
                GameObject* o = e.CreateGameObject(prefix + std::to_string(i));
                o->SetTag(i == 1 ? "Monsters" : "Items");
            }
        };
    };
    engine.scenes().RegisterBuilder("A", fill("a"));
    engine.scenes().RegisterBuilder("B", fill("b"));
    ASSERT_TRUE(engine.LoadSceneNow("A"));
    GameObject* hub = Make("Hub", "Items");
    engine.DontDestroyOnLoad(hub);
    // The child is made after Hub was marked and is not marked itself, yet it survives the load
    // along with its parent.
    Make("HubChild", "Items", &hub->transform());
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"a0", "a2", "Hub", "HubChild"}));
    ASSERT_TRUE(engine.LoadSceneNow("B"));
    // Hub and HubChild are older than anything scene B builds, so they come first.
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Hub", "HubChild", "b0", "b2"}));
    EXPECT_EQ(Names("Monsters"), (std::vector<std::string>{"b1"}));
    ExpectSameAsWalk(engine, "after loading B");
    // A load asked for during a frame, with a re-tag in the same frame.
    engine.scenes().LoadScene("A");
    // The load has only been asked for, so this finds b1 of the old scene, which is then dropped
    // with its new tag. Had the load run at once, a1 would have been re-tagged instead and Heroes
    // would not be empty below.
    engine.FindWithTag("Monsters")->SetTag("Heroes");
    engine.Step(0.02f);
    EXPECT_EQ(Names("Items"), (std::vector<std::string>{"Hub", "HubChild", "a0", "a2"}));
    EXPECT_TRUE(Names("Heroes").empty());
    ExpectSameAsWalk(engine, "after loading A again");
}

// Many random changes, checked against the walk after each one.
TEST_F(TagIndex, RandomChangesAlwaysAnswerAsTheWalkDoes) {
    // The fixed seed makes a failing round repeatable with the same standard library. The
    // distribution's results may differ between libraries.
    std::mt19937 rng(20261224);
    // Gives 0 to n - 1. `n` must not be zero, since n - 1 would wrap round.
    auto pick = [&](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    int made = 0;
    for (int round = 0; round < 1500; ++round) {
        // The list is fetched anew each round, because a step may have removed objects whose
        // pointers an older list still holds.
        const auto all = engine.AllObjects();
        // With no objects only creation can be chosen, as the other changes need `some`. Otherwise
        // the range is 0 to 6, where both 0 and 6 create, so creation is twice as likely as
        // destruction.
        const int op = static_cast<int>(pick(all.empty() ? 1 : 7));
        GameObject* some = all.empty() ? nullptr : all[pick(all.size())];
        std::string what;
        switch (op) {
            case 0: {  // create, sometimes under another object
                Transform* parent = some && pick(3) == 0 ? &some->transform() : nullptr;
                Make("O" + std::to_string(made++), kTags[pick(kTags.size())], parent);
                what = "create";
                break;
            }
            case 1: some->SetTag(kTags[pick(kTags.size())]); what = "retag"; break;
            case 2: some->SetActive(!some->activeSelf()); what = "toggle"; break;
            case 3: engine.Destroy(some); what = "destroy"; break;
            case 4: engine.Step(0.02f); what = "step"; break;
            case 5: {
                // Half the time the parent is null, which makes the object a root. Otherwise it
                // comes from the whole list, which includes `some` itself and its descendants.
                Transform* parent = pick(2) ? &all[pick(all.size())]->transform() : nullptr;
                some->transform().SetParent(parent);
                what = "reparent";
                break;
            }
            default: Make("O" + std::to_string(made++), kTags[pick(kTags.size())]); what = "create"; break;
        }
        ExpectSameAsWalk(engine, "round " + std::to_string(round) + " (" + what + ")");
        // Stops at the first bad round, so its number and operation are not buried under later
        // failures.
        if (HasFailure()) break;
    }
    // Clears out objects destroyed since the last step before the final comparison.
    engine.Step(0.02f);
    ExpectSameAsWalk(engine, "at the end");
}

}  // namespace

}  // namespace karvoth::testing
