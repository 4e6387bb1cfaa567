#include "world/ItemsScr.h"

namespace karvoth {

// placeholder: items
void ItemsScr::SelectItem(bool) {}
// placeholder: items
void ItemsScr::PickUp(Vector3) {}

}  // namespace karvoth
