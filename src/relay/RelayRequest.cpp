/*
 * Turns the bytes of one relay message into a typed request. The header is checked before any
 * field is read, then the tag decides which fields follow, and the caller gets a variant holding
 * the one request that matched.
 */
#include "relay/RelayRequest.h"

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/RelayMessages.h"
#include "net/wire/RelayTags.h"

namespace karvoth::relay {

Request ParseRequest(std::span<const std::uint8_t> message) {
    wire::MessageReader r(message);
    // The size word must equal the length of the span, so a message that was cut short or has
    // extra bytes behind it is refused.
    if (r.checkNumber() != Message::kCheckNumber || r.sizeWord() != message.size()) {
        throw WireError("malformed message (check number " + std::to_string(r.checkNumber()) +
                        ", size word " + std::to_string(r.sizeWord()) + ", frame " +
                        std::to_string(message.size()) + ")");
    }
    switch (r.tag()) {
        case RelayTag::Identify: return wire::ReadFields<IdentifyRequest>(r);
        case RelayTag::CreateRoom: return wire::ReadFields<CreateRoomRequest>(r);
        case RelayTag::ConnectRoom: return wire::ReadFields<ConnectRoomRequest>(r);
        case RelayTag::GameMessage: return wire::ReadFields<GameMessageRequest>(r);
        case RelayTag::LeaveRoom: return wire::ReadFields<LeaveRoomRequest>(r);
        case RelayTag::RoomList: return RoomListRequest{};
        case RelayTag::ChangeRoomVisible: return wire::ReadFields<ChangeVisibleRequest>(r);
        case RelayTag::ChangeGameMode: return wire::ReadFields<ChangeModeRequest>(r);
        case RelayTag::ChangeRoomOpen: return wire::ReadFields<ChangeOpenRequest>(r);
        case RelayTag::Ping: return PingAnswer{};
        case RelayTag::FollowsRedirects: return FollowsRedirectsAnswer{};
        // An unknown tag does not throw; it is handed back, which leaves the caller to decide what
        // follows.
        default: return UnknownRequest{r.tag()};
    }
}

}  // namespace karvoth::relay
