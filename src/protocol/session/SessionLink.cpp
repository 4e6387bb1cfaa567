// The lookups the parts of the game session share.
#include "protocol/session/SessionLink.h"

#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

// A plain substring test: "Level" also matches "LobbyLevel", so callers that mean a real level
// must rule out "Lobby" too.
bool SessionLink::SceneHas(const char* part) const {
    return world().scenes().activeSceneName().find(part) != std::string::npos;
}

HeroScr* SessionLink::LocalHero() const {
    GameObject* h = gm_->CurrentHero.get();
    return h ? h->GetComponent<HeroScr>() : nullptr;
}

// With remoteOnly set, heroes not marked IsClient are passed over, which excludes the local one.
HeroScr* SessionLink::HeroOfPlayer(int32_t PlayerID, bool remoteOnly) const {
    for (GameObject* o : world().FindGameObjectsWithTag("Heroes"))
        if (auto* h = o->GetComponent<HeroScr>())
            if (h->PlayerID == PlayerID && (!remoteOnly || h->IsClient)) return h;
    return nullptr;
}

// A negative type accepts an item of whatever type has the id.
ItemsScr* SessionLink::FindItem(int32_t id, int32_t type) const {
    for (GameObject* o : world().FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>())
            if (it->ID == id && (type < 0 || it->ItemIdx == type)) return it;
    return nullptr;
}

// A "Canvas" without a CanvasScr also gives nullptr, so callers test the result.
CanvasScr* SessionLink::Hud() const {
    GameObject* c = world().Find("Canvas");
    return c ? c->GetComponent<CanvasScr>() : nullptr;
}

// Gives 0 while there is no network object; MatchRoomName gives an empty string then.
int32_t SessionLink::MatchUserId() const {
    return gm_->_NakamaNetwork ? gm_->_NakamaNetwork->UserIdNow() : 0;
}

std::string SessionLink::MatchRoomName() const {
    return gm_->_NakamaNetwork ? gm_->_NakamaNetwork->RoomName : std::string();
}

}  // namespace karvoth
