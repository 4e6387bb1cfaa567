// The game manager's inventory list and its item operations, which the item
// rules of the world (world/ItemActions) carry out.
#include "core/GeneralScr.h"
#include "core/Seams.h"

namespace karvoth {

// Answers key lookups from the Items list and hands the world operations on to the attached item
// rules. IsHasKey and DropItem match an entry by both its index and its key. The pick-up, opening
// and checking calls go through itemRules_, so they do nothing until AttachItemRules has set it.
bool GeneralScr::IsHasKey(int32_t ItemIdx, int32_t ItemKey) const {
    for (const Item& i : Items)
        if (i.ItemIdx == ItemIdx && i.ItemKey == ItemKey) return true;
    return false;
}

void GeneralScr::DropItem(int32_t ItemIdx, int32_t ItemKey) {
    // Goes from the back because erase shifts later entries down: with matches at 1 and 2, erasing
    // 2 leaves 1 in place, while a forward walk would skip the second.
    for (size_t i = Items.size(); i-- > 0;)
        if (Items[i].ItemIdx == ItemIdx && Items[i].ItemKey == ItemKey)
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
}

void GeneralScr::AttachItemRules(ItemRulesPort* rules) {
    itemRules_ = rules;
}

void GeneralScr::DetachItemRules(ItemRulesPort* rules) {
    // A late detach from rules that were already replaced leaves the newer ones attached.
    if (itemRules_ == rules) itemRules_ = nullptr;
}

#define KARVOTH_TO_RULES(call) \
    do {                       \
        if (itemRules_) itemRules_->call; \
    } while (false)
void GeneralScr::PickUpItem(GameObject* ItemPicked) { KARVOTH_TO_RULES(PickUpItem(ItemPicked)); }
void GeneralScr::TakeKey(GameObject* TakeObj, Vector3 FlyPos) { KARVOTH_TO_RULES(TakeKey(TakeObj, FlyPos)); }
void GeneralScr::OpenDoor(GameObject* DoorObj, bool IsClient) { KARVOTH_TO_RULES(OpenDoor(DoorObj, IsClient)); }
void GeneralScr::OpenTumba(GameObject* tumbaObj) { KARVOTH_TO_RULES(OpenTumba(tumbaObj)); }
void GeneralScr::OpenSeif(GameObject* SeifObj) { KARVOTH_TO_RULES(OpenSeif(SeifObj)); }
void GeneralScr::OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy) { KARVOTH_TO_RULES(OpenShkaf(ShkafObj, IsCheckBusy)); }
void GeneralScr::CheckInventory() { KARVOTH_TO_RULES(CheckInventory()); }
void GeneralScr::CheckShkafs() { KARVOTH_TO_RULES(CheckShkafs()); }
void GeneralScr::CheckBugKeys() { KARVOTH_TO_RULES(CheckBugKeys()); }
#undef KARVOTH_TO_RULES

}  // namespace karvoth
