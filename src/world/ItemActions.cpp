// The item rules of the world, for the game manager's item operations:
// taking small items and keys, doors, drawers, safes and wardrobes, the
// inventory row of the HUD, wardrobe reservations, missing keys after a host
// change and the revival capsules' look.
#include "world/ItemActions.h"

#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"
#include "util/UniScrsAnim.h"
#include "world/InvItemScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

void SetBoxEnabled(GameObject& obj, bool on) {
    if (auto* box = obj.GetComponent<BoxCollider>()) box->SetEnabled(on);
}

// Sounds of items are heard by this player only, at the item, at full volume.
Vector3 At(GameObject& obj) {
    return obj.transform().position();
}

// Both renderers of a capsule (its first and second children) get `m`.
void SetCapsuleSurface(GameObject& capsule, const std::shared_ptr<Material>& m) {
    Transform& t = capsule.transform();
    for (int i = 0; i < 2 && i < t.childCount(); ++i)
        if (auto* r = t.GetChild(i)->gameObject().GetComponent<MeshRenderer>())
            r->SetSharedMaterial(m);
}

}  // namespace

void ItemActions::Awake() {
    gm_ = GetComponent<GeneralScr>();
    if (gm_) gm_->AttachItemRules(this);
}

void ItemActions::OnDestroy() {
    if (gm_) gm_->DetachItemRules(this);
}

void ItemActions::PickUpItem(GameObject* ItemPicked) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    ItemsScr* item = ItemOf(ItemPicked);
    if (!item) return;
    g.PlaySound(Snd::PickUp, 1.0f);
    switch (item->ItemIdx) {
        case ItemType::KeyCard:
        case ItemType::SafeKey:
            g.Items.emplace_back(item->ItemIdx, item->ItemKey);
            break;
        case ItemType::Battery:
            ++g.EnergyBatteries;
            break;
        case ItemType::OxygenBalloon:
            ++g.OxygenBalloons;
            break;
        default:
            break;
    }
}

void ItemActions::TakeKey(GameObject* TakeObj, Vector3 FlyPos) {
    if (!gm_) return;
    ItemsScr* item = ItemOf(TakeObj);
    if (!item) return;
    item->IsBusy = true;
    PickUpItem(TakeObj);
    item->PickUp(FlyPos);
}

void ItemActions::OpenDoor(GameObject* DoorObj, bool IsClient) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    ItemsScr* door = ItemOf(DoorObj);
    if (!door || !door->IsDoor || door->IsOpened) return;
    if (door->IsLocked && !g.IsHasKey(ItemType::KeyCard, door->ItemKey)) {
        g.PlaySoundAtPoint(Snd::Locked, At(*DoorObj), 1.0f);
        return;
    }
    if (!door->IsExit) {
        if (door->IsLocked) {
            g.DropItem(ItemType::KeyCard, door->ItemKey);  // the card is used up
            g.PlaySoundAtPoint(Snd::KeyUnlock, At(*DoorObj), 1.0f);
        }
        if (!IsClient && !door->IsOpened) {
            door->IsOpened = true;
            UniScrs::PlayAnimU(DoorObj->GetComponent<Animator>(), "DoorOpen", false, 0.0f);
            // With its collider off the doorway is walkable for the monsters too.
            SetBoxEnabled(*DoorObj, false);
        }
    } else if (g.IsClientPlayer()) {
        // The host moves everybody; a client only asks for the level after its own.
        const std::string& active = g.engine().scenes().activeSceneName();
        for (size_t i = 0; i < g.Levels.size(); ++i)
            if (g.Levels[i].Name == active) {
                g.SendAskNextLevel(static_cast<int32_t>(i) + 1);
                break;
            }
    } else {
        // The exit stays unopened and its key card stays held.
        g.LoadNextLevel();
    }
    g.PlaySoundAtPoint(Snd::DoorUse, At(*DoorObj), 1.0f);
}

