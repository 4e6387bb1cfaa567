#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ads/Ads.h"
#include "core/Level.h"
#include "core/Progression.h"
#include "core/SoundBoard.h"
#include "core/Survival.h"
#include "engine/core/Component.h"
#include "engine/core/Coroutine.h"
#include "engine/core/Object.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/math/Vector3.h"
#include "engine/physics/RaycastHit.h"
#include "net/Room.h"
#include "net/wire/NetReadPackage.h"
#include "net/wire/NetWritePackage.h"
#include "protocol/GameMessages.h"
#include "protocol/GameTypes.h"

namespace karvoth {

class AdmediaScr;
class Animator;
class AudioClip;
class AudioSource;
class InvItemScr;
class HeroScr;
class NakamaNetwork;
class PostProcessVolume;
class ServerSaveList;
class SessionPort;
class ItemRulesPort;

// Progress saved for a room, handed back when the player rejoins it.
struct RejoinValues {
    int32_t Lives = 0;
    bool IsDie = false;
    int32_t EnergyBatteries = 0;
    int32_t OxygenBalloons = 0;
    float Energy = 0.0f;
    float Oxygen = 0.0f;
};

// The game manager on "GeneralObj": lives for the whole run, holds the
// player's settings and progression, the local survival counters, the
// shared inventory, the sound table and the one payload reader and writer.
// Every other component finds it on "GeneralObj" and keeps it as _GeneralScr.
class GeneralScr : public Component {
    // The owned parts; the long-standing public fields below are views of their state.
    Progression progression_;
    Survival survival_;
    SoundBoard sounds_{*this};

public:
    // Headless snapshot: what a test or bot reads back (GeneralScrState.cpp).
    std::string_view SnapshotName() const override { return "GeneralScr"; }
    void DescribeState(nlohmann::json& out) const override;

    // Stored settings keys.
    static constexpr const char* kNicknameKey = Progression::kNicknameKey;
    static constexpr const char* kSelectedLevelKey = Progression::kSelectedLevelKey;
    static constexpr const char* kOpenedLevelKey = Progression::kOpenedLevelKey;
    static constexpr const char* kIsAdsOnKey = Progression::kIsAdsOnKey;
    static constexpr const char* kServerListStrKey = "ServerListStr";
    // Where a stored server list that could not be read is kept aside.
    static constexpr const char* kServerListAsideKey = "ServerListStr.unreadable";
    static constexpr const char* kFirstRunNickname = Progression::kFirstRunNickname;

    GeneralScr();
    ~GeneralScr() override;

    // --- State, in declared order (the scene may override public values).
    Ads TestAds;
    bool IsMobile = false;
    int32_t MaxPlayers = 4;
    bool IsMultiplayer = false;
    bool IsServer = false;
    int32_t IDCounter = 0;
    std::vector<PostProcessVolume*> Volumes;
    int32_t& Lives = survival_.Lives;
    float& EnergyMax = survival_.EnergyMax;
    float& Energy = survival_.Energy;
    int32_t& EnergyBatteries = survival_.EnergyBatteries;
    float& OxygenMax = survival_.OxygenMax;
    float& Oxygen = survival_.Oxygen;
    int32_t& OxygenBalloons = survival_.OxygenBalloons;
    Template HeroToCreate;
    Handle<GameObject> CurrentHero;
    std::vector<Template> GuiItemsToCreate;
    std::vector<Item> Items;
    std::vector<std::shared_ptr<const AudioClip>>& Sounds = sounds_.Sounds;
    std::vector<std::shared_ptr<const AudioClip>>& ScreamSounds = sounds_.ScreamSounds;
    std::vector<Level>& Levels = progression_.Levels;
    bool first = false;
    NetReadPackage BufferRead;
    NetWritePackage BufferWrite;
    NakamaNetwork* _NakamaNetwork = nullptr;
    int32_t& SelectedLevel = progression_.SelectedLevel;
    int32_t& OpenedLevel = progression_.OpenedLevel;
    bool& IsAvailableAllLevels = progression_.IsAvailableAllLevels;
    int32_t& NumAvailableLevels = progression_.NumAvailableLevels;
    std::string& Nickname = progression_.Nickname;
    bool& IsAdsOn = progression_.IsAdsOn;
    std::shared_ptr<ServerSaveList> _ServerSaveList;
    bool IsRestart = false;
    Handle<GameObject> HeroPlace;
    std::string ServerListStr;
    int32_t& GetCurLevelIdx = progression_.GetCurLevelIdx;
    Handle<GameObject> CanvasMenu;
    int32_t MenuIdx = 0;
    std::string& SceneToLoad = progression_.SceneToLoad;
    int32_t GotSelectedLevel = 0;
    int32_t GotLives = 0;

