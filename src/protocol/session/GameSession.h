#pragma once
// The game session on "GeneralObj": everything multiplayer that reaches past
// the core into heroes, items, monsters and the HUD. It attaches itself to
// the game manager (whose multiplayer operations forward here) and is made
// of three parts with their own handlers: Replication, GameplayEvents and
// Lobby. Received messages go through the message table (MessageDispatch.h),
// which hands each part's Handle overload a decoded, checked payload.
#include <string_view>

#include "core/SessionPort.h"
#include "engine/core/Component.h"
#include "protocol/session/GameplayEvents.h"
#include "protocol/session/Lobby.h"
#include "protocol/session/Replication.h"
#include "protocol/session/SessionLink.h"
#include "protocol/session/VoiceEvents.h"

namespace karvoth {

// The handlers of every row of the table, one overload set.
struct SessionHandlers : Replication, GameplayEvents, Lobby, VoiceEvents {
    explicit SessionHandlers(SessionLink& link)
        : Replication(link), GameplayEvents(link), Lobby(link), VoiceEvents(link) {}
    using Replication::Handle;
    using GameplayEvents::Handle;
    using Lobby::Handle;
    using VoiceEvents::Handle;
};

class GameSession : public Component, public SessionPort, public SessionLink {
public:
    std::string_view SnapshotName() const override { return "GameSession"; }

    void Awake() override;
    void OnDestroy() override;

    void OnMessage(int32_t CaseNum, const Bytes& Data, int32_t UserID) override;
    void Receive(protocol::Case c, const Bytes& Data, int32_t UserID) override;

    void Sending() override;
    void SendHero() override { parts_.SendHero(); }
    void SendItems() override { parts_.SendItems(); }
    void SendMonsters() override { parts_.SendMonsters(); }
    void SendInventory() override { parts_.SendInventory(); }
    void SendServerParams() override { parts_.SendServerParams(); }

    void SendUseItem(GameObject* o) override { parts_.SendUseItem(o); }
    void SendAskShkaf(GameObject* o) override { parts_.SendAskShkaf(o); }
    void SendExitShkaf(GameObject* o) override { parts_.SendExitShkaf(o); }
    void SendFlyKey(GameObject* o, int32_t id) override { parts_.SendFlyKey(o, id); }
    void SendKillHero(int32_t id, int32_t type) override { parts_.SendKillHero(id, type); }
    void SendAskNextLevel(int32_t idx) override { parts_.SendAskNextLevel(idx); }
    void SendMeDie() override { parts_.SendMeDie(); }
    void SendLiveUse() override { parts_.SendLiveUse(); }
    void SendChatText(const std::string& t) override { parts_.SendChatText(t); }
    void SendSign(Vector3 p) override { parts_.SendSign(p); }
    void SendMyName() override { parts_.SendMyName(); }

    void ConnectPrivateRoom() override { parts_.ConnectPrivateRoom(); }
    void HostOnThisComputer() override { parts_.HostOnThisComputer(); }
    void OnMasterConnected() override { parts_.OnMasterConnected(); }
    void OnJoinedRoom() override { parts_.OnJoinedRoom(); }
    void OnGetRooms(std::vector<Room>& rooms) override { parts_.OnGetRooms(rooms); }
    void OnUserJoin(int32_t id) override { parts_.OnUserJoin(id); }
    void OnUserLeft(int32_t id) override { parts_.OnUserLeft(id); }
    void OnChangeServerToMe() override { parts_.OnChangeServerToMe(); }
    void OnRelayUnreachable() override { parts_.OnRelayUnreachable(); }
    void ServerSaving() override { parts_.ServerSaving(); }

private:
    SessionHandlers parts_{*this};
};

}  // namespace karvoth
