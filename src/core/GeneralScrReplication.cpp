// Hero state and host world replication: what the periodic broadcast sends
// (cases 2, 3, 6, 8, 13) and what a receiver does with it, plus the scene
// change (case 1).
#include <cmath>

#include "core/GeneralScrProtocol.h"
#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "monsters/MonsterAiScr.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

using namespace protocol;

namespace {

// Copies live game state into messages and applies received ones to the local scene. In a
// multiplayer level each player broadcasts its hero and the host adds items, monsters, inventory
// and server parameters; a scene change is only received here. A Get method parses and checks its
// payload first and throws WireError on bad data, which OnMessage catches, so nothing is half
// applied. Objects are matched by ID, which is why item traffic waits for IsIdsReady. Hero and
// monster positions become targets through AcceptPosition instead of being set directly.
constexpr float kAcceptEvery = 0.2f;   // position targets at most this often
constexpr float kTeleportDistance = 5.0f;
constexpr float kFadeDuration = 0.25f;

bool Finite(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// Must run before the handler changes anything: the throw ends the handler, and OnMessage then
// counts and logs the message as dropped.
void RefuseNonFinite(bool ok, const char* what) {
    if (!ok) throw WireError(std::string(what) + ": a position or angle is not a number");
}

Animator* AnimatorOf(GameObject* obj) {
    return obj ? obj->GetComponent<Animator>() : nullptr;
}

// Gives 0 when there is no animator or no valid state on layer 0, so senders can fill the field
// without a check of their own.
int32_t CurrentHash(Animator* a) {
    if (!a) return 0;
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    return info.valid ? info.shortNameHash : 0;
}

// A missing animator or an invalid state counts as complete, so GetItems can still apply flags to
// an object that has nothing to play.
bool AnimationComplete(Animator* a) {
    if (!a) return true;
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    return !info.valid || info.normalizedTime >= 1.0f;
}

// Cross-fades to a received state when it differs from the current one; a
// hash the controller does not know is left alone.
void FollowState(Animator* a, int32_t hash) {
    // A broadcast repeats the same hash for as long as a state lasts; without the equality test
    // each message would start the fade again.
    if (!a || CurrentHash(a) == hash || !a->HasState(0, hash)) return;
    a->CrossFade(hash, kFadeDuration, 0);
}

// The position rule shared by remote heroes and monsters on a client.
// The window is measured on the physics clock, which moves in fixed steps:
// one step of slack keeps the rhythm at every other message instead of
// slipping to every third when two arrivals 0.2 s apart read 0.18 on it.
template <class T>
void AcceptPosition(T& c, Transform& tr, Vector3 received, float now, float fixedStep) {
    // With a fixed step of 0.02 the limit is 0.2 - 0.02 - 0.0001 = 0.1799, so a gap that reads
    // 0.18 passes; the last term absorbs float rounding.
    if (now - c.LastTime < kAcceptEvery - fixedStep - 1e-4f) return;
    // Where the object stood before any jump below.
    c.LastPosition = tr.position();
    // Computed before LastTime moves on; in the other order it would come out as 0.
    c.DeltaTime = now - c.LastTime;
    c.LastTime = now;
    // An object 6 units away jumps at once, while one 3 units away stays put and only gets the new
    // target.
    if ((tr.position() - received).magnitude() > kTeleportDistance) tr.SetPosition(received);
    c.TargetPosition = received;
}

}  // namespace

HeroScr* GeneralScr::LocalHero() const {
    GameObject* h = CurrentHero.get();
    return h ? h->GetComponent<HeroScr>() : nullptr;
}

// GetHero passes remoteOnly so that a received state cannot land on the local hero; GetMonsters
// does not, because a monster may be after the local player.
HeroScr* GeneralScr::HeroOfPlayer(int32_t PlayerID, bool remoteOnly) const {
    for (GameObject* o : engine().FindGameObjectsWithTag("Heroes"))
        if (auto* h = o->GetComponent<HeroScr>())
            if (h->PlayerID == PlayerID && (!remoteOnly || h->IsClient)) return h;
    return nullptr;
}

// ------------------------------------------------------------------ case 2

void GeneralScr::SendHero() {
    GameObject* obj = CurrentHero.get();
    HeroScr* hero = LocalHero();
    if (!obj || !hero) return;
    HeroState m;
    m.PlayerID = MatchUserId();
    const Vector3 p = obj->transform().position();
    m.X = p.x;
    m.Y = p.y;
    m.Z = p.z;
    m.RotY = obj->transform().eulerAngles().y;
    m.AnimHash = CurrentHash(AnimatorOf(hero->HeroAnimatorObj.get()));
    m.IsDie = hero->IsDie ? 1 : 0;
    m.IsInShkaf = hero->IsInShkaf ? 1 : 0;
    m.IsLight = hero->IsLight ? 1 : 0;
    m.IsSit = hero->IsSit ? 1 : 0;
    m.AnimationDuration = hero->AnimationDuration;
    // A hero without a flashlight sends its body rotation, so the quaternion fields are filled
    // either way.
    const Quaternion q = hero->FlashLight ? hero->FlashLight->transform().rotation()
                                          : obj->transform().rotation();
    m.FlashlightQw = q.w;
    m.FlashlightQx = q.x;
    m.FlashlightQy = q.y;
    m.FlashlightQz = q.z;
    m.Noise = hero->Noise;
    // Nickname and Lives come from the manager, the rest of the state from the hero and its
    // object.
    m.Nickname = Nickname;
    m.Lives = Lives;
    SendToAll(m);
}

void GeneralScr::GetHero(const Bytes& _data, int32_t PlayerID) {
    const HeroState m = Read<HeroState>(BufferRead, _data);
    RefuseNonFinite(Finite(m.X, m.Y, m.Z) && std::isfinite(m.RotY) &&
                        Finite(m.FlashlightQx, m.FlashlightQy, m.FlashlightQz) &&
                        std::isfinite(m.FlashlightQw),
                    "hero state");
    // A player shows its own hero only: a state naming someone else is forged.
    if (m.PlayerID != PlayerID)
        throw WireError("hero state names player " + std::to_string(m.PlayerID));
    const Vector3 pos(m.X, m.Y, m.Z);
    HeroScr* hero = HeroOfPlayer(m.PlayerID, true);
    // The first state from a player creates its hero. Only identity and nickname are taken then;
    // the other fields follow with that player's next state.
    if (!hero) {
        if (!HeroToCreate) return;
        GameObject* obj = engine().Instantiate(HeroToCreate, pos, Quaternion::identity());
        if (!obj) return;
        if (auto* h = obj->GetComponent<HeroScr>()) {
            // HeroOfPlayer finds remote heroes by this flag and the ID. Without either, the next
            // message would find no hero and create another one.
            h->IsClient = true;
            h->PlayerID = m.PlayerID;
            h->Nickname = m.Nickname;
        }
        return;
    }
    // Rotation is taken from every message, even when AcceptPosition skips the position as too
    // early.
    hero->ClientRot = m.RotY;
    AcceptPosition(*hero, hero->transform(), pos, engine().time().fixedTime(),
                   engine().time().fixedDeltaTime());
    FollowState(AnimatorOf(hero->HeroAnimatorObj.get()), m.AnimHash);
    hero->IsDie = m.IsDie == 1;
    hero->IsInShkaf = m.IsInShkaf == 1;
    hero->IsLight = m.IsLight == 1;
    hero->IsSit = m.IsSit == 1;
    hero->AnimationDuration = m.AnimationDuration;
    hero->Noise = m.Noise;
    hero->Nickname = m.Nickname;
    hero->Lives = m.Lives;
    hero->FlashlightQ = Quaternion(m.FlashlightQx, m.FlashlightQy, m.FlashlightQz, m.FlashlightQw);
}

// ------------------------------------------------------------------ case 3

void GeneralScr::SendItems() {
    if (!IsIdsReady) return;
    CollectedItems = engine().FindGameObjectsWithTag("Items");
    ItemState m;
    m.Items.reserve(CollectedItems.size());
    for (GameObject* o : CollectedItems) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it) continue;
        ItemRecord r;
        r.ID = it->ID;
        r.ItemIdx = it->ItemIdx;
        r.IsSmallItem = it->IsSmallItem;
        if (ItemHasAnimState(r.ItemIdx)) r.AnimHash = CurrentHash(AnimatorOf(o));
        // The flag's meaning depends on the kind: busy for a wardrobe, opened for the others that
        // carry one.
        if (ItemHasFlag(r.ItemIdx))
            r.Flag = (r.ItemIdx == ItemType::Wardrobe ? it->IsBusy : it->IsOpened) ? 1 : 0;
        m.Items.push_back(r);
    }
    // An empty list would read as every key taken, and the sweep at the end of GetItems would
    // destroy the receivers' keys.
    if (m.Items.empty()) return;
    SendToAll(m);
}

