// Hero state and host world replication: what the periodic broadcast sends
// (cases 2, 3, 6, 8, 13) and what a receiver does with it, plus the scene
// change (case 1). Receivers get payloads the dispatcher has decoded and
// checked against the table; what the values themselves must satisfy (finite
// positions, a scene this build has) is checked here.
#include "protocol/session/Replication.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/Animator.h"
#include "engine/physics/Collider.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "protocol/session/SessionLink.h"
#include "world/ItemsScr.h"

namespace karvoth {

using namespace protocol;

namespace {

constexpr float kAcceptEvery = 0.2f;   // position targets at most this often
// A remote object further than this from its received position is moved there at once.
constexpr float kTeleportDistance = 5.0f;
constexpr float kFadeDuration = 0.25f;

bool Finite(float a, float b, float c) {
    return std::isfinite(a) && std::isfinite(b) && std::isfinite(c);
}

// Handlers call this before they change anything, so a refused message leaves no partial update.
// Without it a NaN would get through AcceptPosition: a comparison with NaN is false, so the
// teleport test would not fire and the NaN would become the target.
void RefuseNonFinite(bool ok, const char* what) {
    if (!ok) throw WireError(std::string(what) + ": a position or angle is not a number");
}

Animator* AnimatorOf(GameObject* obj) {
    return obj ? obj->GetComponent<Animator>() : nullptr;
}

// Returns 0 when there is no animator or no valid state on layer 0.
int32_t CurrentHash(Animator* a) {
    if (!a) return 0;
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    return info.valid ? info.shortNameHash : 0;
}

// A missing animator or an invalid state counts as complete, so an object without animation can
// still change its open or busy flag.
bool AnimationComplete(Animator* a) {
    if (!a) return true;
    AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(0);
    return !info.valid || info.normalizedTime >= 1.0f;
}

// Cross-fades to a received state when it differs from the current one; a
// hash the controller does not know is left alone.
void FollowState(Animator* a, int32_t hash) {
    if (!a || CurrentHash(a) == hash || !a->HasState(0, hash)) return;
    a->CrossFade(hash, kFadeDuration, 0);
}

// The position rule shared by remote heroes and monsters on a client.
// The window is measured on the physics clock, which moves in fixed steps:
// one step of slack keeps the rhythm at every other message instead of
// slipping to every third when two arrivals 0.2 s apart read 0.18 on it.
template <class T>
void AcceptPosition(T& c, Transform& tr, Vector3 received, float now, float fixedStep) {
    // With a fixed step of 0.02 s the threshold is 0.1799 s: a gap of 0.18 is accepted and a gap
    // of 0.10 is dropped. The extra 1e-4 absorbs float rounding at that edge. A dropped position
    // is not stored for later; the next accepted message brings a newer one.
    if (now - c.LastTime < kAcceptEvery - fixedStep - 1e-4f) return;
    // The start is where the object stands now, not the previous target, which it may not have
    // reached. DeltaTime has to be taken before LastTime is overwritten.
    c.LastPosition = tr.position();
    c.DeltaTime = now - c.LastTime;
    c.LastTime = now;
    if ((tr.position() - received).magnitude() > kTeleportDistance) tr.SetPosition(received);
    c.TargetPosition = received;
}

}  // namespace

// ------------------------------------------------------------------ case 2

void Replication::SendHero() {
    GeneralScr& g = s_.gm();
    GameObject* obj = g.CurrentHero.get();
    HeroScr* hero = s_.LocalHero();
    // Without a hero object carrying a HeroScr nothing is sent, so the others keep the last state
    // they received.
    if (!obj || !hero) return;
    HeroState m;
    // Receivers find or create the remote hero by this id.
    m.PlayerID = s_.MatchUserId();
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
    // A hero without a flashlight object sends its body rotation, so the quaternion is filled in
    // either way.
    const Quaternion q = hero->FlashLight ? hero->FlashLight->transform().rotation()
                                          : obj->transform().rotation();
    m.FlashlightQw = q.w;
    m.FlashlightQx = q.x;
    m.FlashlightQy = q.y;
    m.FlashlightQz = q.z;
    m.Noise = hero->Noise;
    m.Nickname = g.Nickname;
    // Lives come from the game manager, not from the hero component.
    m.Lives = g.Lives;
    s_.SendToAll(m);
}

void Replication::Handle(const HeroState& m, int32_t) {
    GeneralScr& g = s_.gm();
    RefuseNonFinite(Finite(m.X, m.Y, m.Z) && std::isfinite(m.RotY) &&
                        Finite(m.FlashlightQx, m.FlashlightQy, m.FlashlightQz) &&
                        std::isfinite(m.FlashlightQw),
                    "hero state");
    const Vector3 pos(m.X, m.Y, m.Z);
    // Only remote heroes are considered, so a message carrying the local player's id never steers
    // the local hero.
    HeroScr* hero = s_.HeroOfPlayer(m.PlayerID, true);
    if (!hero) {
        if (!g.HeroToCreate) return;
        // The first message from an unknown player creates the hero at the received position. Only
        // the id, the nickname and the remote mark are set here; the remaining state is applied
        // from the next message on.
        GameObject* obj = s_.world().Instantiate(g.HeroToCreate, pos, Quaternion::identity());
        if (!obj) return;
        if (auto* h = obj->GetComponent<HeroScr>()) {
            h->IsClient = true;
            h->PlayerID = m.PlayerID;
            h->Nickname = m.Nickname;
        }
        return;
    }
    // The angle is taken from every message, while AcceptPosition may drop the position that came
    // with it.
    hero->ClientRot = m.RotY;
    AcceptPosition(*hero, hero->transform(), pos, s_.world().time().fixedTime(),
                   s_.world().time().fixedDeltaTime());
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

void Replication::SendItems() {
    GeneralScr& g = s_.gm();
    // Receivers match items by ID, so neither side exchanges item state before the ids are ready.
    if (!g.IsIdsReady) return;
    g.CollectedItems = s_.world().FindGameObjectsWithTag("Items");
    ItemState m;
    m.Items.reserve(g.CollectedItems.size());
    for (GameObject* o : g.CollectedItems) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it) continue;
        ItemRecord r;
        r.ID = it->ID;
        r.ItemIdx = it->ItemIdx;
        r.IsSmallItem = it->IsSmallItem;
        if (ItemHasAnimState(r.ItemIdx)) r.AnimHash = CurrentHash(AnimatorOf(o));
        // One flag serves two meanings: occupied for a wardrobe, opened for the other types that
        // carry it.
        if (ItemHasFlag(r.ItemIdx))
            r.Flag = (r.ItemIdx == ItemType::Wardrobe ? it->IsBusy : it->IsOpened) ? 1 : 0;
        m.Items.push_back(r);
    }
    // An empty list must not go out: the receiver reads the list as complete and would destroy
    // each key it holds as taken.
    if (m.Items.empty()) return;
    s_.SendToAll(m);
}

