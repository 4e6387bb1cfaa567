// Gameplay events sent to the other players: item use, wardrobes, flying keys
// and kills, deaths, lives, chat, signs, sounds and the next level. The host
// arbitrates what clients ask for (the table keeps the host-only cases off
// the clients); every request names items by identity only.
#include "protocol/session/GameplayEvents.h"

#include <algorithm>
#include <cmath>

#include "engine/input/InputSystem.h"
#include "player/HeroScr.h"
#include "player/TouchStickScr.h"
#include "protocol/session/SessionLink.h"
#include "ui/CanvasScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

using namespace protocol;

namespace {

// Falls back to a point 1.6 above the hero's own position when the hero has no camera object.
Vector3 CameraPosition(HeroScr& h) {
    if (GameObject* cam = h.CameraObj.get()) return cam->transform().position();
    return h.transform().position() + Vector3(0.0f, 1.6f, 0.0f);
}

// Throws on NaN or infinity. Handlers call it before they change anything, and Dispatch catches
// the error and reports the message as Dropped.
void RequireFinite(float x, float y, float z, const char* what) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        throw WireError(std::string(what) + ": the position is not a number");
}

}  // namespace

// ------------------------------------------------------------------ senders

void GameplayEvents::SendUseItem(GameObject* ItemObj) {
    auto* it = ItemObj ? ItemObj->GetComponent<ItemsScr>() : nullptr;
    if (!it) return;
    s_.SendToAll(UseItem{it->ID, it->ItemIdx});
}

// PlayerID travels in the payload because the sender is not the one who gets the key: the UseItem
// handler passes the player who asked.
void GameplayEvents::SendFlyKey(GameObject* KeyObj, int32_t PlayerID) {
    auto* it = KeyObj ? KeyObj->GetComponent<ItemsScr>() : nullptr;
    if (!it) return;
    s_.SendToAll(FlyKey{it->ID, it->ItemIdx, PlayerID});
}

// HeroId is both a payload field and the address, so only that player receives the kill.
void GameplayEvents::SendKillHero(int32_t HeroId, int32_t TypeOfMonster) {
    s_.SendToUser(KillHero{HeroId, TypeOfMonster}, HeroId);
}

void GameplayEvents::SendAskShkaf(GameObject* ShkafObj) {
    auto* it = ShkafObj ? ShkafObj->GetComponent<ItemsScr>() : nullptr;
    if (!it || !it->IsShkaf) return;
    s_.SendToAll(AskShkaf{it->ID});
}

void GameplayEvents::SendExitShkaf(GameObject* ShkafObj) {
    auto* it = ShkafObj ? ShkafObj->GetComponent<ItemsScr>() : nullptr;
    if (!it || !it->IsShkaf) return;
    s_.SendToAll(ExitShkaf{it->ID});
}

void GameplayEvents::SendMeDie() {
    // Only the nickname is sent; receivers find the dead hero by the sender id that comes with the
    // message.
    s_.SendToAll(MeDie{s_.gm().Nickname});
}

void GameplayEvents::SendLiveUse() {
    s_.SendToAll(LiveUse{});
}

void GameplayEvents::SendAskNextLevel(int32_t LevelIdx) {
    if (!s_.gm().IsMultiplayer) return;
    s_.SendToAll(AskNextLevel{LevelIdx});
}

void GameplayEvents::SendChatText(const std::string& Text) {
    s_.SendToAll(ChatText{Text});
}

void GameplayEvents::SendSign(Vector3 Pos) {
    s_.SendToAll(Sign{Pos.x, Pos.y, Pos.z});
}

// ------------------------------------------------------------------ handlers

void GameplayEvents::Handle(const UseItem& m, int32_t PlayerID) {
    GeneralScr& g = s_.gm();
    ItemsScr* it = s_.FindItem(m.ID, m.ItemIdx);
    if (!it) return;
    GameObject* obj = &it->gameObject();
    switch (m.ItemIdx) {
        case ItemType::Door:
        case ItemType::DoorUnchecked: g.OpenDoor(obj, false); break;
        case ItemType::Drawer: g.OpenTumba(obj); break;
        case ItemType::Safe: g.OpenSeif(obj); break;
        case ItemType::KeyCard:
        case ItemType::SafeKey: {
            // The key enters the host's inventory (and from there everybody's)
            // and flies to the player who asked.
            HeroScr* taker = s_.HeroOfPlayer(PlayerID, true);
            // Without a hero for the asking player the key stays where it is: nothing is announced
            // and nothing is taken.
            if (!taker) return;
            // SendFlyKey reads the ID and type off the object, so it runs before the object is
            // handed to TakeKey.
            SendFlyKey(obj, PlayerID);
            g.TakeKey(obj, CameraPosition(*taker));
            break;
        }
        default: break;
    }
}

void GameplayEvents::Handle(const FlyKey& m, int32_t) {
    ItemsScr* it = s_.FindItem(m.ID, m.ItemIdx);
    // The taker is the player named in the payload, not the sender. Both lookups must succeed
    // before the item is touched, so a missing hero leaves it unmarked.
    HeroScr* taker = s_.HeroOfPlayer(m.PlayerID, false);
    if (!it || !taker) return;
    it->PickUp(CameraPosition(*taker));
    it->IsBusy = true;
}

void GameplayEvents::Handle(const KillHero& m, int32_t) {
    HeroScr* hero = s_.LocalHero();
    // A hero inside a wardrobe survives, even if the kill was sent before the hero got in.
    if (!hero || hero->IsInShkaf) return;
    // Monster types count from 1 in the message and from 0 in Die: type 1 is passed on as 0.
    hero->Die(true, m.TypeOfMonster - 1, Snd::MonsterScream);
}