void GeneralScr::GetItems(const Bytes& _data) {
    if (!IsIdsReady) return;
    const ItemState m = Read<ItemState>(BufferRead, _data);
    CollectedItems = engine().FindGameObjectsWithTag("Items");
    SmallItemIdsList.clear();
    for (const ItemRecord& r : m.Items) {
        // An ID of -1 cannot pick out one object, so such records are skipped; the sweep below
        // likewise spares local items that carry it.
        if (r.ID == -1) continue;
        for (GameObject* o : CollectedItems) {
            auto* it = o->GetComponent<ItemsScr>();
            // ID and kind must both agree, so a record cannot change an object of another kind
            // that happens to share the number.
            if (!it || it->ID != r.ID || it->ItemIdx != r.ItemIdx) continue;
            Animator* anim = AnimatorOf(o);
            switch (r.ItemIdx) {
                case ItemType::Door:
                case ItemType::DoorUnchecked:
                case ItemType::Safe:
                    // Doors and safes only ever open through this message.
                    if (AnimationComplete(anim) && r.Flag == 1 && !it->IsOpened) {
                        if (anim) anim->Play("DoorOpen", 0, 0.0f);
                        if (auto* box = o->GetComponent<BoxCollider>()) box->SetEnabled(false);
                        // Makes the opening happen once: later broadcasts carry the same flag and
                        // no longer enter this branch.
                        it->IsOpened = true;
                    }
                    break;
                case ItemType::Drawer:
                    // A change that arrives while the drawer is still moving is not lost, since
                    // the host keeps sending the flag and a message after the animation ends
                    // applies it.
                    if (AnimationComplete(anim)) {
                        if (r.Flag == 1 && !it->IsOpened) {
                            if (anim) anim->Play("DescOpen", 0, 0.0f);
                            it->IsOpened = true;
                        } else if (r.Flag == 0 && it->IsOpened) {
                            if (anim) anim->Play("DescClose", 0, 0.0f);
                            it->IsOpened = false;
                        }
                    }
                    break;
                case ItemType::Wardrobe:
                    if (AnimationComplete(anim)) FollowState(anim, r.AnimHash);
                    // Set on every message, even while the animation above is still being waited
                    // for.
                    it->IsBusy = r.Flag == 1;
                    break;
                default:
                    break;
            }
            break;
        }
        // Listed even when no local object matched, because the sweep needs every small item the
        // host still has.
        if (r.IsSmallItem) SmallItemIdsList.push_back(r.ID);
    }
    // Keys someone took vanish everywhere; batteries, balloons and notes stay
    // until the local player takes them.
    for (size_t i = CollectedItems.size(); i-- > 0;) {
        auto* it = CollectedItems[i]->GetComponent<ItemsScr>();
        if (!it || !it->IsSmallItem || it->ID == -1) continue;
        if (it->ItemIdx == ItemType::Battery || it->ItemIdx == ItemType::OxygenBalloon ||
            it->ItemIdx == ItemType::Note)
            continue;
        // With 4 and 7 in the list, a local key with ID 5 is one the host no longer has, so it is
        // destroyed here.
        if (std::find(SmallItemIdsList.begin(), SmallItemIdsList.end(), it->ID) ==
            SmallItemIdsList.end())
            engine().Destroy(CollectedItems[i]);
    }
}

