// The game manager's item operations: taking small items and keys, doors,
// drawers, safes and wardrobes, and the inventory row.
#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"
#include "util/UniScrsAnim.h"
#include "world/InvItemScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

// Does nothing for an object that has no BoxCollider.
void SetBoxEnabled(GameObject& obj, bool on) {
    if (auto* box = obj.GetComponent<BoxCollider>()) box->SetEnabled(on);
}

// Sounds of items are heard by this player only, at the item, at full volume.
Vector3 At(GameObject& obj) {
    return obj.transform().position();
}

}  // namespace

// Type and key number must both match, so a key card numbered 2 does not open a safe that wants
// safe key 2.
bool GeneralScr::IsHasKey(int32_t ItemIdx, int32_t ItemKey) const {
    for (const Item& i : Items)
        if (i.ItemIdx == ItemIdx && i.ItemKey == ItemKey) return true;
    return false;
}

void GeneralScr::DropItem(int32_t ItemIdx, int32_t ItemKey) {
    // Walking from the back means an erase shifts only entries already visited. Three entries are
    // visited as 2, 1, 0, and an empty list ends at once without the unsigned index wrapping into
    // use. Every duplicate of the key goes, not just one.
    for (size_t i = Items.size(); i-- > 0;)
        if (Items[i].ItemIdx == ItemIdx && Items[i].ItemKey == ItemKey)
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
}

// Only the two key types become entries in Items; batteries and balloons just raise a counter, and
// other types only play the sound. The object itself is not changed here, which is left to the
// caller.
void GeneralScr::PickUpItem(GameObject* ItemPicked) {
    ItemsScr* item = ItemOf(ItemPicked);
    if (!item) return;
    PlaySound(Snd::PickUp, 1.0f);
    switch (item->ItemIdx) {
        case ItemType::KeyCard:
        case ItemType::SafeKey:
            Items.emplace_back(item->ItemIdx, item->ItemKey);
            break;
        case ItemType::Battery:
            ++EnergyBatteries;
            break;
        case ItemType::OxygenBalloon:
            ++OxygenBalloons;
            break;
        default:
            break;
    }
}

void GeneralScr::TakeKey(GameObject* TakeObj, Vector3 FlyPos) {
    ItemsScr* item = ItemOf(TakeObj);
    if (!item) return;
    // The three steps touch different things: the mark and the final PickUp act on the item, while
    // PickUpItem in between records it with the manager.
    item->IsBusy = true;
    PickUpItem(TakeObj);
    item->PickUp(FlyPos);
}

// Used directly and by the host on behalf of a client through GetUseItem. With IsClient set, the
// lock check, the use of the card and the sounds still happen, but the door object here is left as
// it is.
void GeneralScr::OpenDoor(GameObject* DoorObj, bool IsClient) {
    ItemsScr* door = ItemOf(DoorObj);
    if (!door || !door->IsDoor || door->IsOpened) return;
    // A locked door without its card only rattles; nothing has changed at this point, so the
    // player can come back with the card.
    if (door->IsLocked && !IsHasKey(ItemType::KeyCard, door->ItemKey)) {
        PlaySoundAtPoint(Snd::Locked, At(*DoorObj), 1.0f);
        return;
    }
    if (!door->IsExit) {
        if (door->IsLocked) {
            DropItem(ItemType::KeyCard, door->ItemKey);  // the card is used up
            PlaySoundAtPoint(Snd::KeyUnlock, At(*DoorObj), 1.0f);
        }
        if (!IsClient && !door->IsOpened) {
            // IsOpened is what stops a second use, through the test at the top; IsLocked is not
            // cleared when the card is spent.
            door->IsOpened = true;
            UniScrs::PlayAnimU(DoorObj->GetComponent<Animator>(), "DoorOpen", false, 0.0f);
            // With its collider off the doorway is walkable for the monsters too.
            SetBoxEnabled(*DoorObj, false);
        }
    } else if (IsClientPlayer()) {
        // The host moves everybody; a client only asks for the level after its own.
        const std::string& active = engine().scenes().activeSceneName();
        for (size_t i = 0; i < Levels.size(); ++i)
            if (Levels[i].Name == active) {
                // A client at index 2 asks for 3. On the last of five levels it asks for 5, which
                // GetAskNextLevel on the host turns into EndGame. If the active scene is not in
                // Levels, nothing is asked.
                SendAskNextLevel(static_cast<int32_t>(i) + 1);
                break;
            }
    } else {
        // The exit stays unopened and its key card stays held.
        LoadNextLevel();
    }
    PlaySoundAtPoint(Snd::DoorUse, At(*DoorObj), 1.0f);
}

