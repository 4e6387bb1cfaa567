#pragma once
// The lobby side of the match layer: private codes, hosting on this computer,
// room lists, names (case 19), bringing a new player into the host's scene,
// players leaving, taking over as host, and saving progress per room.
#include <cstdint>
#include <vector>

#include "engine/core/Coroutine.h"
#include "net/Room.h"
#include "protocol/GameMessages.h"

namespace karvoth {

class SessionLink;

class Lobby {
public:
    explicit Lobby(SessionLink& link) : s_(link) {}

    void ConnectPrivateRoom();
    void HostOnThisComputer();
    void OnMasterConnected();
    void OnJoinedRoom();
    void OnGetRooms(std::vector<Room>& rooms);
    void OnUserJoin(int32_t PlayerID);
    void OnUserLeft(int32_t PlayerID);
    void OnChangeServerToMe();
    void OnRelayUnreachable();
    void SendMyName();
    void ServerSaving();

    void Handle(const protocol::MyName& m, int32_t sender);

private:
    // Replaces the room-list buttons of the main menu with ListedRooms.
    void ShowRoomList();
    // A player who entered loads the scene the host is in.
    Task SendRoomCor(int32_t PlayerID);

    SessionLink& s_;
    bool createOnConnect_ = false;  // HostOnThisComputer: create the room once accepted
};

}  // namespace karvoth