void ItemActions::OpenTumba(GameObject* tumbaObj) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    ItemsScr* drawer = ItemOf(tumbaObj);
    if (!drawer || !drawer->IsDesc) return;
    Animator* anim = tumbaObj->GetComponent<Animator>();
    // A drawer still moving ignores use.
    if (!UniScrs::IsAnimCompleteU(anim, 0)) return;
    const bool wasOpen = drawer->IsOpened;
    drawer->IsOpened = !wasOpen;
    UniScrs::PlayAnimU(anim, wasOpen ? "DescClose" : "DescOpen", false, 0.0f);
    g.PlaySoundAtPoint(wasOpen ? Snd::DrawerClose : Snd::DrawerOpen, At(*tumbaObj), 1.0f);
}

void ItemActions::OpenSeif(GameObject* SeifObj) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    ItemsScr* safe = ItemOf(SeifObj);
    if (!safe || !safe->IsSeif || safe->IsOpened) return;
    if (safe->IsLocked && !g.IsHasKey(ItemType::SafeKey, safe->ItemKey)) {
        g.PlaySoundAtPoint(Snd::Locked, At(*SeifObj), 1.0f);
        return;
    }
    if (safe->IsLocked) g.DropItem(ItemType::SafeKey, safe->ItemKey);
    safe->IsOpened = true;
    UniScrs::PlayAnimU(SeifObj->GetComponent<Animator>(), "DoorOpen", false, 0.0f);
    SetBoxEnabled(*SeifObj, false);
    g.PlaySoundAtPoint(Snd::SafeOpen, At(*SeifObj), 1.0f);
}

void ItemActions::OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy) {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    HeroScr* hero = g.CurrentHero ? g.CurrentHero->GetComponent<HeroScr>() : nullptr;
    ItemsScr* shkaf = ItemOf(ShkafObj);
    if (!hero || !shkaf || !shkaf->IsShkaf) return;
    // IsCheckBusy: the host already reserved it for this player.
    if (shkaf->IsBusy && !IsCheckBusy) return;
    if (hero->IsInShkaf || hero->IsOuting) return;
    hero->SavedSelectedItemObj = ShkafObj;
    SetBoxEnabled(*ShkafObj, false);
    hero->IsInShkaf = true;
    UniScrs::PlayAnimU(ShkafObj->GetComponent<Animator>(), "OpenShkaf", true, 0.25f);
    if (!g.IsClientPlayer()) shkaf->IsBusy = true;  // a client's copy follows the host
    g.PlaySoundAtPoint(Snd::WardrobeDoor, At(*ShkafObj), 1.0f);
}

void ItemActions::CheckInventory() {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    g.CanvasObj = g.engine().Find("Canvas");
    if (!g.CanvasObj) return;
    auto* canvas = g.CanvasObj->GetComponent<CanvasScr>();
    GameObject* row = canvas ? canvas->Inventory.get() : nullptr;
    if (!row) return;

    auto slotOf = [](Transform* t) { return t->gameObject().GetComponent<InvItemScr>(); };
    for (const Item& entry : g.Items) {
        g.IsExists = false;
        for (Transform* child : row->transform().children()) {
            InvItemScr* slot = slotOf(child);
            g._InvItemScr = slot;
            if (slot && !child->gameObject().isPendingDestroy() && slot->ItemIdx == entry.ItemIdx &&
                slot->ItemKey == entry.ItemKey) {
                g.IsExists = true;
                break;
            }
        }
        if (g.IsExists) continue;
        if (entry.ItemIdx == ItemType::KeyCard)
            g.KeyObjIdx = 0;
        else if (entry.ItemIdx == ItemType::SafeKey)
            g.KeyObjIdx = 1;
        // any other type: the template used last
        if (g.KeyObjIdx < 0 || static_cast<size_t>(g.KeyObjIdx) >= g.GuiItemsToCreate.size() ||
            !g.GuiItemsToCreate[static_cast<size_t>(g.KeyObjIdx)]) {
            g.engine().log().Warning("CheckInventory: no slot template " + std::to_string(g.KeyObjIdx));
            continue;
        }
        GameObject* created = g.engine().Instantiate(g.GuiItemsToCreate[static_cast<size_t>(g.KeyObjIdx)],
                                                   &row->transform(), false);
        g.CreatedInvItem = created;
        if (!created) continue;
        InvItemScr* slot = created->GetComponent<InvItemScr>();
        if (!slot) slot = created->AddComponent<InvItemScr>();
        slot->ItemIdx = entry.ItemIdx;
        slot->ItemKey = entry.ItemKey;
    }

    const auto& children = row->transform().children();
    for (size_t i = children.size(); i-- > 0;) {
        InvItemScr* slot = slotOf(children[i]);
        if (!slot || children[i]->gameObject().isPendingDestroy()) continue;
        if (!g.IsHasKey(slot->ItemIdx, slot->ItemKey)) g.engine().Destroy(&children[i]->gameObject());
    }
    g._InvItemScr = nullptr;
}