// Works in two passes: first each record is applied to the local item it matches, then small items
// the message no longer lists are removed. SmallItemIdsList is rebuilt from this message and links
// the two.
void Replication::Handle(const ItemState& m, int32_t) {
    GeneralScr& g = s_.gm();
    if (!g.IsIdsReady) return;
    g.CollectedItems = s_.world().FindGameObjectsWithTag("Items");
    g.SmallItemIdsList.clear();
    for (const ItemRecord& r : m.Items) {
        // An ID of -1 is no identity, so such a record could match the wrong item.
        if (r.ID == -1) continue;
        for (GameObject* o : g.CollectedItems) {
            auto* it = o->GetComponent<ItemsScr>();
            // Type must agree as well as ID, so a record is never applied to a different kind of
            // item.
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
                        it->IsOpened = true;
                    }
                    break;
                case ItemType::Drawer:
                    // A drawer follows the flag both ways. Comparing it with IsOpened keeps
                    // repeated broadcasts of the same state from restarting the animation.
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
                    // Occupancy is updated even in the middle of an animation, unlike the
                    // wardrobe's animation state above.
                    it->IsBusy = r.Flag == 1;
                    break;
                default:
                    break;
            }
            break;
        }
        // Stands outside the item search, so the id counts as present in the host's world even
        // when no local item matched the record.
        if (r.IsSmallItem) g.SmallItemIdsList.push_back(r.ID);
    }
    // Keys someone took vanish everywhere; batteries, balloons and notes stay
    // until the local player takes them.
    for (size_t i = g.CollectedItems.size(); i-- > 0;) {
        auto* it = g.CollectedItems[i]->GetComponent<ItemsScr>();
        // Items with ID -1 are never in the list, so without this test they would be destroyed as
        // taken.
        if (!it || !it->IsSmallItem || it->ID == -1) continue;
        if (it->ItemIdx == ItemType::Battery || it->ItemIdx == ItemType::OxygenBalloon ||
            it->ItemIdx == ItemType::Note)
            continue;
        // If the message lists small items 4 and 7, a local key with ID 9 is destroyed, while a
        // battery with ID 9 was skipped above.
        if (std::find(g.SmallItemIdsList.begin(), g.SmallItemIdsList.end(), it->ID) ==
            g.SmallItemIdsList.end())
            s_.world().Destroy(g.CollectedItems[i]);
    }
}

// ------------------------------------------------------------------ case 6

void Replication::SendMonsters() {
    GeneralScr& g = s_.gm();
    g.CollectMonsters = s_.world().FindGameObjectsWithTag("Monsters");
    MonsterState m;
    m.Monsters.reserve(g.CollectMonsters.size());
    for (GameObject* o : g.CollectMonsters) {
        auto* ai = o->GetComponent<MonsterAiScr>();
        if (!ai) continue;
        MonsterRecord r;
        r.ID = ai->ID;
        const Vector3 p = o->transform().position();
        r.X = p.x;
        r.Y = p.y;
        r.Z = p.z;
        r.RotY = o->transform().eulerAngles().y;
        r.AnimHash = CurrentHash(ai->_Animator ? ai->_Animator : AnimatorOf(o));
        r.TargetTrId = ai->TargetTrId;
        r.IsVisible = ai->IsVisible;
        m.Monsters.push_back(r);
    }
    // Nothing is lost by skipping an empty list, because the receiver never removes monsters that
    // a message leaves out.
    if (m.Monsters.empty()) return;
    s_.SendToAll(m);
}