    // Scene flow and identities.
    bool IsIdsReady = false;
    std::vector<int32_t> CollectedItemsIdxs;
    std::vector<int64_t> CollectedItemsLongIdxs;
    int32_t VarInt = 0;
    int32_t XXId = 0;
    int32_t YYId = 0;
    int32_t ZZId = 0;
    int64_t LongID = 0;
    int32_t IDMonstersCounter = 0;
    std::vector<GameObject*> CollectMonsters;
    std::vector<int32_t> CollectedMonstersIdxs;
    std::vector<int64_t> CollectedMonstersLongIdxs;
    std::vector<GameObject*> CollectedItems;
    std::vector<GameObject*> ItemsFinded;

    // Survival loop (filled by the survival code).
    bool& IsMonsterSee = survival_.IsMonsterSee;
    Animator* OxygenAnimator = nullptr;
    bool CheckIfMonstersSee = false;
    std::vector<GameObject*> Monsters;
    Handle<GameObject> MonsterWhichSee;
    std::vector<GameObject*> CollectedHeroes;
    Handle<GameObject> CanvasObj;

    // Inventory row and wardrobe bookkeeping.
    bool IsShkafBusy = false;
    bool IsHeroesInShkaf = false;
    float TimeFreeSkaf = 0.0f;
    bool IsExists = false;
    InvItemScr* _InvItemScr = nullptr;  // the slot being compared
    Handle<GameObject> CreatedInvItem;
    int32_t KeyObjIdx = 0;

    // Wall test of muffled sounds.
    float& GetVolume = sounds_.GetVolume;
    Vector3& DirToHeroV3 = sounds_.DirToHeroV3;
    float& DistanceToHero = sounds_.DistanceToHero;
    std::vector<RaycastHit>& RaycastHitToHero = sounds_.RaycastHitToHero;
    int32_t& WallsCount = sounds_.WallsCount;

    // --- Lifecycle.
    void Awake() override;
    void Start() override;
    void OnDestroy() override;

    // --- Scenes and progression.
    void GoToScene(const std::string& SceneName, int32_t IsRestartInt);
    // The level whose exit was just used (empty otherwise): the level-complete
    // card of the next scene names it. Set here for the host or a single player
    // and by the scene change a client follows.
    std::string FinishedLevel;
    void LoadNextLevel();
    void LoadMenu(const std::string& MenuIdxStr);
    void StartGame();
    void SelectLevel(int32_t LevelNum);
    void Exit();
    void ShowAd();
    void SetStartParameters();
    int32_t GetID();
    static std::string NumToLet(int32_t num);
    void Disconnect();
    void FullDisconnect();

    void OnSceneLoad(const Scene& scene);
    void OnSceneUnload(const Scene& scene);
    void GiveIdToItems();
    void GiveIdToMonsters();
    void CheckBugKeys();

    // --- Sound.
    void PlaySound(int32_t SoundIdx, float volume);
    void PlaySound(const std::string& SoundIdx);
    void PlaySoundAtPoint(int32_t SoundIdx, Vector3 Pos, float volume);
    void PlaySoundAtPoint(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos, float volume);
    void PlaySoundAtPointWalls(int32_t SoundIdx, Vector3 Pos, float volume);
    void PlaySoundAtPointWalls(const std::shared_ptr<const AudioClip>& Sound, Vector3 Pos,
                               float volume);
    float CalculateVolume(Vector3 PosV3);
    void SendSoundAtPos(int32_t SoundIdx, Vector3 Pos);

    // --- Items (world items and interactions; GeneralScrItems.cpp).
    void PickUpItem(GameObject* ItemPicked);
    void TakeKey(GameObject* TakeObj, Vector3 FlyPos);
    void OpenDoor(GameObject* DoorObj, bool IsClient);
    void OpenTumba(GameObject* tumbaObj);
    void OpenSeif(GameObject* SeifObj);
    void OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy);
    bool IsHasKey(int32_t ItemIdx, int32_t ItemKey) const;
    // Removes every inventory entry with both values (a used key card or safe key).
    void DropItem(int32_t ItemIdx, int32_t ItemKey);
    // A multiplayer player who is not the host: asks the host instead of deciding.
    bool IsClientPlayer() const { return IsMultiplayer && !IsServer; }
    // Inventory row and wardrobe bookkeeping, run from the per-frame step.
    void CheckInventory();
    void CheckShkafs();

