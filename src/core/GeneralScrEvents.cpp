// Gameplay events sent to the other players: item use, wardrobes, flying keys
// and kills, deaths, chat, signs and the next level. The host arbitrates
// what clients ask for; every request names items by identity only.
#include <algorithm>
#include <cmath>

#include "core/GeneralScrProtocol.h"
#include "engine/input/InputSystem.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "player/TouchStickScr.h"
#include "ui/CanvasScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

using namespace protocol;

namespace {

// The four numbers are sound indexes for the playing calls in this file, except kScreamSound,
// which is handed to the hero's Die.
constexpr int32_t kSoundWardrobe = 34;
constexpr int32_t kSoundPlayerDied = 13;
constexpr int32_t kSoundSign = 37;
constexpr int32_t kScreamSound = 27;

// The first item (tag "Items") with that identity and, when type >= 0, type.
ItemsScr* FindItem(Engine& e, int32_t id, int32_t type) {
    // A negative type lets the identity alone decide. The wardrobe handlers pass -1 because their
    // messages carry only an ID. If several items match, the first one in the engine's tag list
    // wins.
    for (GameObject* o : e.FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>())
            if (it->ID == id && (type < 0 || it->ItemIdx == type)) return it;
    return nullptr;
}

// Null when the scene has no Canvas or the Canvas has no CanvasScr. Handlers then skip the HUD
// part and still do the rest of their work.
CanvasScr* Hud(Engine& e) {
    GameObject* c = e.Find("Canvas");
    return c ? c->GetComponent<CanvasScr>() : nullptr;
}

// A hero without a camera object gets a point 1.6 above its own origin: at (2, 0, 5) the result is
// (2, 1.6, 5). Keys use this point as the end of their flight.
Vector3 CameraPosition(HeroScr& h) {
    if (GameObject* cam = h.CameraObj.get()) return cam->transform().position();
    return h.transform().position() + Vector3(0.0f, 1.6f, 0.0f);
}

// Call this before acting on a received position. The WireError ends in OnMessage, which counts
// and logs the message as dropped, so a NaN or an infinity gets no further than the parsed struct.
void RequireFinite(float x, float y, float z, const char* what) {
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z))
        throw WireError(std::string(what) + ": the position is not a number");
}

}  // namespace

// ------------------------------------------------------------------ senders

void GeneralScr::SendUseItem(GameObject* ItemObj) {
    auto* it = ItemObj ? ItemObj->GetComponent<ItemsScr>() : nullptr;
    if (!it) return;
    // Identity and type travel together because the host's lookup in GetUseItem must match both.
    SendToAll(UseItem{it->ID, it->ItemIdx});
}

// PlayerID is the player the key flies to, not the sender; GetFlyKey looks up that player's hero
// on the receiving side.
void GeneralScr::SendFlyKey(GameObject* KeyObj, int32_t PlayerID) {
    auto* it = KeyObj ? KeyObj->GetComponent<ItemsScr>() : nullptr;
    if (!it) return;
    SendToAll(FlyKey{it->ID, it->ItemIdx, PlayerID});
}

void GeneralScr::SendKillHero(int32_t HeroId, int32_t TypeOfMonster) {
    // Sent to the victim alone: GetKillHero applies the kill to whatever hero is local to the
    // receiver and does not compare HeroId.
    SendToUser(KillHero{HeroId, TypeOfMonster}, HeroId);
}

void GeneralScr::SendAskShkaf(GameObject* ShkafObj) {
    auto* it = ShkafObj ? ShkafObj->GetComponent<ItemsScr>() : nullptr;
    if (!it || !it->IsShkaf) return;
    // The request goes to everybody, but GetAskShkaf returns at once on any machine that is not
    // the host, so at most the host replies.
    SendToAll(AskShkaf{it->ID});
}

void GeneralScr::SendExitShkaf(GameObject* ShkafObj) {
    auto* it = ShkafObj ? ShkafObj->GetComponent<ItemsScr>() : nullptr;
    if (!it || !it->IsShkaf) return;
    SendToAll(ExitShkaf{it->ID});
}

void GeneralScr::SendMeDie() {
    SendToAll(MeDie{Nickname});
}

void GeneralScr::SendLiveUse() {
    SendToAll(LiveUse{});
}

