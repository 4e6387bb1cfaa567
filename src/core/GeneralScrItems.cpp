// The game manager's item operations: taking small items and keys, doors,
// drawers, safes and wardrobes, and the inventory row.
#include "core/GeneralScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

// placeholder: items
void GeneralScr::PickUpItem(GameObject*) {}
// placeholder: items
void GeneralScr::TakeKey(GameObject*, Vector3) {}
// placeholder: items
void GeneralScr::OpenDoor(GameObject*, bool) {}
// placeholder: items
void GeneralScr::OpenTumba(GameObject*) {}
// placeholder: items
void GeneralScr::OpenSeif(GameObject*) {}
// placeholder: items
void GeneralScr::OpenShkaf(GameObject*, bool) {}
// placeholder: items
bool GeneralScr::IsHasKey(int32_t, int32_t) const { return false; }
// placeholder: items
void GeneralScr::CheckInventory() {}
// placeholder: items
void GeneralScr::CheckShkafs() {}

}  // namespace karvoth