    // --- Survival loop (GeneralScrSurvival.cpp, rules in core/Survival): oxygen, energy, lives.
    void Update() override;
    void HeroDie();
    void HeroRevive();
    void FlashlightMig();
    void HeroDieCor();

    // --- This run's record (core/Progression), shown on the end screen.
    // One entry per level played, in order; a restarted level keeps adding
    // to its entry. Cleared when a run starts from the menu.
    std::vector<RunLevelRecord>& RunRecord = progression_.RunRecord;
    // The scene seen by the last TrackRunRecord: a level entered from
    // anything but another level (menu, lobby, end screen) starts a new run.
    std::string& RunLastScene = progression_.RunLastScene;
    void ResetRunRecord();
    // Per frame: the active level's entry gains the frame's game time.
    void TrackRunRecord();
    // The entry of the active level, or null outside a level of the run.
    RunLevelRecord* CurrentRunLevel();
    // Minutes and seconds, "m:ss" (whole seconds, rounded down).
    static std::string FormatRunTime(float seconds);

    // --- Gameplay events sent to the other players (the game session,
    // src/protocol/session/GameplayEvents.cpp).
    void SendUseItem(GameObject* ItemObj);
    void SendAskShkaf(GameObject* ShkafObj);
    void SendExitShkaf(GameObject* ShkafObj);
    void SendFlyKey(GameObject* KeyObj, int32_t PlayerID);
    void SendKillHero(int32_t HeroId, int32_t TypeOfMonster);
    // A client's exit door: asks the host for the level at LevelIdx in Levels (case 15).
    void SendAskNextLevel(int32_t LevelIdx);

    // --- Match layer handlers (subscribed at start; the lobby, dispatch and
    // host-change code fill them in).
    void OnMasterConnected();
    void OnJoinedRoom();
    void OnGetRooms(std::vector<Room>& _RoomsList);
    void OnDisconnected();
    void OnMessage(int32_t CaseNum, const std::vector<uint8_t>& Data, int32_t UserID);
    void OnUserJoin(int32_t PlayerID);
    void OnUserLeft(int32_t PlayerID);
    void OnConnectionFailed();
    void OnChangeServerToMe();

    // Forwarding sends of the match layer.
    void SendMessageToAll(int32_t CaseNum, const std::vector<uint8_t>& Bytes);
    void SendMessageToUser(int32_t CaseNum, const std::vector<uint8_t>& Bytes, int32_t UserID);

    // Periodic work scheduled by name; each run schedules the next first.
    void Sending();
    void ServerSaving();

    // --- Multiplayer: GeneralScrSession.cpp keeps the match layer's own
    // operations and forwards the rest to the game session
    // (src/protocol/session: dispatch, replication, events, the lobby).
    using Bytes = std::vector<uint8_t>;
    // Lobby operations bound to the main menu.
    void ConnectToMaster();
    void CreateRoom();
    void CreatePrivateRoom();
    void ConnectPrivateRoom();
    void JoinRoom(const std::string& Name);
    void FindRooms();
    // No relay reachable: run one inside this game (on ClientScr.ServerPort,
    // every network of the machine), connect to it and create a public
    // room. LocalHostAddress then says what friends type in.
    void HostOnThisComputer();
    void SendMyName();
    void GetMyName(const Bytes& _data);
    // Hero and world replication (periodic).
    void SendHero();
    void SendItems();
    void SendMonsters();
    void SendInventory();
    void SendServerParams();
    void GetHero(const Bytes& _data, int32_t PlayerID);
    void GetItems(const Bytes& _data);
    void GetMonsters(const Bytes& _data);
    void GetInventory(const Bytes& _data);
    void GetServerParams(const Bytes& _data);
    void GetScene(const Bytes& _data);
    // Gameplay events.
    // (SendUseItem, SendFlyKey, SendKillHero, SendAskShkaf, SendExitShkaf above.)
    void SendMeDie();
    void SendLiveUse();
    void SendChatText(const std::string& Text);
    void SendSign(Vector3 Pos);
    void GetUseItem(const Bytes& _data, int32_t PlayerID);
    void GetFlyKey(const Bytes& _data);
    void GetKillHero(const Bytes& _data);
    void GetAskShkaf(const Bytes& _data, int32_t PlayerID);
    void GetOkShkaf(const Bytes& _data);
    void GetExitShkaf(const Bytes& _data);
    void GetMeDie(const Bytes& _data, int32_t PlayerID);
    void GetLiveUse();
    void GetAskNextLevel(const Bytes& _data);
    void GetChatText(const Bytes& _data);
    void GetSign(const Bytes& _data);
    void GetSoundAtPos(const Bytes& _data);

