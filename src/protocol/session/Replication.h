#pragma once
// Hero state and host world replication: what the periodic broadcast sends
// (cases 2, 3, 6, 8, 13) and what a receiver does with it, plus the scene
// change (case 1).
#include <cstdint>

#include "protocol/GameMessages.h"

namespace karvoth {

class SessionLink;

class Replication {
public:
    explicit Replication(SessionLink& link) : s_(link) {}

    void SendHero();
    void SendItems();
    void SendMonsters();
    void SendInventory();
    void SendServerParams();

    void Handle(const protocol::SceneChange& m, int32_t sender);
    void Handle(const protocol::HeroState& m, int32_t sender);
    void Handle(const protocol::ItemState& m, int32_t sender);
    void Handle(const protocol::MonsterState& m, int32_t sender);
    void Handle(const protocol::Inventory& m, int32_t sender);
    void Handle(const protocol::ServerParams& m, int32_t sender);

private:
    SessionLink& s_;
};

}  // namespace karvoth
