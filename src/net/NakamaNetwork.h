#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Event.h"
#include "net/Room.h"
#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"

namespace karvoth {

class ClientScr;

// The match layer: the one networking interface the game uses. Turns the
// relay client's notifications into events, keeps the connected / in-match /
// host flags, consumes its own control cases (9999 host announcement, 99999
// game-mode change) and hands the host role over when the host leaves.
class NakamaNetwork : public Component {
public:
    static constexpr int32_t AllPlayers = 65000;
    static constexpr int HostAnnouncementCase = 9999;
    static constexpr int GameModeChangeCase = 99999;

    bool IsServerCanMigrate = true;
    bool IsServer = false;
    bool IsAuthenticated = false;
    bool IsSocketConnected = false;

    Event<> OnConnected;
    Event<> OnPhoDisconnected;
    Event<> OnMatchConnected;
    Event<Room&> OnMatchGamemodeRefresh;
    Event<std::vector<Room>&> OnMatchFound;
    Event<> OnLogout;
    Event<> OnLogged;
    Event<const std::string&> OnError;
    // (case number, payload, sender id); the payload is valid during the call.
    Event<int, const std::vector<uint8_t>&, int> OnMessage;
    Event<int> OnUserJoin;
    Event<int> OnUserLeft;
    Event<> OnChangeServerToMe;
    Event<const std::string&> OnConnectRoomFailed;
    Event<> OnConnectFailed;
    // A connection attempt ended before the relay accepted the game (no
    // relay at that address, or it went away during the handshake).
    Event<> OnRelayUnreachable;

    std::string RoomName;
    int32_t PlayersNumber = 1;
    int32_t UserID = 0;
    int32_t ServerUserID = 0;
    std::string AppVer;
    ClientScr* _ClientScr = nullptr;
    NetReadPackage BufferRead;
    NetWritePackage BufferWrite;
    std::string NewGameMode;
    std::string GetNewRoomGameMode;
    std::vector<int32_t> PlayersID;
    // The relay client's PlayerList itself, refreshed once per frame.
    std::vector<int32_t>* PlayersList = nullptr;
    // Room capacity for CreateMatch; the game manager sets it from its own MaxPlayers.
    int32_t MaxPlayers = 4;

    // --- Called by the game manager.
    void Authenticate();
    void CreateMatch();
    void CreatePrivateMatch();
    // A match of a given name (a script or a tool that agreed on it), public
    // or hidden; the same as CreateMatch otherwise.
    void CreateNamedMatch(const std::string& Name, bool IsVisible);
    void ConnectToMatch(const std::string& MatchID);
    void FindMatch();
    void SendMess(int CaseNumber, const std::vector<uint8_t>& bytes);
    void SendMess(int CaseNumber, const std::vector<uint8_t>& bytes, int ToUser);
    void ChangeRoomSettings(const std::string& GameMode);
    void ChangeOpen(bool IsOpen);
    void ChangeVisible(bool IsVisible);
    void FullDisconnect(bool NoEvent);
    // This player's id as the relay client knows it now (UserID is the copy
    // refreshed once per frame).
    int32_t UserIdNow() const;
    // Whether `id` is a player of the current room.
    bool HasPlayer(int32_t id) const;

    // --- Called by the relay client.
    void OnConnectedToMaster();
    void OnJoinedRoom();
    void OnRoomListUpdate(std::vector<Room>& roomList);
    void OnConnectionFailed();
    void OnRealTimeMessageReceived(int CaseNumber, const std::vector<uint8_t>& data, int UserID);
    void OnPlayerEnteredRoom(int newPlayer);
    void OnPlayerLeftRoom(int otherPlayer);
    void OnDisconnected();

    void Awake() override;
    void Start() override;
    void Update() override;
    std::string_view SnapshotName() const override { return "NakamaNetwork"; }
    void DescribeState(nlohmann::json& out) const override;

    // The stored setting with a typed relay address ("HOST:PORT" or "HOST").
    static constexpr const char* kRelayAddressKey = "RelayAddress";

private:
    bool connecting_ = false;  // Authenticate asked, the relay not yet accepted
    void CreateRoomNamed(const std::string& gameMode, bool visible);
    void SendHostAnnouncement(int target);
    Task GreetNewPlayer(int newPlayer);
};

}  // namespace karvoth
