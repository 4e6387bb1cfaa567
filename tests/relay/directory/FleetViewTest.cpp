// The fleet as one node sees it: where a room is, where a new room goes,
// the merged room list, and the checks on records read from the directory.
#include <gtest/gtest.h>

#include "net/wire/Frame.h"
#include "relay/directory/FleetView.h"

namespace karvoth::testing {
namespace {

using relay::DirectoryNode;
using relay::DirectoryRoom;
using relay::FleetView;

DirectoryNode Node(const std::string& name, std::int64_t load, std::int64_t capacity) {
    return DirectoryNode{name, relay::HostPort{name + ".local", 2021}, load, capacity, "r1"};
}

DirectoryRoom RoomOf(const std::string& name, int players, int max = 4, bool visible = true, bool open = true) {
    return DirectoryRoom{name, "1.0", "Lobby", max, players, visible, open};
}

TEST(FleetView, FindsTheHolderOfARoomIncludingHiddenOnes) {
    FleetView view({Node("a", 0, 100), Node("b", 0, 100)},
                   {{RoomOf("11111", 1), 0}, {RoomOf("22222", 2, 4, false), 1}});
    ASSERT_NE(view.Holder("22222"), nullptr);
    EXPECT_EQ(view.Holder("22222")->name, "b");
    EXPECT_EQ(view.Holder("11111")->address.ToString(), "a.local:2021");
    EXPECT_EQ(view.Holder("33333"), nullptr);
}

TEST(FleetView, PlacesANewRoomOnTheLeastLoadedNode) {
    struct Case {
        const char* what;
        std::int64_t selfLoad, selfCapacity, slack;
        std::vector<DirectoryNode> others;
        const char* expected;  // null: here
    } cases[] = {
        {"alone", 10, 100, 4, {}, nullptr},
        {"all equal", 8, 100, 4, {Node("b", 8, 100), Node("c", 8, 100)}, nullptr},
        {"lighter within the slack", 8, 100, 4, {Node("b", 5, 100)}, nullptr},
        {"lighter by the slack", 8, 100, 4, {Node("b", 4, 100)}, "b"},
        {"the lightest of several", 40, 100, 4, {Node("b", 20, 100), Node("c", 4, 100), Node("d", 30, 100)}, "c"},
        {"shares of capacity, not counts", 50, 100, 4, {Node("b", 60, 1000), Node("c", 30, 100)}, "b"},
        {"a full node is never chosen", 90, 100, 4, {Node("b", 10, 10)}, nullptr},
        {"slack 0 still needs one player less", 3, 100, 0, {Node("b", 3, 100)}, nullptr},
    };
    for (const auto& c : cases) {
        FleetView view(c.others, {});
        const DirectoryNode* placed = view.PlaceNewRoom(c.selfLoad, c.selfCapacity, c.slack);
        if (!c.expected) {
            EXPECT_EQ(placed, nullptr) << c.what;
        } else {
            ASSERT_NE(placed, nullptr) << c.what;
            EXPECT_EQ(placed->name, c.expected) << c.what;
        }
    }
}

TEST(FleetView, ListedRoomsAreVisibleOnesJoinableFirst) {
    FleetView view({Node("b", 0, 100)}, {{RoomOf("full-remote", 4), 0},
                                         {RoomOf("open-remote", 1), 0},
                                         {RoomOf("hidden-remote", 1, 4, false), 0},
                                         {RoomOf("closed-remote", 1, 4, true, false), 0}});
    std::vector<wire::RoomListEntry> rooms{{true, true, "1.0", "Lobby", "local", 4, 1}};
    std::size_t left = 20000;
    view.AppendListed(rooms, left);
    std::vector<std::string> names;
    for (const auto& e : rooms) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"local", "open-remote", "full-remote", "closed-remote"}));
    std::size_t used = 0;
    for (std::size_t i = 1; i < rooms.size(); ++i) used += rooms[i].EncodedSize();
    EXPECT_EQ(left, 20000 - used);
}

TEST(FleetView, ListedRoomsStopAtTheBytesLeft) {
    std::vector<FleetView::RemoteRoom> rooms;
    for (int i = 0; i < 2000; ++i) rooms.push_back({RoomOf("remote-room-" + std::to_string(i), 1), 0});
    FleetView view({Node("b", 0, 100)}, std::move(rooms));
    std::vector<wire::RoomListEntry> listed;
    std::size_t left = wire::kMaxFrameLength - 10;
    view.AppendListed(listed, left);
    std::size_t size = 10;
    for (const auto& e : listed) size += e.EncodedSize();
    EXPECT_LE(size, static_cast<std::size_t>(wire::kMaxFrameLength));
    EXPECT_LT(left, listed.front().EncodedSize()) << "filled up to the last room that fits";
    EXPECT_GT(listed.size(), 500u);
    EXPECT_LT(listed.size(), 2000u);
}

TEST(DirectoryRecords, RoomsRoundTrip) {
    const DirectoryRoom room{"12345", "1.0.3", "Stage 2", 4, 3, false, true};
    std::string why;
    const auto back = relay::records::DecodeRoom("12345", relay::records::EncodeRoom(room), why);
    ASSERT_TRUE(back) << why;
    EXPECT_EQ(*back, room);
}

TEST(DirectoryRecords, BadRoomsAreRefused) {
    const std::string good = R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1,"max":4})";
    struct Case {
        const char* what;
        std::string name, value;
    } cases[] = {
        {"not JSON", "1", "players=1"},
        {"an array", "1", "[1,2]"},
        {"a missing field", "1", R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1})"},
        {"a string count", "1", R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":"1","max":4})"},
        {"negative players", "1", R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":-1,"max":4})"},
        {"more players than the maximum", "1",
         R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":5,"max":4})"},
        {"a huge maximum", "1",
         R"({"version":"1.0","mode":"Lobby","visible":true,"open":true,"players":1,"max":99999999999})"},
        {"a long mode", "1", R"({"version":"1.0","mode":")" + std::string(300, 'x') +
                                 R"(","visible":true,"open":true,"players":1,"max":4})"},
        {"an empty name", "", good},
        {"a name past 255 bytes", std::string(256, 'n'), good},
        {"a name that is not ASCII", "caf\xC3\xA9", good},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(relay::records::DecodeRoom(c.name, c.value, why)) << c.what;
        EXPECT_FALSE(why.empty()) << c.what;
    }
}

TEST(DirectoryRecords, BadNodesAreRefused) {
    using F = relay::records::Fields;
    struct Case {
        const char* what;
        F fields;
        bool ok;
    } cases[] = {
        {"complete", F{{"address", "b.local:2021"}, {"load", "3"}, {"capacity", "100"}, {"rev", "x-1"}}, true},
        {"no address", F{{"load", "3"}, {"capacity", "100"}}, false},
        {"an address without a port", F{{"address", "b.local"}, {"load", "3"}, {"capacity", "100"}}, false},
        {"a negative load", F{{"address", "b.local:1"}, {"load", "-3"}, {"capacity", "100"}}, false},
        {"capacity zero", F{{"address", "b.local:1"}, {"load", "0"}, {"capacity", "0"}}, false},
        {"a load that is not a number", F{{"address", "b.local:1"}, {"load", "many"}, {"capacity", "9"}}, false},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_EQ(relay::records::DecodeNode("b", c.fields, why).has_value(), c.ok) << c.what << ": " << why;
    }
}

}  // namespace
}  // namespace karvoth::testing
