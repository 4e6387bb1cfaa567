#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

namespace karvoth::relay {

// What a client can ask of the relay, parsed from one relay message.
struct IdentifyRequest {
    std::string gameId;
};
struct CreateRoomRequest {
    std::string name, appVersion, gameMode;
    std::int32_t maxPlayers = 0;
    bool isVisible = true;
};
struct ConnectRoomRequest {
    std::string name, appVersion;
};
struct GameMessageRequest {
    std::uint16_t room = 0;
    std::int32_t target = 0;
    std::int32_t caseNumber = 0;
    std::span<const std::uint8_t> payload;  // points into the message
};
struct LeaveRoomRequest {
    std::uint16_t room = 0;
};
struct RoomListRequest {};
struct ChangeVisibleRequest {
    std::uint16_t room = 0;
    bool isVisible = true;
};
struct ChangeModeRequest {
    std::uint16_t room = 0;
    std::string gameMode;
};
struct ChangeOpenRequest {
    std::uint16_t room = 0;
    bool isOpen = true;
};
struct PingAnswer {};
struct UnknownRequest {
    std::uint16_t tag = 0;
};

using Request = std::variant<IdentifyRequest, CreateRoomRequest, ConnectRoomRequest, GameMessageRequest,
                             LeaveRoomRequest, RoomListRequest, ChangeVisibleRequest, ChangeModeRequest,
                             ChangeOpenRequest, PingAnswer, UnknownRequest>;

// Parses one message (the bytes of one frame). The relay is strict with its
// clients: a check number other than 22222 or a size word other than the
// message length throws WireError; missing fields throw WireReadPastEnd.
// Bytes after the last field are ignored.
Request ParseRequest(std::span<const std::uint8_t> message);

}  // namespace karvoth::relay