void ItemActions::CheckShkafs() {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    if (g.IsClientPlayer()) return;  // the host owns the wardrobes
    g.IsShkafBusy = false;
    g.IsHeroesInShkaf = false;
    g.CollectedHeroes = g.engine().FindGameObjectsWithTag("Heroes");
    for (GameObject* h : g.CollectedHeroes)
        if (auto* hero = h->GetComponent<HeroScr>(); hero && hero->IsInShkaf) {
            g.IsHeroesInShkaf = true;
            g.TimeFreeSkaf = 0.0f;
        }
    g.ItemsFinded = g.engine().FindGameObjectsWithTag("Items");
    for (GameObject* o : g.ItemsFinded)
        if (ItemsScr* it = ItemOf(o); it && it->IsShkaf && it->IsBusy) g.IsShkafBusy = true;
    // A reservation nobody used (a client granted a wardrobe that never
    // entered, or a lost leave message) is released after 10 s.
    if (!g.IsHeroesInShkaf && g.TimeFreeSkaf > 10.0f) {
        for (GameObject* o : g.ItemsFinded)
            if (ItemsScr* it = ItemOf(o); it && it->IsShkaf && it->IsBusy) it->IsBusy = false;
        g.TimeFreeSkaf = 0.0f;
    }
    if (g.IsShkafBusy) g.TimeFreeSkaf += g.engine().time().deltaTime();
}

void ItemActions::CheckBugKeys() {
    if (!gm_) return;
    GeneralScr& g = *gm_;
    g.ItemsFinded = g.engine().FindGameObjectsWithTag("Items");
    std::vector<ItemsScr*> doors, safes, cards, safeKeys;
    for (GameObject* o : g.ItemsFinded) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it) continue;
        // Only a lock needs its key: an unlocked door or safe (an exit door
        // among them, which is never marked opened) would otherwise hand the
        // new host a card for key 0.
        if (it->ItemIdx == ItemType::Door && !it->IsOpened && it->IsLocked)
            doors.push_back(it);
        else if (it->ItemIdx == ItemType::Safe && !it->IsOpened && it->IsLocked)
            safes.push_back(it);
        else if (it->ItemIdx == ItemType::KeyCard)
            cards.push_back(it);
        else if (it->ItemIdx == ItemType::SafeKey)
            safeKeys.push_back(it);
    }
    auto repair = [&g](const std::vector<ItemsScr*>& locks, const std::vector<ItemsScr*>& keys,
                         int32_t keyType) {
        for (ItemsScr* lock : locks) {
            bool inWorld = false;
            for (ItemsScr* k : keys) inWorld = inWorld || k->ItemKey == lock->ItemKey;
            if (inWorld) continue;
            bool held = false;
            for (const Item& i : g.Items)
                held = held || (i.ItemIdx == keyType && i.ItemKey == lock->ItemKey);
            if (!held) g.Items.emplace_back(keyType, lock->ItemKey);
        }
    };
    repair(doors, cards, ItemType::KeyCard);
    repair(safes, safeKeys, ItemType::SafeKey);
}

void ItemActions::ShowCapsules(bool throughWalls) {
    if (!gm_) return;
    for (GameObject* o : gm_->engine().FindGameObjectsWithTag("Items"))
        if (ItemsScr* it = ItemOf(o); it && it->IsCapsula)
            SetCapsuleSurface(*o, throughWalls ? it->ThroughWallsMat : it->StartMaterial);
}

}  // namespace karvoth