void GameplayEvents::Handle(const AskShkaf& m, int32_t PlayerID) {
    for (GameObject* o : s_.world().FindGameObjectsWithTag("Items")) {
        auto* it = o->GetComponent<ItemsScr>();
        // Only a wardrobe can be reserved; a busy one is refused by silence.
        if (!it || it->ID != m.ShkafId || !it->IsShkaf || it->IsBusy) continue;
        // Marked busy before the answer goes out, so the first request handled wins. If players 2
        // and 3 both ask for wardrobe 7, the second finds it busy and gets no OkShkaf. The
        // ExitShkaf handler frees it again.
        it->IsBusy = true;
        s_.SendToUser(OkShkaf{m.ShkafId}, PlayerID);
        return;
    }
}

void GameplayEvents::Handle(const OkShkaf& m, int32_t) {
    ItemsScr* it = s_.FindItem(m.ShkafId, -1);
    HeroScr* hero = s_.LocalHero();
    // The asking player enters only here, once the reservation is granted; an answer that finds
    // the hero already inside a wardrobe is ignored.
    if (!it || !hero || hero->IsInShkaf) return;
    s_.gm().OpenShkaf(&it->gameObject(), true);
    // The view swings to the wardrobe's facing.
    if (CanvasScr* hud = s_.Hud())
        if (GameObject* stick = hud->RightStick.get())
            if (auto* touch = stick->GetComponent<TouchStickScr>()) {
                touch->WaitTime = 0.6f;
                touch->rotationX1 = it->transform().eulerAngles().y;
                touch->previousInputPositions.clear();
            }
}

void GameplayEvents::Handle(const ExitShkaf& m, int32_t) {
    GeneralScr& g = s_.gm();
    ItemsScr* it = s_.FindItem(m.ShkafId, -1);
    if (!it) return;
    // Only the host releases the reservation; every receiver that finds the wardrobe plays the
    // door sound.
    if (g.IsServer && it->IsBusy) it->IsBusy = false;
    g.PlaySoundAtPoint(Snd::WardrobeDoor, it->transform().position(), 1.0f);
}

void GameplayEvents::Handle(const MeDie& m, int32_t PlayerID) {
    GeneralScr& g = s_.gm();
    g.GetNickname = m.Nickname;
    if (CanvasScr* hud = s_.Hud()) hud->ChatText("<color=orange>" + m.Nickname + " died</color>");
    // The chat line above appears even when the dead player's hero cannot be found; only the sound
    // and the ragdoll need it.
    if (HeroScr* h = s_.HeroOfPlayer(PlayerID, false)) {
        g.PlaySoundAtPoint(Snd::Death, h->transform().position(), 1.0f);
        h->CreateRagdoll();
    }
}

void GameplayEvents::Handle(const LiveUse&, int32_t) {
    GeneralScr& g = s_.gm();
    // Each receiver lowers its own count, and it stops at 0 however many of these messages arrive.
    g.Lives = std::max(g.Lives - 1, 0);
}

void GameplayEvents::Handle(const AskNextLevel& m, int32_t) {
    GeneralScr& g = s_.gm();
    const int32_t a = m.LevelIdx;
    // A negative index would pass the size comparison below and turn into a huge one in the cast
    // to size_t, so it is refused first.
    if (a < 0) throw WireError("next level " + std::to_string(a) + " is not a level index");
    // The level asked for, the last one included; past the last, the end.
    if (a < static_cast<int32_t>(g.Levels.size())) {
        const std::string& name = g.Levels[static_cast<size_t>(a)].Name;
        // A repeated request for the level already running does not load it again.
        if (s_.world().scenes().activeSceneName() != name) g.GoToScene(name, 0);
        return;
    }
    // Reached when the index is at or past the level count: with 5 levels, 0 to 4 load a level and
    // 5 ends the game. The cursor is unlocked before the end scene is requested.
    Input(s_.world()).SetCursorLocked(false);
    g.GoToScene("EndGame", 0);
}

void GameplayEvents::Handle(const ChatText& m, int32_t) {
    // No formatting tag of a sender is honoured.
    std::string text = m.Text;
    // Only the angle brackets go, the text between them stays: a bold tag pair around "hi" shows
    // as "bhi/b".
    std::erase(text, '<');
    std::erase(text, '>');
    s_.gm().GetText = text;
    if (CanvasScr* hud = s_.Hud()) hud->ChatText(text);
}

void GameplayEvents::Handle(const Sign& m, int32_t) {
    GeneralScr& g = s_.gm();
    // Checked before the sound and the spawn, so a bad position leaves no trace of the sign.
    RequireFinite(m.X, m.Y, m.Z, "sign");
    g.PlaySound(Snd::SignPlaced, 1.0f);
    // The sign's object is entry 3, so the list needs at least four entries; without it the sound
    // still plays but nothing is placed.
    if (g.GuiItemsToCreate.size() > 3 && g.GuiItemsToCreate[3])
        s_.world().Instantiate(g.GuiItemsToCreate[3], Vector3(m.X, m.Y, m.Z), Quaternion::identity());
}

void GameplayEvents::Handle(const SoundAtPos& m, int32_t) {
    GeneralScr& g = s_.gm();
    // As with signs, a position that is not finite stops here and never reaches the sound call.
    RequireFinite(m.X, m.Y, m.Z, "sound");
    g.PlaySoundAtPointWalls(m.SoundIdx, Vector3(m.X, m.Y, m.Z), 1.0f);
}

}  // namespace karvoth