void GeneralScr::OpenTumba(GameObject* tumbaObj) {
    ItemsScr* drawer = ItemOf(tumbaObj);
    if (!drawer || !drawer->IsDesc) return;
    Animator* anim = tumbaObj->GetComponent<Animator>();
    // A drawer still moving ignores use.
    if (!UniScrs::IsAnimCompleteU(anim, 0)) return;
    // The old state is kept because the flip comes first, while the clip and the sound below both
    // depend on what the drawer was before.
    const bool wasOpen = drawer->IsOpened;
    drawer->IsOpened = !wasOpen;
    UniScrs::PlayAnimU(anim, wasOpen ? "DescClose" : "DescOpen", false, 0.0f);
    PlaySoundAtPoint(wasOpen ? Snd::DrawerClose : Snd::DrawerOpen, At(*tumbaObj), 1.0f);
}

void GeneralScr::OpenSeif(GameObject* SeifObj) {
    ItemsScr* safe = ItemOf(SeifObj);
    if (!safe || !safe->IsSeif || safe->IsOpened) return;
    // The same rule as for doors, but with safe keys: without the matching one, the safe and the
    // inventory stay as they were.
    if (safe->IsLocked && !IsHasKey(ItemType::SafeKey, safe->ItemKey)) {
        PlaySoundAtPoint(Snd::Locked, At(*SeifObj), 1.0f);
        return;
    }
    // Spent only after the check above has passed. An unlocked safe takes no key, even if a
    // matching one is held.
    if (safe->IsLocked) DropItem(ItemType::SafeKey, safe->ItemKey);
    safe->IsOpened = true;
    UniScrs::PlayAnimU(SeifObj->GetComponent<Animator>(), "DoorOpen", false, 0.0f);
    SetBoxEnabled(*SeifObj, false);
    PlaySoundAtPoint(Snd::SafeOpen, At(*SeifObj), 1.0f);
}

void GeneralScr::OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy) {
    HeroScr* hero = CurrentHero ? CurrentHero->GetComponent<HeroScr>() : nullptr;
    ItemsScr* shkaf = ItemOf(ShkafObj);
    // These tests and the two below come before the first change, so a refused call leaves both
    // the hero and the wardrobe untouched.
    if (!hero || !shkaf || !shkaf->IsShkaf) return;
    // IsCheckBusy: the host already reserved it for this player.
    if (shkaf->IsBusy && !IsCheckBusy) return;
    // A hero already inside, or still on the way out, cannot enter a second wardrobe.
    if (hero->IsInShkaf || hero->IsOuting) return;
    hero->SavedSelectedItemObj = ShkafObj;
    SetBoxEnabled(*ShkafObj, false);
    hero->IsInShkaf = true;
    UniScrs::PlayAnimU(ShkafObj->GetComponent<Animator>(), "OpenShkaf", true, 0.25f);
    if (!IsClientPlayer()) shkaf->IsBusy = true;  // a client's copy follows the host
    PlaySoundAtPoint(Snd::WardrobeDoor, At(*ShkafObj), 1.0f);
}

