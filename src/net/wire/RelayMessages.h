#pragma once

// The field layouts of the relay's messages, written once for both sides:
// the game's relay client builds and reads them with Message, the relay
// server with FrameBuilder and MessageReader. Each layout lists its fields
// in wire order; WriteFields and ReadFields walk that list.
//
//   Message m(wire::CreateRoomAsk::kTag, 20000);
//   wire::WriteFields(m, wire::CreateRoomAsk{"12345", "1.0", "Lobby", 4, true});
//
// Tags without fields (10000 ask, 10001, 10002, 10008 ask, 10013, 50001) have no
// layout: their message is the header alone.

#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "net/wire/RelayTags.h"

namespace karvoth::wire {

// Each layout's field list, for reading (non-const) and writing (const).
#define KARVOTH_RELAY_FIELDS(...)                    \
    template <class F>                               \
    void Fields(F&& f) {                             \
        f.All(__VA_ARGS__);                          \
    }                                                \
    template <class F>                               \
    void Fields(F&& f) const {                       \
        f.All(__VA_ARGS__);                          \
    }

using ByteView = std::span<const std::uint8_t>;
using ByteVector = std::vector<std::uint8_t>;

// ------------------------------------------------------------ client -> relay

// 10000: the game identifier, answering the relay's 10000.
struct IdentifyAnswer {
    static constexpr std::uint16_t kTag = RelayTag::Identify;
    std::string gameId;
    KARVOTH_RELAY_FIELDS(gameId)
};

// 10002: create a room with the sender as its first player.
struct CreateRoomAsk {
    static constexpr std::uint16_t kTag = RelayTag::CreateRoom;
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
    KARVOTH_RELAY_FIELDS(name, appVersion, gameMode, maxPlayers, isVisible)
};

// 10003: join the named room.
struct ConnectRoomAsk {
    static constexpr std::uint16_t kTag = RelayTag::ConnectRoom;
    std::string name, appVersion;
    KARVOTH_RELAY_FIELDS(name, appVersion)
};

// 10006 from a player: a game message to one player or (65000) the others.
// The relay reads the payload as a view into the message; the game writes
// from its own bytes.
template <class Bytes>
struct GameMessageAskOf {
    static constexpr std::uint16_t kTag = RelayTag::GameMessage;
    std::uint16_t room = 0;
    std::int32_t target = 0;
    std::int32_t caseNumber = 0;
    Bytes payload{};
    KARVOTH_RELAY_FIELDS(room, target, caseNumber, payload)
};
using GameMessageAsk = GameMessageAskOf<ByteView>;

// 10007: leave the room.
struct LeaveRoomAsk {
    static constexpr std::uint16_t kTag = RelayTag::LeaveRoom;
    std::uint16_t room = 0;
    KARVOTH_RELAY_FIELDS(room)
};

// 10009, 10010, 10011: the room's visibility, game mode, openness.
struct ChangeVisibleAsk {
    static constexpr std::uint16_t kTag = RelayTag::ChangeRoomVisible;
    std::uint16_t room = 0;
    bool isVisible = true;
    KARVOTH_RELAY_FIELDS(room, isVisible)
};
struct ChangeModeAsk {
    static constexpr std::uint16_t kTag = RelayTag::ChangeGameMode;
    std::uint16_t room = 0;
    std::string gameMode;
    KARVOTH_RELAY_FIELDS(room, gameMode)
};
struct ChangeOpenAsk {
    static constexpr std::uint16_t kTag = RelayTag::ChangeRoomOpen;
    std::uint16_t room = 0;
    bool isOpen = true;
    KARVOTH_RELAY_FIELDS(room, isOpen)
};

// ------------------------------------------------------------ relay -> client

// 10003: the room entered. `players` is an int count then the ids; the relay
// puts the room's host first.
struct RoomEnteredNotice {
    static constexpr std::uint16_t kTag = RelayTag::RoomEntered;
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
    std::uint16_t room = 0;
    std::int32_t ownId = 0;
    std::vector<std::int32_t> players;
    KARVOTH_RELAY_FIELDS(name, appVersion, gameMode, maxPlayers, isVisible, room, ownId, players)
};

// 10004 (entered) and 10005 (left): one player id.
struct PlayerNotice {
    std::int32_t playerId = 0;
    KARVOTH_RELAY_FIELDS(playerId)
};

// 10006 from the relay: the case number, the payload unchanged, the sender.
template <class Bytes>
struct GameMessageNoticeOf {
    static constexpr std::uint16_t kTag = RelayTag::GameMessage;
    std::int32_t caseNumber = 0;
    Bytes payload{};
    std::int32_t sender = 0;
    KARVOTH_RELAY_FIELDS(caseNumber, payload, sender)
};
using GameMessageNotice = GameMessageNoticeOf<ByteView>;

// 10008 from the relay: an int count, then per room these seven fields (an
// order unlike 10003's).
struct RoomListEntry {
    bool isVisible = true, isOpen = true;
    std::string appVersion, gameMode, name;
    std::int32_t maxPlayers = 0, playersCount = 0;
    KARVOTH_RELAY_FIELDS(isVisible, isOpen, appVersion, gameMode, name, maxPlayers, playersCount)