void GeneralScr::SendAskNextLevel(int32_t LevelIdx) {
    if (!IsMultiplayer) return;
    SendToAll(AskNextLevel{LevelIdx});
}

void GeneralScr::SendChatText(const std::string& Text) {
    SendToAll(ChatText{Text});
}

void GeneralScr::SendSign(Vector3 Pos) {
    SendToAll(Sign{Pos.x, Pos.y, Pos.z});
}

// ------------------------------------------------------------------ handlers

void GeneralScr::GetUseItem(const Bytes& _data, int32_t PlayerID) {
    if (!IsServer) return;
    const UseItem m = Read<UseItem>(BufferRead, _data);
    // An ID whose type differs from the one in the message finds nothing, so the switch below can
    // go by the type in the message.
    ItemsScr* it = FindItem(engine(), m.ID, m.ItemIdx);
    if (!it) return;
    GameObject* obj = &it->gameObject();
    switch (m.ItemIdx) {
        case ItemType::Door:
        // With IsClient false the door really opens here, and a locked one is checked against the
        // host's own Items.
        case ItemType::DoorUnchecked: OpenDoor(obj, false); break;
        case ItemType::Drawer: OpenTumba(obj); break;
        case ItemType::Safe: OpenSeif(obj); break;
        case ItemType::KeyCard:
        case ItemType::SafeKey: {
            // The key enters the host's inventory (and from there everybody's)
            // and flies to the player who asked.
            HeroScr* taker = HeroOfPlayer(PlayerID, true);
            // Returning before the key is touched leaves it in the world, free to be asked for
            // again.
            if (!taker) return;
            // The others must be told separately, since TakeKey moves only this machine's copy of
            // the key and fills only its own inventory.
            SendFlyKey(obj, PlayerID);
            TakeKey(obj, CameraPosition(*taker));
            break;
        }
        default: break;
    }
}

void GeneralScr::GetFlyKey(const Bytes& _data) {
    const FlyKey m = Read<FlyKey>(BufferRead, _data);
    ItemsScr* it = FindItem(engine(), m.ID, m.ItemIdx);
    HeroScr* taker = HeroOfPlayer(m.PlayerID, false);
    if (!it || !taker) return;
    // This is only the visible flight plus the busy mark. Items is left alone here, because the
    // key reaches a client's inventory through the host's inventory broadcast.
    it->PickUp(CameraPosition(*taker));
    it->IsBusy = true;
}

void GeneralScr::GetKillHero(const Bytes& _data) {
    const KillHero m = Read<KillHero>(BufferRead, _data);
    HeroScr* hero = LocalHero();
    // The test is made on arrival, so a hero that got into a wardrobe while the message was under
    // way survives.
    if (!hero || hero->IsInShkaf) return;
    // The type is shifted down by one: 3 in the message reaches Die as 2, and 0 as -1.
    hero->Die(true, m.TypeOfMonster - 1, kScreamSound);
}

void GeneralScr::GetAskShkaf(const Bytes& _data, int32_t PlayerID) {
    if (!IsServer) return;
    const AskShkaf m = Read<AskShkaf>(BufferRead, _data);
    for (GameObject* o : engine().FindGameObjectsWithTag("Items")) {
        auto* it = o->GetComponent<ItemsScr>();
        // Only a wardrobe can be reserved; a busy one is refused by silence.
        if (!it || it->ID != m.ShkafId || !it->IsShkaf || it->IsBusy) continue;
        // The reservation is made before the reply goes out, so a second player asking for the
        // same wardrobe finds it busy. It ends with an ExitShkaf message or with the timeout in
        // CheckShkafs.
        it->IsBusy = true;
        SendToUser(OkShkaf{m.ShkafId}, PlayerID);
        return;
    }
}

void GeneralScr::GetOkShkaf(const Bytes& _data) {
    const OkShkaf m = Read<OkShkaf>(BufferRead, _data);
    ItemsScr* it = FindItem(engine(), m.ShkafId, -1);
    HeroScr* hero = LocalHero();
    if (!it || !hero || hero->IsInShkaf) return;
    // Passing true skips the busy test in OpenShkaf. The host has marked the wardrobe busy for
    // this very player, and that mark may already have reached the local copy.
    OpenShkaf(&it->gameObject(), true);
    // The view swings to the wardrobe's facing.
    if (CanvasScr* hud = Hud(engine()))
        if (GameObject* stick = hud->RightStick.get())
            if (auto* touch = stick->GetComponent<TouchStickScr>()) {
                touch->WaitTime = 0.6f;
                touch->rotationX1 = it->transform().eulerAngles().y;
                touch->previousInputPositions.clear();
            }
}

