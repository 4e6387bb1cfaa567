// The hero's buttons ("Sit", "Flashlight", "Use"), the cross-hair and the
// wardrobe: hiding in one and stepping out of it.
#include <cmath>

#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Camera.h"
#include "engine/ui/Image.h"
#include "player/HeroScr.h"
#include "player/TouchStickScr.h"
#include "ui/CanvasScr.h"
#include "util/UniScrsAnim.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {
CanvasScr* Hud(const Handle<GameObject>& canvas) {
    return canvas ? canvas->GetComponent<CanvasScr>() : nullptr;
}
}  // namespace

// Callers must expect null and skip the touch-look handling then.
TouchStickScr* HeroScr::TouchStick() const {
    CanvasScr* hud = Hud(CanvasObj);
    if (!hud || !hud->RightStick) return nullptr;
    // Hidden on a desktop: its pause would never run out there.
    auto* stick = hud->RightStick->GetComponent<TouchStickScr>();
    return stick && stick->isActiveAndEnabled() ? stick : nullptr;
}

// Dispatches by action name. Closing the note comes first, so the same press still does its own
// work afterwards.
void HeroScr::OnInputAction(const InputCallbackContext& arg) {
    if (!arg.action) return;
    const std::string& name = arg.action->name();
    CanvasScr* hud = Hud(CanvasObj);
    // Any of the three buttons closes a note that is being read.
    if (hud && hud->NoteImgObj && hud->NoteImgObj->activeSelf()) hud->HideNote();

    if (name == "Sit") {
        // Ignored inside a wardrobe, where StayInShkaf keeps the hero standing.
        if (!IsInShkaf) IsSit = !IsSit;
        return;
    }
    if (name == "Flashlight") {
        if (IsDie) return;
        IsLight = !IsLight;
        PlayAndAnnounce(IsLight ? kFlashlightOn : kFlashlightOff);
        return;
    }
    if (name != "Use") return;
    // Comes before the selection test, so the hero can step out even with nothing selected.
    LeaveShkafOnUse();
    if (!SelectedItemObj) return;
    UseSelected();
}

// Starts the way out: swaps IsInShkaf for IsOuting, which makes PlayerMovement keep standing
// aside, and stores the exit point that LeaveShkaf walks to. Does nothing unless the hero is
// inside a remembered wardrobe.
void HeroScr::LeaveShkafOnUse() {
    GameObject* shkaf = SavedSelectedItemObj.get();
    if (!shkaf || !IsInShkaf) return;
    IsInShkaf = false;
    IsOuting = true;
    ItemsScr* item = ItemOf(shkaf);
    if (item && item->IsShkaf) {
        UniScrs::PlayAnimU(shkaf->GetComponent<Animator>(), "OpenShkaf", true, 0.25f);
        if (item->OutPointObj) PointOut = item->OutPointObj->transform().position();
        // Only the single game or the server frees the wardrobe directly; a client sends a message
        // instead.
        if (_GeneralScr && (!_GeneralScr->IsMultiplayer || _GeneralScr->IsServer))
            item->IsBusy = false;
        else if (_GeneralScr)
            _GeneralScr->SendExitShkaf(shkaf);
        if (_GeneralScr)
            _GeneralScr->PlaySoundAtPoint(kWardrobeDoor, shkaf->transform().position(), 1.0f);
        // Ends any pause left from entering, so touch look works again at once.
        if (TouchStickScr* stick = TouchStick()) stick->WaitTime = 0.0f;
    }
}

// Applies "Use" to the selected item in stages: show a note, operate furniture, pick up a small
// item, revive at a capsule. The stages are not exclusive, and IsDie decides which of the later
// ones apply.
void HeroScr::UseSelected() {
    GameObject* obj = SelectedItemObj.get();
    ItemsScr* item = ItemOf(obj);
    if (!item || !_GeneralScr) return;
    GeneralScr& gm = *_GeneralScr;

    if (item->IsSmallItem && item->ItemIdx == ItemType::Note) {
        if (CanvasScr* hud = Hud(CanvasObj); hud && hud->NoteImgObj) {
            // The picture changes only when the index lies inside NoteImgs; otherwise the panel
            // opens with the sprite it had.
            if (auto* img = hud->NoteImgObj->GetComponent<Image>();
                img && item->NoteImgIdx >= 0 &&
                item->NoteImgIdx < static_cast<int32_t>(item->NoteImgs.size()))
                img->sprite = item->NoteImgs[static_cast<size_t>(item->NoteImgIdx)];
            hud->NoteImgObj->SetActive(true);
        }
        PlayAndAnnounce(kNoteRead);
    }

    // True only for a multiplayer device that is not the server; such a device asks for a wardrobe
    // instead of opening it.
    const bool client = gm.IsMultiplayer && !gm.IsServer;
    if (!IsDie) {
        if (item->IsDoor)
            gm.OpenDoor(obj, false);
        else if (item->IsSeif)
            gm.OpenSeif(obj);
        else if (item->IsDesc)
            gm.OpenTumba(obj);
        else if (item->IsShkaf && client)
            gm.SendAskShkaf(obj);
        else if (item->IsShkaf) {
            gm.OpenShkaf(obj, false);
            if (TouchStickScr* stick = TouchStick()) {
                // The view swings to the wardrobe's facing; touch look waits meanwhile.
                stick->WaitTime = 0.6f;
                stick->rotationX1 = obj->transform().eulerAngles().y;
                stick->previousInputPositions.clear();
            }
        }
        if (client) gm.SendUseItem(obj);
    }
    // An item taken by the use above may be gone now.
    if (!SelectedItemObj) return;

    // Busy items and dead heroes are refused, so nothing is picked up twice or after death.
    if (item->IsSmallItem && !item->IsBusy && !IsDie) {
        if (item->IsKey && client) {
            gm.SendUseItem(obj);  // the host decides who gets the key
        } else {
            // The server announces a key with the taker's PlayerID before taking it itself.
            if (gm.IsMultiplayer && gm.IsServer && item->IsKey) gm.SendFlyKey(obj, PlayerID);
            gm.TakeKey(obj, CameraObj ? CameraObj->transform().position() : transform().position());
        }
    }

    // Revival needs a dead hero and at least one of the manager's Lives: with 1 left the hero gets
    // up and 0 remain, and the next attempt is refused. Clearing IsDie also lets Die work again,
    // since it returns at once for a dead hero.
    if (item->IsCapsula && IsDie && gm.Lives >= 1) {
        IsDie = false;
        gm.Lives -= 1;
        gm.HeroRevive();
        NotVisibleTime = 6.0f;
        PlayAndAnnounce(kRevival);
    }
}

