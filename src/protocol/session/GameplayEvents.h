#pragma once
// Gameplay events between players: item use, wardrobes, flying keys and
// kills, deaths, lives, chat, signs, sounds and the next level. The host
// arbitrates what clients ask for; every request names items by identity.
#include <cstdint>
#include <string>

#include "engine/math/Vector3.h"
#include "protocol/GameMessages.h"

namespace karvoth {

class GameObject;
class SessionLink;

class GameplayEvents {
public:
    explicit GameplayEvents(SessionLink& link) : s_(link) {}

    void SendUseItem(GameObject* ItemObj);
    void SendAskShkaf(GameObject* ShkafObj);
    void SendExitShkaf(GameObject* ShkafObj);
    void SendFlyKey(GameObject* KeyObj, int32_t PlayerID);
    void SendKillHero(int32_t HeroId, int32_t TypeOfMonster);
    void SendAskNextLevel(int32_t LevelIdx);
    void SendMeDie();
    void SendLiveUse();
    void SendChatText(const std::string& Text);
    void SendSign(Vector3 Pos);

    void Handle(const protocol::UseItem& m, int32_t sender);
    void Handle(const protocol::FlyKey& m, int32_t sender);
    void Handle(const protocol::KillHero& m, int32_t sender);
    void Handle(const protocol::AskShkaf& m, int32_t sender);
    void Handle(const protocol::OkShkaf& m, int32_t sender);
    void Handle(const protocol::ExitShkaf& m, int32_t sender);
    void Handle(const protocol::MeDie& m, int32_t sender);
    void Handle(const protocol::LiveUse& m, int32_t sender);
    void Handle(const protocol::AskNextLevel& m, int32_t sender);
    void Handle(const protocol::ChatText& m, int32_t sender);
    void Handle(const protocol::Sign& m, int32_t sender);
    void Handle(const protocol::SoundAtPos& m, int32_t sender);

private:
    SessionLink& s_;
};

}  // namespace karvoth