void GeneralScr::GetExitShkaf(const Bytes& _data) {
    const ExitShkaf m = Read<ExitShkaf>(BufferRead, _data);
    ItemsScr* it = FindItem(engine(), m.ShkafId, -1);
    if (!it) return;
    // Only the host clears the reservation; the other receivers just play the sound.
    if (IsServer && it->IsBusy) it->IsBusy = false;
    PlaySoundAtPoint(kSoundWardrobe, it->transform().position(), 1.0f);
}

void GeneralScr::GetMeDie(const Bytes& _data, int32_t PlayerID) {
    const MeDie m = Read<MeDie>(BufferRead, _data);
    GetNickname = m.Nickname;
    if (CanvasScr* hud = Hud(engine())) hud->ChatText("<color=orange>" + m.Nickname + " died</color>");
    // The chat line above needs no hero, but the sound and the ragdoll do, so a player without one
    // here is only announced.
    if (HeroScr* h = HeroOfPlayer(PlayerID, false)) {
        PlaySoundAtPoint(kSoundPlayerDied, h->transform().position(), 1.0f);
        h->CreateRagdoll();
    }
}

void GeneralScr::GetLiveUse() {
    // The floor keeps the count from going negative: 1 becomes 0 and 0 stays 0.
    if (IsServer) Lives = std::max(Lives - 1, 0);
}

void GeneralScr::GetAskNextLevel(const Bytes& _data) {
    if (!IsServer) return;
    const AskNextLevel m = Read<AskNextLevel>(BufferRead, _data);
    const int32_t a = m.LevelIdx;
    // Must come before the cast to size_t below, where -1 would turn into a huge index.
    if (a < 0) throw WireError("next level " + std::to_string(a) + " is not a level index");
    // The level asked for, the last one included; past the last, the end.
    if (a < static_cast<int32_t>(Levels.size())) {
        const std::string& name = Levels[static_cast<size_t>(a)].Name;
        // A request for the scene already running is ignored, for example from a second client
        // that asks after the host has arrived there. With five levels, indexes 0 to 4 are handled
        // here and 5 or more falls through to EndGame.
        if (engine().scenes().activeSceneName() != name) GoToScene(name, 0);
        return;
    }
    Input(engine()).SetCursorLocked(false);
    GoToScene("EndGame", 0);
}

void GeneralScr::GetChatText(const Bytes& _data) {
    const ChatText m = Read<ChatText>(BufferRead, _data);
    // No formatting tag of a sender is honoured.
    std::string text = m.Text;
    // Removing just the brackets is enough to stop a tag from forming, and the rest of the text
    // stays readable: "<b>hi</b>" is shown as "bhi/b".
    std::erase(text, '<');
    std::erase(text, '>');
    GetText = text;
    if (CanvasScr* hud = Hud(engine())) hud->ChatText(text);
}

void GeneralScr::GetSign(const Bytes& _data) {
    const Sign m = Read<Sign>(BufferRead, _data);
    // Checked before the sound, so a bad position leaves no trace at all.
    RequireFinite(m.X, m.Y, m.Z, "sign");
    PlaySound(kSoundSign, 1.0f);
    // The sign uses template 3, so the list needs at least four entries. Without it the sound has
    // still been played.
    if (GuiItemsToCreate.size() > 3 && GuiItemsToCreate[3])
        engine().Instantiate(GuiItemsToCreate[3], Vector3(m.X, m.Y, m.Z), Quaternion::identity());
}

void GeneralScr::GetSoundAtPos(const Bytes& _data) {
    const SoundAtPos m = Read<SoundAtPos>(BufferRead, _data);
    RequireFinite(m.X, m.Y, m.Z, "sound");
    PlaySoundAtPointWalls(m.SoundIdx, Vector3(m.X, m.Y, m.Z), 1.0f);
}

}  // namespace karvoth
