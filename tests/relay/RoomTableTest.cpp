// The relay's room rules without sockets: creates, joins and their refusals,
// leaving and the host hand-over, membership and target checks, room lists.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "net/wire/RelayTags.h"
#include "relay/RoomTable.h"

namespace karvoth::testing {
namespace {
using namespace karvoth::relay;

// The default version matches the "1.0" that the joins pass, so a test names a version only when
// it wants a mismatch.
CreateRoomRequest Make(std::string name, std::int32_t maxPlayers = 4, bool visible = true,
                       std::string version = "1.0") {
    return {std::move(name), std::move(version), "Lobby", maxPlayers, visible};
}

class RoomTableTest : public ::testing::Test {
protected:
    // Each seat has its own heap allocation, so references handed out earlier stay valid while the
    // vector grows. The hand-over test relies on seats made later having larger ids.
    RoomSeat& Seat() {
        seats.push_back(std::make_unique<RoomSeat>());
        seats.back()->id = *table.NewPlayerId();
        return *seats.back();
    }
    // Small limits, so that a test reaches them with a few calls.
    RoomTable table{{/*maxRooms=*/3, /*maxRoomPlayers=*/8}};
    std::vector<std::unique_ptr<RoomSeat>> seats;
};

TEST_F(RoomTableTest, CreateThenJoinPutsTheHostFirstInTheEnteredAnswer) {
    RoomSeat& a = Seat();
    RoomSeat& b = Seat();
    // An empty string means success; otherwise the text is the reason for the refusal.
    EXPECT_EQ(table.Create(a, Make("12345")), "");
    EXPECT_EQ(table.Join(b, {"12345", "1.0"}), "");
    ASSERT_EQ(a.room, b.room);
    EXPECT_EQ(a.room->hostId, a.id);
    const auto entered = table.Entered(b);
    EXPECT_EQ(entered.ownId, b.id);
    EXPECT_EQ(entered.players, (std::vector<std::int32_t>{a.id, b.id}));
    EXPECT_EQ(entered.maxPlayers, 4);
    EXPECT_EQ(table.players(), 2);
}

// One refused action. act receives a table holding only room "R1", with inRoom as its sole member
// and host and other in no room, and returns the refusal text.
struct Refusal {
    const char* what;
    std::function<std::string(RoomTable&, RoomSeat& inRoom, RoomSeat& other)> act;
    const char* reason;  // part of the refusal text
};

TEST_F(RoomTableTest, EveryRefusalLeavesTheTableAsItWas) {
    const Refusal cases[] = {
        {"name exists", [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Create(o, Make("R1")); }, "exists"},
        {"empty name", [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Create(o, Make("")); }, "empty"},
        {"name too long",
         [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Create(o, Make(std::string(256, 'n'))); }, "255"},
        {"no capacity", [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Create(o, Make("R2", 0)); }, "MaxPlayers"},
        {"capacity over the limit",
         [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Create(o, Make("R2", 9)); }, "MaxPlayers"},
        {"create while in a room",
         [](RoomTable& t, RoomSeat& in, RoomSeat&) { return t.Create(in, Make("R2")); }, "already"},
        {"join a missing room", [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Join(o, {"R9", "1.0"}); }, "no room"},
        {"join another version",
         [](RoomTable& t, RoomSeat&, RoomSeat& o) { return t.Join(o, {"R1", "2.0"}); }, "version"},
        {"join while in a room",
         [](RoomTable& t, RoomSeat& in, RoomSeat&) { return t.Join(in, {"R1", "1.0"}); }, "already"},
        {"join a closed room",
         [](RoomTable& t, RoomSeat& in, RoomSeat& o) {
             // The host closes the room first; that step has to succeed, or the join would be
             // testing an open room.
             EXPECT_EQ(t.SetOpen(in, {in.room->index, false}), "");
             return t.Join(o, {"R1", "1.0"});
         },
         "closed"},
    };
    for (const Refusal& c : cases) {
        // A new table for each case, so that closing "R1" in one can't affect another. Its limit
        // of 8 players makes the capacity of 9 above one too many.
        RoomTable t({3, 8});
        RoomSeat in{1, nullptr}, other{2, nullptr};
        ASSERT_EQ(t.Create(in, Make("R1")), "");
        const std::string why = c.act(t, in, other);
        // Only part of the text is compared, so the wording can change around the key word.
        EXPECT_NE(why.find(c.reason), std::string::npos) << c.what << ": " << why;
        EXPECT_EQ(other.room, nullptr) << c.what;
        EXPECT_EQ(t.rooms(), 1u) << c.what;
        EXPECT_EQ(t.players(), 1) << c.what;
    }
}

// The creator counts towards capacity: "two" is full with its creator and one joiner, so the next
// join is refused. Rooms "two", "b" and "c" then reach the limit of 3, and "d" is refused.
TEST_F(RoomTableTest, CapacityAndRoomLimitAreRefusals) {
    RoomSeat& a = Seat();
    ASSERT_EQ(table.Create(a, Make("two", 2)), "");
    ASSERT_EQ(table.Join(Seat(), {"two", "1.0"}), "");
    EXPECT_NE(table.Join(Seat(), {"two", "1.0"}).find("full"), std::string::npos);
    ASSERT_EQ(table.Create(Seat(), Make("b")), "");
    ASSERT_EQ(table.Create(Seat(), Make("c")), "");
    EXPECT_NE(table.Create(Seat(), Make("d")).find("room limit"), std::string::npos);
}

TEST_F(RoomTableTest, HostLeavingHandsOverToTheSmallestIdLeftAndAnEmptyRoomGoes) {
    RoomSeat& creator = Seat();
    RoomSeat& first = Seat();
    RoomSeat& second = Seat();
    ASSERT_EQ(table.Create(creator, Make("h")), "");
    // Entry order differs from id order: second enters before first.
    ASSERT_EQ(table.Join(second, {"h", "1.0"}), "");
    ASSERT_EQ(table.Join(first, {"h", "1.0"}), "");
    // Copied now, because the room is gone by the time the index is compared.
    const std::uint16_t index = creator.room->index;
    const auto left = table.Leave(first);  // not the host: nothing changes hands
    // Leave returns the members who remain, in the order they entered.
    EXPECT_EQ(left, (std::vector<RoomSeat*>{&creator, &second}));
    EXPECT_EQ(creator.room->hostId, creator.id);
    ASSERT_EQ(table.Join(first, {"h", "1.0"}), "");
    table.Leave(creator);
    // The members are now second, then first, by entry. The smaller id wins, so first becomes host
    // although second has been in the room longer.
    EXPECT_EQ(first.room->hostId, first.id);
    // The host is listed first whatever the entry order.
    EXPECT_EQ(table.Entered(second).players.front(), first.id);
    table.Leave(first);
    // The last member leaves nobody to notify, and the room goes with them.
    EXPECT_EQ(table.Leave(second), std::vector<RoomSeat*>{});
    EXPECT_EQ(table.rooms(), 0u);
    EXPECT_EQ(table.Find("h"), nullptr);
    // The name is free again; the index is not handed out again at once.
    ASSERT_EQ(table.Create(creator, Make("h")), "");
    // A late message that still names the old index therefore can't land in the new room.
    EXPECT_NE(creator.room->index, index);
}

// RouteGame reports a single target in to, and a broadcast as a room with no target. A refusal has
// neither and puts its reason in why.
TEST_F(RoomTableTest, GameMessagesAreRoutedOnlyInsideTheSendersRoom) {
    RoomSeat& host = Seat();
    RoomSeat& mate = Seat();
    RoomSeat& stranger = Seat();
    ASSERT_EQ(table.Create(host, Make("a")), "");
    ASSERT_EQ(table.Join(mate, {"a", "1.0"}), "");
    ASSERT_EQ(table.Create(stranger, Make("b")), "");
    const std::uint16_t a = host.room->index, b = stranger.room->index;
    struct Row {
        const char* what;
        RoomSeat* from;
        GameMessageRequest q;
        RoomSeat* to;        // expected single target
        bool everyoneElse;   // expected broadcast
    };
    // The last row is addressed to a valid mate, so only its case number can be the cause of the
    // refusal.
    const Row rows[] = {
        {"to a mate", &host, {a, mate.id, 1, {}}, &mate, false},
        {"to the others", &mate, {a, RelayTag::AllOthers, 1, {}}, nullptr, true},
        {"to a player of another room", &host, {a, stranger.id, 1, {}}, nullptr, false},
        {"naming another room", &host, {b, RelayTag::AllOthers, 1, {}}, nullptr, false},
        {"host announcement from the host", &host, {a, RelayTag::AllOthers, RelayTag::HostAnnouncementCase, {}},
         nullptr, true},
        {"host announcement from a mate", &mate, {a, host.id, RelayTag::HostAnnouncementCase, {}}, nullptr, false},
    };
    for (const Row& r : rows) {
        std::string why;
        const auto route = table.RouteGame(*r.from, r.q, why);
        EXPECT_EQ(route.to, r.to) << r.what;
        // A room is expected exactly when the message may pass. "To the others" has no single
        // target but everyoneElse set, so room must be there; "naming another room" has neither,
        // so it must be null.
        EXPECT_EQ(route.room != nullptr, r.to != nullptr || r.everyoneElse) << r.what << ": " << why;
        EXPECT_EQ(why.empty(), route.room != nullptr) << r.what;
    }
    RoomSeat loner = {99, nullptr};
    std::string why;
    // Naming an existing room doesn't help a sender who has no seat in one.
    EXPECT_EQ(table.RouteGame(loner, {a, RelayTag::AllOthers, 1, {}}, why).room, nullptr);
    EXPECT_NE(why.find("in no room"), std::string::npos);
}

TEST_F(RoomTableTest, ListsVisibleRoomsJoinableFirstWithinOneMessage) {
    // The room limit is far above the 302 rooms created, so only the message size can cut the list
    // short.
    RoomTable big({4000, 8});
    std::vector<std::unique_ptr<RoomSeat>> owners;
    std::int32_t id = 1;
    // A seat can be in one room only, so each room gets its own owner. The owner takes a place,
    // which makes a room of capacity 1 full at once.
    auto create = [&](const std::string& name, int capacity, bool visible) {
        owners.push_back(std::make_unique<RoomSeat>(RoomSeat{id++, nullptr}));
        EXPECT_EQ(big.Create(*owners.back(), Make(name, capacity, visible)), "");
    };
    create("hidden", 4, false);
    create("full", 1, true);
    // The padding makes the rooms outgrow one message. Names have at least 65 characters, and
    // "Lobby" and "1.0" add 8, so 300 rooms need at least 300 * 73 = 21900 bytes against the 20000
    // checked below.
    for (int i = 0; i < 300; ++i) create("room" + std::to_string(i) + std::string(60, 'x'), 4, true);
    const auto list = big.List();
    std::size_t size = 10;
    for (const auto& e : list.rooms) {
        size += e.EncodedSize();
        EXPECT_NE(e.name, "hidden");
    }
    EXPECT_LE(size, 20000u);
    EXPECT_LT(list.rooms.size(), 300u);  // not all fit
    // "full" was created before the joinable rooms, so a list in creation order would include it.
    // As the joinable ones alone don't all fit, it has to be left out.
    for (const auto& e : list.rooms) EXPECT_NE(e.name, "full") << "a full room came before joinable ones";
}

TEST_F(RoomTableTest, ListVersionChangesWithEverythingAListShowsAndOnlyThen) {
    RoomSeat& a = Seat();
    RoomSeat& b = Seat();
    std::uint64_t v = table.listVersion();
    // Compares with the last version seen and then moves the baseline, so each call covers only
    // the steps since the previous one. Calling it twice for one step would give false the second
    // time.
    auto changed = [&] {
        const bool c = table.listVersion() != v;
        v = table.listVersion();
        return c;
    };
    ASSERT_EQ(table.Create(a, Make("v")), "");
    EXPECT_TRUE(changed()) << "create";
    const std::uint16_t index = a.room->index;
    // The version mismatch refuses the join before the player count changes.
    EXPECT_NE(table.Join(b, {"v", "9.9"}), "");
    EXPECT_FALSE(changed()) << "a refused join";
    table.List();
    EXPECT_FALSE(changed()) << "listing";
    ASSERT_EQ(table.Join(b, {"v", "1.0"}), "");
    EXPECT_TRUE(changed()) << "join (the player count)";
    EXPECT_EQ(table.SetMode(a, {index, "Level2"}), "");
    EXPECT_TRUE(changed()) << "game mode";
    EXPECT_EQ(table.SetOpen(a, {index, false}), "");
    EXPECT_TRUE(changed()) << "openness";
    EXPECT_EQ(table.SetVisible(a, {index, false}), "");
    EXPECT_TRUE(changed()) << "visibility";
    // index + 1 isn't the room a is in, so the change is dropped. The cast is needed because the
    // sum is an int, which braces won't narrow to 16 bits.
    EXPECT_NE(table.SetMode(a, {static_cast<std::uint16_t>(index + 1), "x"}), "");
    EXPECT_FALSE(changed()) << "a dropped change";
    // The room is hidden and closed by now, yet the smaller player count still changes the
    // version.
    table.Leave(b);
    EXPECT_TRUE(changed()) << "leave";
}

// AllOthers is the target that means a broadcast, so a player with that id couldn't be addressed
// alone. With 66000 draws, even a counter rising from 1 has to step over 65000.
TEST_F(RoomTableTest, PlayerIdsAreDistinctAndNever65000) {
    std::set<std::int32_t> seen;
    for (int i = 0; i < 66000; ++i) {
        const auto id = table.NewPlayerId();
        // The id is optional; stopping here keeps the lines below from reading an empty one.
        ASSERT_TRUE(id);
        EXPECT_NE(*id, RelayTag::AllOthers);
        EXPECT_TRUE(seen.insert(*id).second);
    }
}

}  // namespace
}  // namespace karvoth::testing
