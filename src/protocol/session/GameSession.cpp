// The game session's message entry points and its periodic broadcast.
//
// Every received game message goes through the message table: its case must
// be in the table, its sender must be a player of the room, the cases only
// the host sends are taken only from the current host, and a payload that
// does not parse is logged and dropped. Handlers see only checked payloads
// and parse nothing themselves, so a bad message changes nothing.
#include "protocol/session/GameSession.h"

#include "net/NakamaNetwork.h"
#include "protocol/MessageDispatch.h"

namespace karvoth {

void GameSession::Awake() {
    owner_ = this;
    gm_ = GetComponent<GeneralScr>();
    if (gm_) gm_->AttachSession(this);
}

void GameSession::OnDestroy() {
    if (gm_) gm_->DetachSession(this);
}

void GameSession::OnMessage(int32_t CaseNum, const Bytes& Data, int32_t UserID) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    const NakamaNetwork* n = g._NakamaNetwork;
    protocol::Receiver me;
    me.inLevel = SceneHas("Level");
    me.isHost = g.IsServer;
    me.ownId = n ? n->UserIdNow() : 0;
    me.hostId = n ? n->ServerUserID : 0;
    me.senderInRoom = n && n->HasPlayer(UserID);
    const protocol::Verdict v = protocol::Dispatch(parts_, g.BufferRead, CaseNum, Data, UserID, me);
    const auto what = [&] {
        return "message " + std::to_string(CaseNum) + " (" + v.info->name + ") from player " +
               std::to_string(UserID);
    };
    if (v.outcome == protocol::Outcome::Refused) {
        ++g.RefusedMessages;
        // Before the host has announced itself (the half second after
        // joining) its state is expected and harmless to drop.
        const bool beforeAnnouncement = n && n->ServerUserID == 0 && !g.IsServer;
        world().log().Write(beforeAnnouncement ? LogLevel::Debug : LogLevel::Warning,
                            what() + " refused: " + v.why);
    } else if (v.outcome == protocol::Outcome::Dropped) {
        ++g.RefusedMessages;
        world().log().Error(what() + " dropped: " + v.why);
    }
}

void GameSession::Receive(protocol::Case c, const Bytes& Data, int32_t UserID) {
    if (gm_) protocol::Deliver(parts_, gm_->BufferRead, c, Data, UserID, gm_->IsServer);
}

// Runs for the whole life of the manager, repeated by the engine (a run
// that fails does not stop the next); being host is read at each run, so a
// player who becomes host by hand-over broadcasts from its next run.
void GameSession::Sending() {
    if (!gm_ || !gm_->IsMultiplayer || !SceneHas("Level")) return;
    parts_.SendHero();
    if (!gm_->IsServer) return;
    parts_.SendItems();
    parts_.SendMonsters();
    parts_.SendInventory();
    parts_.SendServerParams();
}

}  // namespace karvoth