// Brings the row of slots in line with Items in two passes: first a slot is made for each entry
// that lacks one, then slots whose entry has gone are destroyed. Matching goes by type and key, so
// two equal entries share one slot.
void GeneralScr::CheckInventory() {
    CanvasObj = engine().Find("Canvas");
    if (!CanvasObj) return;
    auto* canvas = CanvasObj->GetComponent<CanvasScr>();
    GameObject* row = canvas ? canvas->Inventory.get() : nullptr;
    if (!row) return;

    auto slotOf = [](Transform* t) { return t->gameObject().GetComponent<InvItemScr>(); };
    for (const Item& entry : Items) {
        IsExists = false;
        for (Transform* child : row->transform().children()) {
            InvItemScr* slot = slotOf(child);
            _InvItemScr = slot;
            // A slot already marked for destruction may still be among the children. Counting it
            // as present would leave the entry with no slot once it goes.
            if (slot && !child->gameObject().isPendingDestroy() && slot->ItemIdx == entry.ItemIdx &&
                slot->ItemKey == entry.ItemKey) {
                IsExists = true;
                break;
            }
        }
        if (IsExists) continue;
        if (entry.ItemIdx == ItemType::KeyCard)
            KeyObjIdx = 0;
        else if (entry.ItemIdx == ItemType::SafeKey)
            KeyObjIdx = 1;
        // any other type: the template used last
        if (KeyObjIdx < 0 || static_cast<size_t>(KeyObjIdx) >= GuiItemsToCreate.size() ||
            !GuiItemsToCreate[static_cast<size_t>(KeyObjIdx)]) {
            // Only this entry is skipped; since it still has no slot, a later call tries it again.
            engine().log().Warning("CheckInventory: no slot template " + std::to_string(KeyObjIdx));
            continue;
        }
        GameObject* created = engine().Instantiate(GuiItemsToCreate[static_cast<size_t>(KeyObjIdx)],
                                                   &row->transform(), false);
        CreatedInvItem = created;
        if (!created) continue;
        InvItemScr* slot = created->GetComponent<InvItemScr>();
        if (!slot) slot = created->AddComponent<InvItemScr>();
        // The slot must carry its entry's type and key: the second pass below destroys slots that
        // IsHasKey does not recognise, and the next call would otherwise build another.
        slot->ItemIdx = entry.ItemIdx;
        slot->ItemKey = entry.ItemKey;
    }

    const auto& children = row->transform().children();
    // Going from the end keeps the remaining indexes valid should Destroy shorten the list.
    // Children without an InvItemScr are left alone.
    for (size_t i = children.size(); i-- > 0;) {
        InvItemScr* slot = slotOf(children[i]);
        if (!slot || children[i]->gameObject().isPendingDestroy()) continue;
        if (!IsHasKey(slot->ItemIdx, slot->ItemKey)) engine().Destroy(&children[i]->gameObject());
    }
    // The last slot looked at may be one that was just destroyed, so the pointer is not kept.
    _InvItemScr = nullptr;
}

// Meant to run once per frame: the wait below is summed from frame times, so calling it more often
// would shorten the ten seconds.
void GeneralScr::CheckShkafs() {
    if (IsClientPlayer()) return;  // the host owns the wardrobes
    IsShkafBusy = false;
    IsHeroesInShkaf = false;
    CollectedHeroes = engine().FindGameObjectsWithTag("Heroes");
    for (GameObject* h : CollectedHeroes)
        if (auto* hero = h->GetComponent<HeroScr>(); hero && hero->IsInShkaf) {
            IsHeroesInShkaf = true;
            // Any hero inside any wardrobe restarts the wait for all of them, so a release needs a
            // full stretch with nobody inside.
            TimeFreeSkaf = 0.0f;
        }
    ItemsFinded = engine().FindGameObjectsWithTag("Items");
    for (GameObject* o : ItemsFinded)
        if (ItemsScr* it = ItemOf(o); it && it->IsShkaf && it->IsBusy) IsShkafBusy = true;
    // A reservation nobody used (a client granted a wardrobe that never
    // entered, or a lost leave message) is released after 10 s.
    if (!IsHeroesInShkaf && TimeFreeSkaf > 10.0f) {
        // Releases every busy wardrobe at once, since the single timer does not tell which
        // reservation is the old one.
        for (GameObject* o : ItemsFinded)
            if (ItemsScr* it = ItemOf(o); it && it->IsShkaf && it->IsBusy) it->IsBusy = false;
        TimeFreeSkaf = 0.0f;
    }
    // Time counts only while something is reserved; free wardrobes do not bring a release closer.
    if (IsShkafBusy) TimeFreeSkaf += engine().time().deltaTime();
}

}  // namespace karvoth
