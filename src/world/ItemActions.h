#pragma once
// The item rules on "GeneralObj" (doors, drawers, safes, wardrobes, taking
// things, the inventory row, wardrobe reservations): the game manager's item
// operations forward here. It attaches itself to the manager of its object.
#include <string_view>

#include "core/Seams.h"
#include "engine/core/Component.h"

namespace karvoth {

class GeneralScr;

class ItemActions : public Component, public ItemRulesPort {
public:
    std::string_view SnapshotName() const override { return "ItemActions"; }
    void Awake() override;
    void OnDestroy() override;

    void PickUpItem(GameObject* ItemPicked) override;
    void TakeKey(GameObject* TakeObj, Vector3 FlyPos) override;
    void OpenDoor(GameObject* DoorObj, bool IsClient) override;
    void OpenTumba(GameObject* tumbaObj) override;
    void OpenSeif(GameObject* SeifObj) override;
    void OpenShkaf(GameObject* ShkafObj, bool IsCheckBusy) override;
    void CheckInventory() override;
    void CheckShkafs() override;
    void CheckBugKeys() override;
    void ShowCapsules(bool throughWalls) override;

private:
    GeneralScr* gm_ = nullptr;
};

}  // namespace karvoth
