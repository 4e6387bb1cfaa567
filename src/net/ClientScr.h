#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "net/Room.h"

namespace karvoth {

class DarkRiftClient;
class Message;
class NakamaNetwork;

// The relay client: identifies the game, lists, creates and joins rooms,
// carries numbered game messages and answers pings. Parsing happens as
// messages arrive; notifications to the match layer are queued and run in
// this component's Update, the most recent first.
class ClientScr : public Component {
public:
    bool IsLocalTest = false;
    std::string ServerIP = "127.0.0.1";
    int32_t ServerPort = 2021;
    DarkRiftClient* _DarkRiftClient = nullptr;
    // Sent when the relay asks for it; must match the relay's --game-id.
    // A stored setting "GameId" overrides the default at start.
    std::string GameId;
    std::optional<Room> CurrentRoom;
    std::string AppVersion;
    bool InRoom = false;
    int32_t LocalPlayer = 0;
    std::vector<int32_t> PlayerList;
    // The room's host by the game's rule (the relay lists it first in 10003;
    // after it leaves, the smallest id left). Only its case 9999 is honoured.
    int32_t HostPlayer = 0;
    std::vector<std::function<void()>> GotMessActionsList;
    NakamaNetwork* _NakamaNetwork = nullptr;
    bool IsConnected = false;
    bool IsPaused = false;
    int32_t PingCounter = 0;
    std::vector<Room> RoomsGotList;
    int32_t RoomsCount = 0;

    bool RefrIsVisible = false;
    bool RefrIsOpen = false;
    std::string RefrAppVer;
    std::string RefrGameMode;
    std::string RefrName;
    int32_t RefrMaxPlayers = 0;
    int32_t RefrPlayersCount = 0;
    int32_t NumberPlayers = 0;

    // A relay of a fleet may send a create or join to another node (tag
    // 10012): the client moves there and asks again, at most this many
    // times for one request. The match layer sees one answer, as with a
    // single relay.
    static constexpr int32_t MaxRedirects = 3;
    // The create or join waiting for its answer, kept to ask again elsewhere.
    struct RoomRequest {
        bool IsCreate = false;
        std::string RoomName, AppVer, GameMode;
        int32_t MaxPlayers = 0;
        bool IsVisible = true;
    };
    std::optional<RoomRequest> PendingRoomRequest;
    int32_t RedirectCount = 0;
    // Moving to another node: its connection and acceptance are the hop's
    // own and reach the match layer as nothing but the room's answer.
    bool IsRedirecting = false;
    // A relay follows its redirect with 10002 for clients that do not know
    // the tag; this client, which does, lets that one refusal pass.
    bool IsRefusalAfterRedirect = false;

    // Seconds between keep-alive checks; four silent checks in a room disconnect.
    static constexpr float PingCheckInterval = 10.0f;
    static constexpr int32_t AllPlayers = 65000;

    ClientScr();

    // --- Requests (called by the match layer).
    void ConnectToServer();
    void DisconnectFromServer(bool NoEvent);
    void CreateRoom(const std::string& RoomName, const std::string& AppVer,
                    const std::string& GameMode, int MaxPlayers, bool IsVisible);
    void ConnectRoom(const std::string& RoomName);
    void LeaveRoom();
    void ChangeRoomVisible(bool IsVisible);
    void ChangeRoomOpen(bool IsOpen);
    void ChangeGameMode(const std::string& Mode);
    void AskRooms();
    void SendMess(int CaseNumber, const std::vector<uint8_t>& bytes, int PlayerID);

    // --- Notifications to the match layer (run from the queue).
    void OnConnectedToMaster();
    void OnRoomConnected();
    void OnJoinPlayer(int PlayerId);
    void OnLeftPlayer(int PlayerId);
    void OnMessReceived(int CaseNumb, const std::vector<uint8_t>& Mess, int PlayerID);
    void OnRoomsGot(std::vector<Room>& _Rooms);
    void OnError();
    void OnDisconnected();
    // Listener of the transport's Disconnected.
    void OnThreadDisconnected();
    // Listener of the transport's MessageReceived.
    void OnMessageRecieved(Message& message);

    void CheckPing();
    // The application went to the background (true) or came back (false):
    // while paused, pings are neither answered nor counted.
    void OnApplicationPause(bool paused) override;

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bool TransportConnected() const;
    void SendRoomRequest(const RoomRequest& request);
    void OnRedirect(const std::string& room, const std::string& host, int port);
    void FollowRedirect(const std::string& host, int port);
    void SendTagOnly(uint16_t tag);
};

}  // namespace karvoth
