/*
 * Moves one selection through the controls of the page in force and shows it with a frame. Update
 * works in a fixed order: follow a page change, drop a selection that can no longer be used, let
 * mouse movement end keyboard mode, then turn keys, pad and stick into at most one action. Moves
 * go through Candidates, which lists the page's controls afresh, and end in Select, which swaps
 * the hover state and places the frame. keyboardMode_ decides whether the frame shows; the
 * selection itself outlives a switch to the mouse.
 */
#include "ui/UiNavigator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Ui.h"

namespace karvoth {

namespace {

bool Navigable(GameObject& obj) {
    if (!obj.activeInHierarchy() || obj.isPendingDestroy()) return false;
    if (auto* b = obj.GetComponent<Button>(); b && b->isActiveAndEnabled() && b->interactable())
        return true;
    if (auto* f = obj.GetComponent<InputField>(); f && f->isActiveAndEnabled() && f->interactable())
        return true;
    return false;
}

// A hidden object ends the walk for its whole branch, and a parent is listed before its children.
void Collect(GameObject& obj, std::vector<GameObject*>& out) {
    if (!obj.activeInHierarchy()) return;
    if (Navigable(obj)) out.push_back(&obj);
    for (Transform* c : obj.transform().children()) Collect(c->gameObject(), out);
}

Vector2 CentreOf(GameObject* obj) {
    auto* rt = obj->GetComponent<RectTransform>();
    return rt ? rt->worldRect().center() : Vector2{};
}

// Feeds the button a made-up pointer event, so a highlight from the keys goes through the same
// handlers as the mouse; an input field gets none.
void Hover(GameObject* obj, bool on) {
    if (!obj) return;
    if (auto* b = obj->GetComponent<Button>()) {
        PointerEventData e;
        e.target = obj;
        if (on)
            b->OnPointerEnter(e);
        else
            b->OnPointerExit(e);
    }
}

}  // namespace

GameObject* UiNavigator::Scope() const {
    // The order of Scopes is the priority: with two pages shown, the earlier entry is navigated.
    for (const auto& s : Scopes)
        if (s && s->activeInHierarchy()) return s.get();
    return navigateWithoutScope ? &gameObject() : nullptr;
}

std::vector<GameObject*> UiNavigator::Candidates() const {
    std::vector<GameObject*> out;
    GameObject* scope = Scope();
    if (!scope) return out;
    // Positions must be current before the sort below and the distances in Move read them.
    Ui(engine()).UpdateLayout();
    Collect(*scope, out);
    // Reading order: top to bottom, then left to right (rows within 20 px).
    std::stable_sort(out.begin(), out.end(), [](GameObject* a, GameObject* b) {
        Vector2 pa = CentreOf(a), pb = CentreOf(b);
        if (std::fabs(pa.y - pb.y) > 20.0f) return pa.y > pb.y;
        return pa.x < pb.x;
    });
    return out;
}

void UiNavigator::Select(GameObject* obj) {
    GameObject* old = selected_.get();
    if (old != obj) {
        Hover(old, false);
        selected_ = obj;
        Hover(obj, true);
    }
    PlaceFrame();
}

void UiNavigator::PlaceFrame() {
    if (!SelectionFrame) return;
    GameObject* sel = selected_.get();
    auto* rt = sel ? sel->GetComponent<RectTransform>() : nullptr;
    if (!rt || !keyboardMode_) {
        SelectionFrame->SetActive(false);
        return;
    }
    auto* frame = SelectionFrame->GetComponent<RectTransform>();
    Canvas* canvas = frame ? frame->canvas() : nullptr;
    if (!frame || !canvas) return;
    // The frame is an outline drawn over everything on the canvas; it is
    // placed on the control's screen rectangle.
    Rect r = rt->worldRect();
    float k = canvas->scaleFactor();
    frame->anchorMin = frame->anchorMax = frame->pivot = {0.5f, 0.5f};
    // The rectangle is in screen pixels and sizeDelta in canvas units, hence the division; 16 adds
    // 8 units per side. A 200 pixel wide control at scale 2 gets a frame of 116 units.
    frame->sizeDelta = Vector2(r.width / k + 16.0f, r.height / k + 16.0f);
    frame->SetScreenPosition(r.center());
    SelectionFrame->SetActive(true);
}

void UiNavigator::Move(Vector2 dir) {
    std::vector<GameObject*> all = Candidates();
    if (all.empty()) return;
    GameObject* cur = selected_.get();
    if (!cur || std::find(all.begin(), all.end(), cur) == all.end()) {
        Select(all.front());
        return;
    }
    Vector2 from = CentreOf(cur);
    GameObject* best = nullptr;
    float bestScore = 1e30f;
    for (GameObject* c : all) {
        if (c == cur) continue;
        Vector2 d = CentreOf(c) - from;
        float along = d.x * dir.x + d.y * dir.y;
        // Controls level with or behind the current one are out. Sideways distance counts double:
        // going up, a control at (0, 100) scores 100 and one at (40, 60) scores 60 + 80 = 140, so
        // the farther but straighter one wins.
        if (along <= 1.0f) continue;
        float across = std::fabs(d.x * dir.y - d.y * dir.x);
        float score = along + 2.0f * across;
        if (score < bestScore) bestScore = score, best = c;
    }
    if (best) Select(best);
}

void UiNavigator::Step(int by) {
    std::vector<GameObject*> all = Candidates();
    if (all.empty()) return;
    auto it = std::find(all.begin(), all.end(), selected_.get());
    int n = static_cast<int>(all.size());
    // With nothing selected, a forward step goes from -1 to 0, the first control, and a backward
    // step from 0 to -1, which the wrap below turns into n - 1, the last.
    int i = it == all.end() ? (by > 0 ? -1 : 0) : static_cast<int>(it - all.begin());
    Select(all[static_cast<size_t>(((i + by) % n + n) % n)]);
}

void UiNavigator::Activate() {
    GameObject* sel = selected_.get();
    if (!sel || !Navigable(*sel)) return;
    if (auto* b = sel->GetComponent<Button>()) {
        b->Press();
    } else if (auto* f = sel->GetComponent<InputField>()) {
        f->ActivateInputField();
    }
}

void UiNavigator::Update() {
    GameObject* scope = Scope();
    if (scope != lastScope_.get()) {
        // A new page: start from its first control when driven by keys.
        lastScope_ = scope;
        // Sent while the old control is still known, or it would keep its hover look.
        Hover(selected_.get(), false);
        selected_.reset();
        if (scope && keyboardMode_) {
            std::vector<GameObject*> all = Candidates();
            if (!all.empty()) Select(all.front());
        }
    }
    if (selected_ && !Navigable(*selected_)) selected_.reset();
    PlaceFrame();
    if (!scope) return;

    InputSystem& in = Input(engine());
    UiSystem& ui = Ui(engine());
    Keyboard* kb = in.keyboard();
    Gamepad* pad = in.gamepad();
    Mouse* mouse = in.mouse();
    // The mouse moving hands control back to the pointer.
    if (mouse) {
        // The first reading is just recorded, so the pointer's starting position does not count as
        // movement.
        if (mouseSeen_ && mouse->position != lastMouse_ && keyboardMode_) {
            keyboardMode_ = false;
            PlaceFrame();
        }
        lastMouse_ = mouse->position;
        mouseSeen_ = true;
    }
    if (suspended && suspended()) return;
    // The Enter or Escape that ended an edit belongs to the field.
    const bool typedLastFrame = typing_;
    typing_ = ui.wantsTextInput();
    if (ui.wantsTextInput()) {
        // Typing: Tab still leaves the field for the next control.
        if (kb && (*kb)[Key::Tab].wasPressedThisFrame) {
            ui.SetFocus(nullptr);
            keyboardMode_ = true;
            Step(1);
        }
        return;
    }

    auto pressed = [&](Key k) { return kb && (*kb)[k].wasPressedThisFrame; };
    auto padPressed = [&](GamepadButton b) { return pad && (*pad)[b].wasPressedThisFrame; };
    Vector2 dir;
    if (pressed(Key::UpArrow) || padPressed(GamepadButton::DpadUp)) dir = {0, 1};
    if (pressed(Key::DownArrow) || padPressed(GamepadButton::DpadDown)) dir = {0, -1};
    if (pressed(Key::LeftArrow) || padPressed(GamepadButton::DpadLeft)) dir = {-1, 0};
    if (pressed(Key::RightArrow) || padPressed(GamepadButton::DpadRight)) dir = {1, 0};
    // The left stick repeats while held.
    if (pad && dir == Vector2{}) {
        Vector2 s = pad->leftStick;
        Vector2 held;
        // The longer axis wins and a tie goes to vertical: (0.7, 0.65) moves right.
        if (std::fabs(s.y) > 0.6f && std::fabs(s.y) >= std::fabs(s.x)) held = {0, s.y > 0 ? 1.0f : -1.0f};
        else if (std::fabs(s.x) > 0.6f) held = {s.x > 0 ? 1.0f : -1.0f, 0};
        // A push acts at once, again after about 0.4 seconds, then about every 0.15. Letting go
        // zeroes the wait. Unscaled time keeps this running while the game clock is stopped.
        if (held == Vector2{}) {
            repeat_ = 0;
        } else if (held != heldDir_ || repeat_ <= 0) {
            dir = held;
            repeat_ = held != heldDir_ ? 0.4f : 0.15f;
        } else {
            repeat_ -= engine().time().unscaledDeltaTime();
        }
        heldDir_ = held;
    }
    const bool shift = kb && ((*kb)[Key::LeftShift].isPressed || (*kb)[Key::RightShift].isPressed);
    const bool tab = pressed(Key::Tab);
    const bool ok = !typedLastFrame && (pressed(Key::Enter) || pressed(Key::Space) ||
                                        padPressed(GamepadButton::South));
    const bool back = !typedLastFrame && (pressed(Key::Escape) || padPressed(GamepadButton::East));

    if (dir != Vector2{} || tab) {
        keyboardMode_ = true;
        if (tab)
            Step(shift ? -1 : 1);
        else
            Move(dir);
    } else if (ok) {
        keyboardMode_ = true;
        // With nothing highlighted, the first press picks a control instead of pressing one.
        if (!selected_) {
            Step(1);
        } else {
            Activate();
        }
    } else if (back && onBack) {
        onBack();
    }
    // Needed when Move finds no target: Select was not called, yet keyboard mode may just have
    // begun.
    PlaceFrame();
}

}  // namespace karvoth