// ------------------------------------------------------------------ case 6

void GeneralScr::SendMonsters() {
    CollectMonsters = engine().FindGameObjectsWithTag("Monsters");
    MonsterState m;
    m.Monsters.reserve(CollectMonsters.size());
    for (GameObject* o : CollectMonsters) {
        auto* ai = o->GetComponent<MonsterAiScr>();
        if (!ai) continue;
        MonsterRecord r;
        r.ID = ai->ID;
        const Vector3 p = o->transform().position();
        r.X = p.x;
        r.Y = p.y;
        r.Z = p.z;
        r.RotY = o->transform().eulerAngles().y;
        // The receiver picks its animator by the same rule, so the hash is read from and applied
        // to the matching one.
        r.AnimHash = CurrentHash(ai->_Animator ? ai->_Animator : AnimatorOf(o));
        r.TargetTrId = ai->TargetTrId;
        r.IsVisible = ai->IsVisible;
        m.Monsters.push_back(r);
    }
    if (m.Monsters.empty()) return;
    SendToAll(m);
}

void GeneralScr::GetMonsters(const Bytes& _data) {
    const MonsterState m = Read<MonsterState>(BufferRead, _data);
    // All records are checked before the first is applied; a bad angle in the last monster leaves
    // the others untouched too.
    for (const MonsterRecord& r : m.Monsters)
        RefuseNonFinite(Finite(r.X, r.Y, r.Z) && std::isfinite(r.RotY), "monster state");
    CollectMonsters = engine().FindGameObjectsWithTag("Monsters");
    const float now = engine().time().fixedTime();
    const float step = engine().time().fixedDeltaTime();
    for (const MonsterRecord& r : m.Monsters) {
        MonsterAiScr* ai = nullptr;
        for (GameObject* o : CollectMonsters) {
            auto* c = o->GetComponent<MonsterAiScr>();
            if (c && c->ID == r.ID) {
                ai = c;
                break;
            }
        }
        // Unlike a hero, a monster that is not found here is skipped, not created.
        if (!ai) continue;
        ai->TargetTrId = r.TargetTrId;
        // The id 99999 clears the target. For another id with no hero in this scene, TargetTr
        // keeps its earlier value although TargetTrId has already changed.
        if (r.TargetTrId == 99999) {
            ai->TargetTr.reset();
        } else if (HeroScr* h = HeroOfPlayer(r.TargetTrId, false)) {
            ai->TargetTr = &h->gameObject();
        }
        ai->ClientRot = r.RotY;
        AcceptPosition(*ai, ai->transform(), Vector3(r.X, r.Y, r.Z), now, step);
        ai->IsVisible = r.IsVisible;
        FollowState(ai->_Animator ? ai->_Animator : AnimatorOf(&ai->gameObject()), r.AnimHash);
    }
}

