#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <variant>

#include "net/wire/RelayMessages.h"

namespace karvoth::relay {

// What a client can ask of the relay, parsed from one relay message. The
// field layouts are the ones the game writes (net/wire/RelayMessages.h).
using IdentifyRequest = wire::IdentifyAnswer;
using CreateRoomRequest = wire::CreateRoomAsk;
using ConnectRoomRequest = wire::ConnectRoomAsk;
using GameMessageRequest = wire::GameMessageAsk;  // payload points into the message
using LeaveRoomRequest = wire::LeaveRoomAsk;
using ChangeVisibleRequest = wire::ChangeVisibleAsk;
using ChangeModeRequest = wire::ChangeModeAsk;
using ChangeOpenRequest = wire::ChangeOpenAsk;
struct RoomListRequest {};
struct PingAnswer {};
struct FollowsRedirectsAnswer {};  // 10013: this client follows redirects
struct UnknownRequest {
    std::uint16_t tag = 0;
};

using Request = std::variant<IdentifyRequest, CreateRoomRequest, ConnectRoomRequest, GameMessageRequest,
                             LeaveRoomRequest, RoomListRequest, ChangeVisibleRequest, ChangeModeRequest,
                             ChangeOpenRequest, PingAnswer, FollowsRedirectsAnswer, UnknownRequest>;

// Parses one message (the bytes of one frame). The relay is strict with its
// clients: a check number other than 22222 or a size word other than the
// message length throws WireError; missing fields throw WireReadPastEnd.
// Bytes after the last field are ignored.
Request ParseRequest(std::span<const std::uint8_t> message);

}  // namespace karvoth::relay
