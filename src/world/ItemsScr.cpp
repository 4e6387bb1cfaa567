/*
 * Sets up a world item at Start, then handles its highlight and its flight when taken. Start
 * stores the normal surface in StartMaterial, which SelectItem needs to undo a highlight. PickUp
 * only records the destination and starts a timer; Update does the moving, and the item is removed
 * by arrival or by the timer, whichever comes first.
 */
#include "world/ItemsScr.h"

#include <cstdio>

#include "core/GeneralScr.h"
#include "core/PositionKey.h"
#include "engine/core/Engine.h"
#include "engine/physics/Collider.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "util/UniScrsAnim.h"

namespace karvoth {

namespace {

// Gives null when there are too few children, which SetLabel accepts, so items lacking the
// expected parts simply stay unlabelled.
GameObject* Child(GameObject& obj, int i) {
    Transform& t = obj.transform();
    return i < t.childCount() ? &t.GetChild(i)->gameObject() : nullptr;
}

void SetLabel(GameObject* obj, const std::string& text) {
    if (!obj) return;
    if (auto* label = obj->GetComponent<TextMesh>()) label->text = text;
}

std::string TwoDigits(int32_t n) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", n);
    return buf;
}

}  // namespace

ItemsScr* ItemOf(GameObject* obj) {
    return obj ? obj->GetComponent<ItemsScr>() : nullptr;
}

ItemsScr::ItemsScr() {
    // Invoke in PickUp finds the method by this string, so both spellings must match.
    Bind("_Destroy", [this] { _Destroy(); });
}

MeshRenderer* ItemsScr::SurfaceRenderer() const {
    if (auto* own = GetComponent<MeshRenderer>()) return own;
    return GetComponentInChildren<MeshRenderer>(true);
}

void ItemsScr::Start() {
    _GeneralScr = FindGeneralScr(engine());

    if (IsSmallItem) {
        if (MeshRenderer* r = SurfaceRenderer()) StartMaterial = r->sharedMaterial();
    }
    // Runs after the small-item case, so with both flags set the first child's surface is the one
    // kept.
    if (IsCapsula) {
        if (GameObject* first = Child(gameObject(), 0))
            if (auto* r = first->GetComponent<MeshRenderer>()) StartMaterial = r->sharedMaterial();
    }
    if (ItemIdx == ItemType::KeyCard) SetLabel(Child(gameObject(), 0), GeneralScr::NumToLet(ItemKey));
    if (ItemIdx == ItemType::SafeKey) SetLabel(Child(gameObject(), 0), TwoDigits(ItemKey));
    // The lock is read only here; locking a door later adds no letters.
    if (IsDoor && IsLocked) {
        SetLabel(Child(gameObject(), 2), GeneralScr::NumToLet(ItemKey));
        SetLabel(Child(gameObject(), 3), GeneralScr::NumToLet(ItemKey));
    }
    if (IsSeif && IsLocked)
        if (GameObject* second = Child(gameObject(), 1)) SetLabel(Child(*second, 1), TwoDigits(ItemKey));

    // The key is computed once from the starting position and does not follow the item when it
    // moves.
    PositionKey k = ComputePositionKey(transform().position());
    XX = k.XX;
    YY = k.YY;
    ZZ = k.ZZ;
    LongID = k.Key;
}

void ItemsScr::Update() {
    if (!IsFlyToPoint) return;
    Vector3 at = transform().position();
    // The limit is a squared distance, so 0.5 means about 0.71 units.
    if (UniScrs::SqrtDistance3(at, _PointTo) > kArriveSqr) {
        transform().SetPosition(
            Vector3::MoveTowards(at, _PointTo, kFlySpeed * engine().time().deltaTime()));
    } else {
        engine().Destroy(&gameObject());
    }
}

// Writes only when the surface differs, so repeating the same call changes nothing.
void ItemsScr::SelectItem(bool IsTrue) {
    MeshRenderer* r = SurfaceRenderer();
    if (!r) return;
    const std::shared_ptr<Material>& want = IsTrue ? SelectMaterial : StartMaterial;
    // Without a highlight surface the item keeps its look rather than going grey.
    if (want && r->sharedMaterial() != want) r->SetSharedMaterial(want);
}

void ItemsScr::PickUp(Vector3 FlyPos) {
    _PointTo = FlyPos;
    IsFlyToPoint = true;
    if (auto* box = GetComponent<BoxCollider>()) box->SetEnabled(false);
    // At 8 units per second, 0.25 s covers about 2 units, so an item taken from farther away
    // vanishes in flight.
    Invoke("_Destroy", kDestroyDelay);
}

void ItemsScr::_Destroy() {
    engine().Destroy(&gameObject());
}

std::string ItemsScr::KindName() const {
    // The flag outranks ItemIdx, so a capsule is named as one whatever its number.
    if (IsCapsula) return "capsule";
    switch (ItemIdx) {
        case ItemType::KeyCard:
            return "key card";
        case ItemType::SafeKey:
            return "safe key";
        case ItemType::Battery:
            return "battery";
        case ItemType::OxygenBalloon:
            return "oxygen balloon";
        case ItemType::Door:
        case ItemType::DoorUnchecked:
            return IsExit ? "exit door" : "door";
        case ItemType::Safe:
            return "safe";
        case ItemType::Drawer:
            return "drawer";
        case ItemType::Wardrobe:
            return "wardrobe";
        case ItemType::Note:
            return "note";
        default:
            return "item";
    }
}

}  // namespace karvoth