// ------------------------------------------------------------------ case 8

void GeneralScr::SendInventory() {
    Inventory m;
    m.Items.reserve(Items.size());
    for (const Item& i : Items) m.Items.push_back({i.ItemIdx, i.ItemKey});
    // Sent even when empty, unlike items and monsters: this is how clients learn that the last
    // entry is gone.
    SendToAll(m);
}

void GeneralScr::GetInventory(const Bytes& _data) {
    const Inventory m = Read<Inventory>(BufferRead, _data);
    // The host's list replaces the local one outright, so entries the host does not have
    // disappear. Clearing comes after the parse, so a bad payload leaves Items as it was.
    Items.clear();
    for (const InventoryEntry& e : m.Items) Items.emplace_back(e.ItemIdx, e.ItemKey);
}

// ------------------------------------------------------------------ case 13

void GeneralScr::SendServerParams() {
    SendToAll(ServerParams{Lives, SelectedLevel});
}

void GeneralScr::GetServerParams(const Bytes& _data) {
    const ServerParams m = Read<ServerParams>(BufferRead, _data);
    // Kept apart from the player's own Lives and SelectedLevel, which this message does not touch.
    GotLives = m.Lives;
    GotSelectedLevel = m.SelectedLevel;
}

// ------------------------------------------------------------------ case 1

void GeneralScr::GetScene(const Bytes& _data) {
    const SceneChange m = Read<SceneChange>(BufferRead, _data);
    const std::vector<std::string>& build = engine().scenes().buildList();
    // Checked before the index is stored or used: with five scenes in the build list, 0 to 4 pass,
    // while -1 and 5 are refused.
    if (m.SceneIdx < 0 || static_cast<size_t>(m.SceneIdx) >= build.size())
        throw WireError("scene change to build index " + std::to_string(m.SceneIdx) +
                        ", which this build does not have");
    GetSceneID = m.SceneIdx;
    GetIsRestartInt = m.IsRestart;
    // Already there (the host's welcome to a player who followed it in on
    // its own): a reload would throw away this player's hero and progress.
    if (m.IsRestart != 1 && m.SceneIdx == engine().scenes().activeSceneBuildIndex()) return;
    // Set before the load is requested, so the flag already describes the scene being entered.
    // Values other than 1 count as an ordinary change.
    IsRestart = m.IsRestart == 1;
    engine().scenes().LoadScene(build[static_cast<size_t>(m.SceneIdx)]);
}

}  // namespace karvoth