// Finds the item the camera looks at and stores it in SelectedItemObj for UseSelected and
// HighlightItems. The selection is rebuilt on each call, so looking away, or having no camera,
// clears it.
void HeroScr::CrossHair() {
    CanvasScr* hud = Hud(CanvasObj);
    GameObject* selected = nullptr;
    bool needsKey = false;
    if (CameraObj) {
        const Transform& eye = CameraObj->transform();
        RaycastHit hit;
        // The hit object itself must be the item: a wall in front of it blocks the selection, and
        // nothing beyond 3 is reached.
        if (Physics(engine()).Raycast(eye.position(), eye.forward(), hit, 3.0f)) {
            GameObject* obj = hit.gameObject();
            ItemsScr* item = obj && obj->CompareTag("Items") ? ItemOf(obj) : nullptr;
            // Revival capsules answer only a dead hero.
            if (item && (!item->IsCapsula || IsDie)) {
                selected = obj;
                // Doors look for an inventory record with 1 and the lock's ItemKey, safes for one
                // with 2. A missing key changes only the cross-hair; the item stays selected.
                needsKey = (item->IsDoor && item->IsLocked && !IsHasKey(1, item->ItemKey)) ||
                           (item->IsSeif && item->IsLocked && !IsHasKey(2, item->ItemKey));
            }
        }
    }
    SelectedItemObj = selected;
    if (hud) hud->SelectCross(selected != nullptr, needsKey);
}

// Draws the hero to the wardrobe's centre at 6 units a second, keeping its own height, and turns
// it to the wardrobe's yaw.
void HeroScr::StayInShkaf() {
    if (CanvasScr* hud = Hud(CanvasObj)) hud->SelectCross(true, false);
    GameObject* shkaf = SavedSelectedItemObj.get();
    if (!shkaf) return;
    const float dt = engine().time().deltaTime();
    Vector3 me = transform().position();
    Vector3 centre = shkaf->transform().position();
    transform().SetPosition(Vector3::MoveTowards(me, Vector3(centre.x, me.y, centre.z), 6.0f * dt));
    Vector3 e = transform().eulerAngles();
    // At 300 degrees a second a half turn takes 0.6 s, the same number UseSelected puts into
    // WaitTime.
    RotateQ = Quaternion::RotateTowards(
        transform().rotation(), Quaternion::Euler(e.x, shkaf->transform().eulerAngles().y, e.z),
        300.0f * dt);
    // The turn is applied only while the touch look is paused; afterwards, or without a touch
    // stick, the hero may look around freely.
    if (TouchStickScr* stick = TouchStick(); stick && stick->WaitTime > 0.0f)
        transform().SetRotation(RotateQ);
    IsSit = false;
}

// Moves the hero toward PointOut at 2 units a second without changing its height. PlayerMovement
// returns early while IsOuting is set, so the two do not compete.
void HeroScr::LeaveShkaf() {
    const float dt = engine().time().deltaTime();
    Vector3 me = transform().position();
    Vector3 out(PointOut.x, me.y, PointOut.z);
    transform().SetPosition(Vector3::MoveTowards(me, out, 2.0f * dt));
    if (UniScrs::SqrtDistance3(transform().position(), out) < 0.5f) {
        // The wardrobe's collider is switched on only near the exit point; doing it earlier could
        // catch the hero inside the box.
        if (GameObject* shkaf = SavedSelectedItemObj.get())
            if (auto* box = shkaf->GetComponent<BoxCollider>()) box->SetEnabled(true);
        IsOuting = false;
    }
}

// Visits all items and not just the selected one, so the previous highlight goes out when the
// selection moves or becomes empty.
void HeroScr::HighlightItems() {
    for (GameObject* obj : engine().FindGameObjectsWithTag("Items"))
        if (ItemsScr* item = ItemOf(obj); item && item->IsSmallItem)
            item->SelectItem(obj == SelectedItemObj.get());
}

}  // namespace karvoth