    // Decoding results kept for the HUD, the snapshot and tests.
    std::string GetNickname;  // last name received (case 19)
    std::string GetText;      // last chat line received, as shown
    int32_t GetSceneID = 0;
    int32_t GetIsRestartInt = 0;
    std::vector<int32_t> SmallItemIdsList;
    // The last connection attempt found no relay (the menu then offers
    // "Host on this computer").
    bool RelayUnreachable = false;
    // Where "Host on this computer" listens: every network of the machine.
    std::string LocalRelayBindHost = "0.0.0.0";
    // While hosting on this computer: "ADDRESS:PORT, room CODE".
    std::string LocalHostAddress;
    // The last room list the relay sent (the main menu shows it as buttons).
    std::vector<Room> ListedRooms;
    Handle<GameObject> ServerBtObj;  // the room-list button made last
    // Messages the dispatch refused (wrong sender, not in the room, bad payload).
    int32_t RefusedMessages = 0;

    // Saving progress per room (ServerSaving) and the stored list it lives in.
    void RestoreServerList(const std::string& stored);

    // The game session (protocol side) that the multiplayer operations
    // forward to; it attaches itself from the same object.
    void AttachSession(SessionPort* session);
    void DetachSession(SessionPort* session);
    SessionPort* session() const { return session_; }
    // The item rules of the world that the item operations forward to.
    void AttachItemRules(ItemRulesPort* rules);
    void DetachItemRules(ItemRulesPort* rules);
    // One case straight to its handler, as the Get* operations do: decoded
    // and checked by the message table, without the scene and room rules.
    void Receive(protocol::Case c, const Bytes& Data, int32_t UserID);

    // What the rejoin restore found on the last level load (tests, tools).
    bool restoredOnLastLoad() const { return restoredOnLastLoad_; }

private:
    void CollectVolumes();
    void SetVolumeWeight(size_t index, float weight);
    void SubscribeMatchLayer();
    void PlaceHero();
    // Whether a hero placed at `spot` stands on floor, in the clear, with no
    // wall between it and the level's spawn.
    bool SpawnSpotIsFree(Vector3 spawn, Vector3 spot);
    // Gives the objects tagged `tag` that can be numbered (items, monsters)
    // the identities 1, 2, ... in position-key order, so every player
    // numbers them alike.
    void NumberByPosition(const char* tag, std::vector<GameObject*>& objects,
                          std::vector<int32_t>& idxs, std::vector<int64_t>& keys, int32_t& counter);
    // The match layer as the manager uses it (one place, so its API can move).
    int32_t MatchUserId() const;
    // The ids of the room's players (this one included), as the relay lists them.
    std::vector<int32_t> MatchRoomIds() const;
    std::string MatchRoomName() const;
    void MatchChangeRoomSettings(const std::string& label);
    // The rejoin death: a member, since clang 14 with UBSan cannot emit a
    // free coroutine of this file ('difference across sections').
    Task DieAfterRejoin();

    SessionPort* session_ = nullptr;
    ItemRulesPort* itemRules_ = nullptr;
    int sceneLoadedSub_ = 0;
    int sceneUnloadedSub_ = 0;
    bool subscribed_ = false;
    bool restoredOnLastLoad_ = false;
};

// The object that carries the game manager for the whole run.
inline constexpr const char* kGeneralObjName = "GeneralObj";
// The game manager of this engine: GeneralScr on the first active
// "GeneralObj", or null (before the hub is made, or in a bare test scene).
// Components call it once (Awake or Start) and keep it as _GeneralScr.
GeneralScr* FindGeneralScr(const Engine& engine);

}  // namespace karvoth
