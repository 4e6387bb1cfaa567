// The game manager's message dispatch and its periodic broadcast.
//
// Every received game message goes through OnMessage: its case must be in
// the table, its sender must be a player of the room, and the cases only the
// host sends are taken only from the current host. A payload that does not
// parse is logged and dropped; handlers parse the whole payload before they
// change anything, so a bad message changes nothing.
#include <exception>

#include "core/GeneralScrProtocol.h"
#include "net/ClientScr.h"
#include "net/NakamaNetwork.h"
#include "voice/VoiceChatScr.h"

namespace karvoth {

using protocol::Case;

bool GeneralScr::AcceptMessage(int32_t CaseNum, int32_t sender) const {
    const protocol::CaseInfo* info = protocol::FindCase(CaseNum);
    if (!info || !_NakamaNetwork) return false;
    const NakamaNetwork& n = *_NakamaNetwork;
    if (!n.HasPlayer(sender) || sender == n.UserIdNow()) return false;
    if (info->sender == protocol::From::Host) {
        // The host never takes host messages from anyone; a client takes
        // them from the player who announced itself host.
        if (IsServer || sender != n.ServerUserID) return false;
    }
    return true;
}

void GeneralScr::OnMessage(int32_t CaseNum, const std::vector<uint8_t>& Data, int32_t UserID) {
    const protocol::CaseInfo* info = protocol::FindCase(CaseNum);
    if (!info) return;  // not a game message of this version
    if (!info->anyScene && !mp::Contains(engine().scenes().activeSceneName(), "Level")) return;
    if (!AcceptMessage(CaseNum, UserID)) {
        ++RefusedMessages;
        // Before the host has announced itself (the half second after
        // joining) its state is expected and harmless to drop.
        const bool beforeAnnouncement = _NakamaNetwork && _NakamaNetwork->ServerUserID == 0 &&
                                        !IsServer;
        engine().log().Write(beforeAnnouncement ? LogLevel::Debug : LogLevel::Warning,
                             "message " + std::to_string(CaseNum) + " (" + info->name +
                                 ") from player " + std::to_string(UserID) + " refused");
        return;
    }
    try {
        RouteMessage(CaseNum, Data, UserID);
    } catch (const std::exception& e) {
        ++RefusedMessages;
        engine().log().Error("message " + std::to_string(CaseNum) + " (" + info->name +
                             ") from player " + std::to_string(UserID) + " dropped: " + e.what());
    }
}

void GeneralScr::RouteMessage(int32_t CaseNum, const Bytes& Data, int32_t UserID) {
    switch (static_cast<Case>(CaseNum)) {
        case Case::Scene: GetScene(Data); break;
        case Case::Hero: GetHero(Data, UserID); break;
        case Case::ItemState: GetItems(Data); break;
        case Case::UseItem: GetUseItem(Data, UserID); break;
        case Case::FlyKey: GetFlyKey(Data); break;
        case Case::MonsterState: GetMonsters(Data); break;
        case Case::KillHero: GetKillHero(Data); break;
        case Case::Inventory: GetInventory(Data); break;
        case Case::AskShkaf: GetAskShkaf(Data, UserID); break;
        case Case::OkShkaf: GetOkShkaf(Data); break;
        case Case::ExitShkaf: GetExitShkaf(Data); break;
        case Case::MeDie: GetMeDie(Data, UserID); break;
        case Case::ServerParams: GetServerParams(Data); break;
        case Case::LiveUse: GetLiveUse(); break;
        case Case::AskNextLevel: GetAskNextLevel(Data); break;
        case Case::ChatText: GetChatText(Data); break;
        case Case::Sign: GetSign(Data); break;
        case Case::SoundAtPos: GetSoundAtPos(Data); break;
        case Case::MyName: GetMyName(Data); break;
        case Case::Voice: GetVoice(Data, UserID); break;
    }
}

// Voice frames belong to the voice chat next to the manager.
void GeneralScr::GetVoice(const Bytes& Data, int32_t UserID) {
    if (auto* voice = GetComponent<VoiceChatScr>()) voice->OnVoiceFrame(Data, UserID);
}

// Runs for the whole life of the manager, repeated by the engine (a run
// that fails does not stop the next); being host is read at each run, so a
// player who becomes host by hand-over broadcasts from its next run.
void GeneralScr::Sending() {
    if (!IsMultiplayer || !mp::Contains(engine().scenes().activeSceneName(), "Level")) return;
    SendHero();
    if (!IsServer) return;
    SendItems();
    SendMonsters();
    SendInventory();
    SendServerParams();
}

}  // namespace karvoth
