#pragma once
// What the parts of the game session share: the game manager whose state
// they read and write, the one writer every message is built in, and the
// lookups of heroes, items and the HUD by the tags and names of the scene.
#include <cstdint>
#include <string>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "protocol/GameMessages.h"

namespace karvoth {

class CanvasScr;
class HeroScr;
class ItemsScr;

class SessionLink {
public:
    GeneralScr& gm() const { return *gm_; }
    // The component the session's timed sequences run on.
    Component& owner() const { return *owner_; }
    Engine& world() const { return gm_->engine(); }

    // Builds one payload in the manager's writer; false (logged) when it does
    // not fit its package, and then nothing is sent.
    template <class M>
    bool WritePayload(const M& m) const {
        try {
            protocol::Write(gm_->BufferWrite, m);
            return true;
        } catch (const WireError& e) {
            world().log().Error("Cant Send Message " + std::to_string(static_cast<int>(M::kCase)) +
                                ": " + e.what());
            return false;
        }
    }
    template <class M>
    void SendToAll(const M& m) const {
        if (WritePayload(m))
            gm_->SendMessageToAll(static_cast<int32_t>(M::kCase), gm_->BufferWrite.Array);
    }
    template <class M>
    void SendToUser(const M& m, int32_t UserID) const {
        if (WritePayload(m))
            gm_->SendMessageToUser(static_cast<int32_t>(M::kCase), gm_->BufferWrite.Array, UserID);
    }

    // The active scene's name contains `part` ("Level", "Lobby", "MainMenu").
    bool SceneHas(const char* part) const;
    // The local hero's component, or nullptr.
    HeroScr* LocalHero() const;
    // The hero (local or remote) of a player id, or nullptr.
    HeroScr* HeroOfPlayer(int32_t PlayerID, bool remoteOnly) const;
    // The first item (tag "Items") with that identity and, when type >= 0, type.
    ItemsScr* FindItem(int32_t id, int32_t type) const;
    // The HUD on "Canvas", or nullptr.
    CanvasScr* Hud() const;
    // This player's id in the match, and the room's name.
    int32_t MatchUserId() const;
    std::string MatchRoomName() const;

protected:
    GeneralScr* gm_ = nullptr;
    Component* owner_ = nullptr;
};

}  // namespace karvoth