void Replication::Handle(const MonsterState& m, int32_t) {
    GeneralScr& g = s_.gm();
    // All records are checked before the first is applied, so one bad record refuses the whole
    // message instead of leaving half the monsters updated.
    for (const MonsterRecord& r : m.Monsters)
        RefuseNonFinite(Finite(r.X, r.Y, r.Z) && std::isfinite(r.RotY), "monster state");
    g.CollectMonsters = s_.world().FindGameObjectsWithTag("Monsters");
    const float now = s_.world().time().fixedTime();
    const float step = s_.world().time().fixedDeltaTime();
    for (const MonsterRecord& r : m.Monsters) {
        MonsterAiScr* ai = nullptr;
        for (GameObject* o : g.CollectMonsters) {
            auto* c = o->GetComponent<MonsterAiScr>();
            if (c && c->ID == r.ID) {
                ai = c;
                break;
            }
        }
        // A monster with an unknown ID is skipped; unlike heroes, monsters are not created from a
        // message.
        if (!ai) continue;
        ai->TargetTrId = r.TargetTrId;
        // 99999 stands for no target. For any other id without a hero in this scene, TargetTr
        // stays as it was.
        if (r.TargetTrId == 99999) {
            ai->TargetTr.reset();
        } else if (HeroScr* h = s_.HeroOfPlayer(r.TargetTrId, false)) {
            ai->TargetTr = &h->gameObject();
        }
        ai->ClientRot = r.RotY;
        AcceptPosition(*ai, ai->transform(), Vector3(r.X, r.Y, r.Z), now, step);
        ai->IsVisible = r.IsVisible;
        FollowState(ai->_Animator ? ai->_Animator : AnimatorOf(&ai->gameObject()), r.AnimHash);
    }
}

// ------------------------------------------------------------------ case 8

void Replication::SendInventory() {
    GeneralScr& g = s_.gm();
    Inventory m;
    m.Items.reserve(g.Items.size());
    for (const Item& i : g.Items) m.Items.push_back({i.ItemIdx, i.ItemKey});
    // Sent even when empty, unlike items and monsters: that is how the others learn that the last
    // item has gone.
    s_.SendToAll(m);
}

void Replication::Handle(const Inventory& m, int32_t) {
    GeneralScr& g = s_.gm();
    // The message is the complete inventory, so the local list is replaced, not merged; merging
    // would duplicate entries with each broadcast.
    g.Items.clear();
    for (const InventoryEntry& e : m.Items) g.Items.emplace_back(e.ItemIdx, e.ItemKey);
}

// ------------------------------------------------------------------ case 13

void Replication::SendServerParams() {
    s_.SendToAll(ServerParams{s_.gm().Lives, s_.gm().SelectedLevel});
}

void Replication::Handle(const ServerParams& m, int32_t) {
    GeneralScr& g = s_.gm();
    // Received values are kept apart in the Got fields; this handler does not touch Lives or
    // SelectedLevel.
    g.GotLives = m.Lives;
    g.GotSelectedLevel = m.SelectedLevel;
}

// ------------------------------------------------------------------ case 1


void Replication::Handle(const SceneChange& m, int32_t) {
    GeneralScr& g = s_.gm();
    const std::vector<std::string>& build = s_.world().scenes().buildList();
    // The index is used on the build list below, so it is checked before any state changes. With
    // five scenes, 0 to 4 pass and -1 or 5 is refused.
    if (m.SceneIdx < 0 || static_cast<size_t>(m.SceneIdx) >= build.size())
        throw WireError("scene change to build index " + std::to_string(m.SceneIdx) +
                        ", which this build does not have");
    // Recorded even when the scene is already active and the handler returns without loading.
    g.GetSceneID = m.SceneIdx;
    g.GetIsRestartInt = m.IsRestart;
    // Already there (the host's welcome to a player who followed it in on
    // its own): a reload would throw away this player's hero and progress.
    if (m.IsRestart != 1 && m.SceneIdx == s_.world().scenes().activeSceneBuildIndex()) return;
    g.IsRestart = m.IsRestart == 1;
    // On from a level to the next one or the end: the host used the exit.
    const std::string& here = s_.world().scenes().activeSceneName();
    const std::string& there = build[static_cast<size_t>(m.SceneIdx)];
    // With levels A, B and C, going from B to C marks B as finished, while going from B back to A
    // marks nothing. A move to "EndGame" finishes whichever listed level is active. The name is
    // stored before LoadScene, while it still names the level being left.
    for (size_t i = 0; i < g.Levels.size(); ++i)
        if (g.Levels[i].Name == here && m.IsRestart != 1 &&
            ((i + 1 < g.Levels.size() && g.Levels[i + 1].Name == there) || there == "EndGame"))
            g.FinishedLevel = here;
    s_.world().scenes().LoadScene(there);
}

}  // namespace karvoth