    // Bytes this entry takes in the message.
    std::size_t EncodedSize() const {
        return 1 + 1 + 2 + appVersion.size() + 2 + gameMode.size() + 2 + name.size() + 4 + 4;
    }
};
struct RoomListNotice {
    static constexpr std::uint16_t kTag = RelayTag::RoomList;
    std::vector<RoomListEntry> rooms;
    KARVOTH_RELAY_FIELDS(rooms)
};

// 10012 from a relay of a fleet: the room named (joined, or to be created)
// is for the node at host:port. The client reconnects there and asks again.
struct RedirectNotice {
    static constexpr std::uint16_t kTag = RelayTag::Redirect;
    std::string room, host;
    std::uint16_t port = 0;
    KARVOTH_RELAY_FIELDS(room, host, port)
};

#undef KARVOTH_RELAY_FIELDS

// ------------------------------------------------------------ walking the fields

namespace detail {

template <class T>
concept HasFields = requires(T& t) { t.Fields([](auto&&...) {}); };

template <class W>
struct Writer {
    W& w;
    template <class... T>
    void All(const T&... v) {
        (One(v), ...);
    }
    template <class T>
    void One(const T& v) {
        if constexpr (std::is_same_v<T, std::string> || std::is_same_v<T, bool> ||
                      std::is_same_v<T, std::uint8_t> || std::is_same_v<T, std::uint16_t> ||
                      std::is_same_v<T, std::int32_t>) {
            w.Write(v);
        } else if constexpr (std::is_same_v<T, ByteView> || std::is_same_v<T, ByteVector>) {
            w.Write(ByteView(v));
        } else {
            // A counted list: int count, then each element.
            w.Write(static_cast<std::int32_t>(v.size()));
            for (const auto& e : v) {
                if constexpr (HasFields<std::remove_cvref_t<decltype(e)>>) {
                    e.Fields(*this);
                } else {
                    One(e);
                }
            }
        }
    }
};

// Readers: Message (the game, copies) and MessageReader (the relay, views).
template <class R>
void ReadOne(R& r, bool& v) { v = r.ReadBoolean(); }
template <class R>
void ReadOne(R& r, std::uint8_t& v) { v = r.ReadByte(); }
template <class R>
void ReadOne(R& r, std::uint16_t& v) { v = r.ReadUshort(); }
template <class R>
void ReadOne(R& r, std::int32_t& v) { v = r.ReadInt(); }
template <class R>
void ReadOne(R& r, std::string& v) { v = r.ReadString(); }
template <class R>
    requires requires(R& r) { r.ReadBytesView(); }
void ReadOne(R& r, ByteView& v) { v = r.ReadBytesView(); }
template <class R>
void ReadOne(R& r, ByteVector& v) {
    if constexpr (requires { r.ReadBytesView(); }) {
        const ByteView view = r.ReadBytesView();
        v.assign(view.begin(), view.end());
    } else {
        v = r.ReadBytes();
    }
}

template <class R>
struct Reader {
    R& r;
    template <class... T>
    void All(T&... v) {
        (One(v), ...);
    }
    template <class T>
    void One(T& v) {
        if constexpr (requires { ReadOne(r, v); }) {
            ReadOne(r, v);
        } else {
            // A counted list. No reserve from the count: a lying count ends
            // at the message's end with a read error, not a huge allocation.
            const std::int32_t count = r.ReadInt();
            v.clear();
            for (std::int32_t i = 0; i < count; ++i) {
                auto& e = v.emplace_back();
                if constexpr (HasFields<std::remove_cvref_t<decltype(e)>>) {
                    e.Fields(*this);
                } else {
                    One(e);
                }
            }
        }
    }
};

}  // namespace detail

// Appends the layout's fields to a message being built (Message or
// FrameBuilder); the caller has started it with the tag.
template <class W, class Layout>
void WriteFields(W& writer, const Layout& layout) {
    detail::Writer<W> w{writer};
    layout.Fields(w);
}

// Reads the layout's fields from a received message (Message or
// MessageReader) positioned after the header. A field cut short throws
// WireReadPastEnd.
template <class Layout, class R>
Layout ReadFields(R& reader) {
    Layout layout;
    detail::Reader<R> r{reader};
    layout.Fields(r);
    return layout;
}

}  // namespace karvoth::wire
