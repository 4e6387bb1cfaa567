#include "relay/RelayRequest.h"

#include "net/wire/Frame.h"
#include "net/wire/Message.h"
#include "net/wire/RelayTags.h"

namespace karvoth::relay {

Request ParseRequest(std::span<const std::uint8_t> message) {
    wire::MessageReader r(message);
    if (r.checkNumber() != Message::kCheckNumber || r.sizeWord() != message.size()) {
        throw WireError("malformed message (check number " + std::to_string(r.checkNumber()) +
                        ", size word " + std::to_string(r.sizeWord()) + ", frame " +
                        std::to_string(message.size()) + ")");
    }
    switch (r.tag()) {
        case RelayTag::Identify: return IdentifyRequest{r.ReadString()};
        case RelayTag::CreateRoom: {
            CreateRoomRequest q;
            q.name = r.ReadString();
            q.appVersion = r.ReadString();
            q.gameMode = r.ReadString();
            q.maxPlayers = r.ReadInt();
            q.isVisible = r.ReadBoolean();
            return q;
        }
        case RelayTag::ConnectRoom: {
            ConnectRoomRequest q;
            q.name = r.ReadString();
            q.appVersion = r.ReadString();
            return q;
        }
        case RelayTag::GameMessage: {
            GameMessageRequest q;
            q.room = r.ReadUshort();
            q.target = r.ReadInt();
            q.caseNumber = r.ReadInt();
            q.payload = r.ReadBytesView();
            return q;
        }
        case RelayTag::LeaveRoom: return LeaveRoomRequest{r.ReadUshort()};
        case RelayTag::RoomList: return RoomListRequest{};
        case RelayTag::ChangeRoomVisible: {
            ChangeVisibleRequest q;
            q.room = r.ReadUshort();
            q.isVisible = r.ReadBoolean();
            return q;
        }
        case RelayTag::ChangeGameMode: {
            ChangeModeRequest q;
            q.room = r.ReadUshort();
            q.gameMode = r.ReadString();
            return q;
        }
        case RelayTag::ChangeRoomOpen: {
            ChangeOpenRequest q;
            q.room = r.ReadUshort();
            q.isOpen = r.ReadBoolean();
            return q;
        }
        case RelayTag::Ping: return PingAnswer{};
        default: return UnknownRequest{r.tag()};
    }
}

}  // namespace karvoth::relay
