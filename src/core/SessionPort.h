#pragma once
// The game session as the game manager sees it: the protocol side (message
// dispatch, replication, gameplay events, the lobby) that lives above the
// core and reaches heroes, items, monsters and the HUD. The session component
// on "GeneralObj" attaches itself (GeneralScr::AttachSession); the manager's
// multiplayer operations forward to it and do nothing while none is attached.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/math/Vector3.h"
#include "net/Room.h"
#include "protocol/GameMessages.h"

namespace karvoth {

class GameObject;

class SessionPort {
public:
    using Bytes = std::vector<uint8_t>;
    virtual ~SessionPort() = default;

    // Received messages: through the table's rules, or one case handed
    // straight to its handler (errors propagate).
    virtual void OnMessage(int32_t CaseNum, const Bytes& Data, int32_t UserID) = 0;
    virtual void Receive(protocol::Case c, const Bytes& Data, int32_t UserID) = 0;

    // The periodic broadcast and its messages.
    virtual void Sending() = 0;
    virtual void SendHero() = 0;
    virtual void SendItems() = 0;
    virtual void SendMonsters() = 0;
    virtual void SendInventory() = 0;
    virtual void SendServerParams() = 0;

    // Gameplay events.
    virtual void SendUseItem(GameObject* ItemObj) = 0;
    virtual void SendAskShkaf(GameObject* ShkafObj) = 0;
    virtual void SendExitShkaf(GameObject* ShkafObj) = 0;
    virtual void SendFlyKey(GameObject* KeyObj, int32_t PlayerID) = 0;
    virtual void SendKillHero(int32_t HeroId, int32_t TypeOfMonster) = 0;
    virtual void SendAskNextLevel(int32_t LevelIdx) = 0;
    virtual void SendMeDie() = 0;
    virtual void SendLiveUse() = 0;
    virtual void SendChatText(const std::string& Text) = 0;
    virtual void SendSign(Vector3 Pos) = 0;
    virtual void SendMyName() = 0;

    // The lobby and the match layer's events.
    virtual void ConnectPrivateRoom() = 0;
    virtual void HostOnThisComputer() = 0;
    virtual void OnMasterConnected() = 0;
    virtual void OnJoinedRoom() = 0;
    virtual void OnGetRooms(std::vector<Room>& rooms) = 0;
    virtual void OnUserJoin(int32_t PlayerID) = 0;
    virtual void OnUserLeft(int32_t PlayerID) = 0;
    virtual void OnChangeServerToMe() = 0;
    virtual void OnRelayUnreachable() = 0;

    // Saving progress per room (every 5 s).
    virtual void ServerSaving() = 0;
};

}  // namespace karvoth
