#pragma once

#include <cstdint>

namespace karvoth::RelayTag {

// Relay message tags, shared by the relay client and the relay server. Some
// numbers mean one thing client->server and another server->client.
inline constexpr std::uint16_t Identify = 10000;       // server asks; client answers with GameId
inline constexpr std::uint16_t Accepted = 10001;       // server: game accepted
inline constexpr std::uint16_t Refused = 10002;        // server: request refused
inline constexpr std::uint16_t CreateRoom = 10002;     // client: create a room
inline constexpr std::uint16_t ConnectRoom = 10003;    // client: join a room by name
inline constexpr std::uint16_t RoomEntered = 10003;    // server: you are in the room
inline constexpr std::uint16_t PlayerEntered = 10004;  // server: another player joined
inline constexpr std::uint16_t PlayerLeft = 10005;     // server: a player left
inline constexpr std::uint16_t GameMessage = 10006;    // both: numbered game message
inline constexpr std::uint16_t LeaveRoom = 10007;      // client
inline constexpr std::uint16_t RoomList = 10008;       // client asks; server answers
inline constexpr std::uint16_t ChangeRoomVisible = 10009;  // client
inline constexpr std::uint16_t ChangeGameMode = 10010;     // client
inline constexpr std::uint16_t ChangeRoomOpen = 10011;     // client
// A relay in a fleet: the room asked for (join by name or code), or the
// place for a new room, is on another node; the client connects there and
// asks again. Sent only to clients that answered FollowsRedirects; others
// get Refused as from a single relay.
inline constexpr std::uint16_t Redirect = 10012;           // server
// A relay in a fleet asks whether the client follows redirects; the client
// answers with the same tag. Clients that ignore unknown tags never answer.
inline constexpr std::uint16_t FollowsRedirects = 10013;   // both
inline constexpr std::uint16_t Ping = 50001;           // server pings; client answers

// Target id of a game message meaning "every other player of the room".
// The relay never gives this id to a player.
inline constexpr std::int32_t AllOthers = 65000;

// Game case of the host announcement. Relay and client honour it only from
// the room's host: its creator, then after a hand-over the smallest id left.
inline constexpr std::int32_t HostAnnouncementCase = 9999;

}  // namespace karvoth::RelayTag
