// The table-driven dispatcher on its own: which rows reach their handler for
// which sender and receiver, and that the handler gets the decoded payload.
// A recording handler stands in for the session; no world is needed.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "protocol/MessageDispatch.h"

namespace karvoth::testing {
namespace {

using namespace protocol;

// The ids differ so that a mix-up of sender, receiver and host shows. kStranger is the one id that
// Offer turns into a sender outside the room.
constexpr int32_t kHost = 5, kSelf = 7, kOther = 9, kStranger = 44;

// Takes every payload of the table and notes what it was given.
struct Recorder {
    // Both vectors grow by one entry per Handle call, so their size is the number of payloads that
    // got through, and equal indexes belong to the same call.
    std::vector<int32_t> cases;
    std::vector<int32_t> senders;
    HeroState lastHero;
    template <class M>
    void Handle(const M&, int32_t sender) {
        cases.push_back(static_cast<int32_t>(M::kCase));
        senders.push_back(sender);
    }
    // For a HeroState this overload matches as well as the template, and C++ then prefers the
    // non-template one. It has to note the case and sender too, since the template does not run.
    void Handle(const HeroState& m, int32_t sender) {
        lastHero = m;
        cases.push_back(static_cast<int32_t>(HeroState::kCase));
        senders.push_back(sender);
    }
};

Receiver Client(bool inLevel = true) {
    return {.inLevel = inLevel, .isHost = false, .ownId = kSelf, .hostId = kHost, .senderInRoom = true};
}
Receiver Host() {
    return {.inLevel = true, .isHost = true, .ownId = kHost, .hostId = 0, .senderInRoom = true};
}

// The case number and the payload both come from M, so they always agree here; tests that need a
// mismatch call Dispatch themselves. `me` is a copy, so clearing senderInRoom affects this one
// offer only.
template <class M>
Verdict Offer(Recorder& r, const M& m, int32_t sender, Receiver me) {
    NetReadPackage reader;
    if (sender == kStranger) me.senderInRoom = false;
    return Dispatch(r, reader, static_cast<int32_t>(M::kCase), Encode(m), sender, me);
}

// PlayerID is the field the tests play against the sender: HeroOf(kOther) from kOther is handled,
// while HeroOf(kHost) from kOther is dropped.
HeroState HeroOf(int32_t id) {
    HeroState h;
    h.PlayerID = id;
    h.X = 1.5f;
    h.Nickname = "Ann";
    return h;
}

TEST(MessageDispatch, TheRulesOfEachRowDecideWhoseMessageIsHandled) {
    struct Case {
        const char* what;
        // Each row offers a different payload type, so the call to Offer is wrapped in a function
        // that hides M and lets all rows share one table.
        std::function<Verdict(Recorder&)> run;
        Outcome expected;
    };
    const std::vector<Case> cases = {
        {"host state from the host", [](Recorder& r) { return Offer(r, Inventory{}, kHost, Client()); },
         Outcome::Handled},
        {"host state from a client", [](Recorder& r) { return Offer(r, Inventory{}, kOther, Client()); },
         Outcome::Refused},
        {"host state to the host", [](Recorder& r) { return Offer(r, Inventory{}, kOther, Host()); },
         Outcome::Refused},
        {"anything from a stranger", [](Recorder& r) { return Offer(r, ChatText{"hi"}, kStranger, Client()); },
         Outcome::Refused},
        {"anything under this player's own id",
         [](Recorder& r) { return Offer(r, ChatText{"hi"}, kSelf, Client()); }, Outcome::Refused},
        {"a host-only case on a client", [](Recorder& r) { return Offer(r, UseItem{3, 10}, kOther, Client()); },
         Outcome::NotForMe},
        {"a host-only case on the host", [](Recorder& r) { return Offer(r, UseItem{3, 10}, kOther, Host()); },
         Outcome::Handled},
        {"a level case outside the levels",
         [](Recorder& r) { return Offer(r, ChatText{"hi"}, kOther, Client(false)); }, Outcome::OutOfScene},
        {"the scene change anywhere",
         [](Recorder& r) { return Offer(r, SceneChange{2, 0}, kHost, Client(false)); }, Outcome::Handled},
        {"a hero state of its sender", [](Recorder& r) { return Offer(r, HeroOf(kOther), kOther, Client()); },
         Outcome::Handled},
        {"a hero state naming someone else",
         [](Recorder& r) { return Offer(r, HeroOf(kHost), kOther, Client()); }, Outcome::Dropped},
    };
    for (const Case& c : cases) {
        // A new recorder for each row keeps the count below at 0 or 1, whatever earlier rows
        // delivered.
        Recorder r;
        const Verdict v = c.run(r);
        EXPECT_EQ(v.outcome, c.expected) << c.what << ": " << v.why;
        // The outcome alone is not enough: a refused message must also have left the handler
        // uncalled.
        EXPECT_EQ(r.cases.size(), c.expected == Outcome::Handled ? 1u : 0u) << c.what;
    }
}

TEST(MessageDispatch, TheHandlerGetsTheDecodedPayloadAndTheSender) {
    Recorder r;
    const Verdict v = Offer(r, HeroOf(kOther), kOther, Client());
    // Stops the test here on any other outcome, before v.info is dereferenced.
    ASSERT_EQ(v.outcome, Outcome::Handled);
    EXPECT_STREQ(v.info->name, "hero state");
    EXPECT_EQ(r.senders, (std::vector<int32_t>{kOther}));
    EXPECT_EQ(r.lastHero, HeroOf(kOther));
}

TEST(MessageDispatch, NumbersOutsideTheTableAndBadPayloadsNeverReachTheHandler) {
    Recorder r;
    NetReadPackage reader;
    // Sender and receiver are a pair that gets other messages handled, so only the number can be
    // at fault. kLastCase + 1 moves along when the table grows.
    for (int32_t n : {0, -1, 20, 21, 99, kLastCase + 1, 9999, 99999})
        EXPECT_EQ(Dispatch(r, reader, n, std::vector<uint8_t>{1, 2, 3, 4}, kHost, Client()).outcome,
                  Outcome::NotInTable)
            << n;
    // This number is in the table, so the expected outcome is Dropped instead of NotInTable. Three
    // bytes are one short of a 32-bit value.
    const Verdict cut = Dispatch(r, reader, int32_t(Case::ServerParams), std::vector<uint8_t>{4, 0, 0},
                                 kHost, Client());
    EXPECT_EQ(cut.outcome, Outcome::Dropped);
    EXPECT_FALSE(cut.why.empty());
    // The recorder is shared by the loop and the cut payload, so this one check covers them all.
    EXPECT_TRUE(r.cases.empty());
}

TEST(MessageDispatch, HandingOverByHandSkipsTheRoomRulesButKeepsTheRest) {
    Recorder r;
    NetReadPackage reader;
    // No room, no scene: handed straight to the handler.
    Deliver(r, reader, Case::ChatText, Encode(ChatText{"hi"}), kStranger, false);
    // The literal 16 pins the number of ChatText: renumbering the case fails here even if both
    // ends still agree.
    EXPECT_EQ(r.cases, (std::vector<int32_t>{16}));
    // A host-only case on a client is still nothing; a forged hero still throws.
    Deliver(r, reader, Case::AskShkaf, Encode(AskShkaf{4}), kOther, false);
    // Still the one entry from the chat text, so AskShkaf added nothing and did not throw either.
    EXPECT_EQ(r.cases.size(), 1u);
    // Where Dispatch reports a hero naming someone else as Dropped, Deliver lets the WireError out
    // to its caller.
    EXPECT_THROW(Deliver(r, reader, Case::Hero, Encode(HeroOf(kHost)), kOther, false), WireError);
}

}  // namespace
}  // namespace karvoth::testing
