/*
 * Runs the interface: it orders canvases, applies layout, hit-tests graphics and delivers pointer
 * and keyboard input. A pointer event starts with a raycast over the draw list. FindHandler then
 * climbs from the hit object to one that handles the event, and Dispatch calls that object's
 * components. State per pointer id links a press to its later release and click. Keyboard input
 * goes to the one focused field. With followInput set, PreUpdate turns device state into the same
 * calls that a window back end would push.
 */
#include "engine/ui/UiSystem.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/RectTransform.h"

namespace karvoth {

namespace {

// A canvas below another enabled canvas is visited as part of that one's tree. Counting it as a
// root as well would draw it twice. A disabled canvas above does not count.
bool IsRootCanvas(const Canvas* c) {
    for (Transform* t = c->transform().parent(); t; t = t->parent())
        if (auto* up = t->gameObject().GetComponent<Canvas>(); up && up->enabled()) return false;
    return true;
}

// Parents before children, siblings in order: the drawing order of one canvas.
// The children of an object are taken when it is visited, as a visit may
// reparent (layout never does, but listeners might); one stack serves the
// whole walk.
template <class Fn>
void VisitActive(GameObject& root, Fn&& fn) {
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject& obj = *stack.back();
        stack.pop_back();
        // Skipping an object here also skips its whole subtree, since its children are never
        // pushed.
        if (!obj.activeSelf() || obj.isPendingDestroy()) continue;
        fn(obj);
        const std::vector<Transform*>& kids = obj.transform().children();
        // Pushed in reverse so that the first sibling is popped first. With children A and B, A
        // and everything under it is visited before B.
        for (auto k = kids.rbegin(); k != kids.rend(); ++k) stack.push_back(&(*k)->gameObject());
    }
}

}  // namespace

UiSystem& Ui(Engine& engine) {
    if (auto* s = engine.GetSystem<UiSystem>()) return *s;
    // The input system goes first in the frame, so the interface reads this
    // frame's presses in its own PreUpdate.
    Input(engine);
    return engine.AddSystem(std::make_unique<UiSystem>(engine));
}

void UiSystem::AddCanvas(Canvas* c) {
    // The list holds plain pointers that Canvases() follows, so a canvas must be removed before it
    // is destroyed.
    if (std::find(canvases_.begin(), canvases_.end(), c) == canvases_.end()) canvases_.push_back(c);
}

void UiSystem::RemoveCanvas(Canvas* c) {
    std::erase(canvases_, c);
}

std::vector<Canvas*> UiSystem::Canvases() const {
    std::vector<Canvas*> out;
    for (Canvas* c : canvases_)
        if (c->isActiveAndEnabled() && !c->isPendingDestroy() && IsRootCanvas(c)) out.push_back(c);
    std::stable_sort(out.begin(), out.end(), [](const Canvas* a, const Canvas* b) {
        // Canvases with equal sorting orders go by serial, lower first, so the order in which they
        // were registered does not affect drawing.
        if (a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->gameObject().serial() < b->gameObject().serial();
    });
    return out;
}

void UiSystem::UpdateLayout() {
    for (Canvas* c : Canvases())
        VisitActive(c->gameObject(), [&](GameObject& obj) {
            for (LayoutGroup* g : obj.GetComponents<LayoutGroup>())
                if (g->enabled()) engine_.Guarded(obj.name(), " layout", [&] { g->ApplyLayout(); });
        });
}

std::vector<Graphic*> UiSystem::DrawList() {
    // Layout runs before graphics are collected, so hit tests built on this list see up-to-date
    // rectangles.
    UpdateLayout();
    std::vector<Graphic*> out;
    for (Canvas* c : Canvases())
        VisitActive(c->gameObject(), [&](GameObject& obj) {
            for (Graphic* g : obj.GetComponents<Graphic>())
                if (g->enabled()) out.push_back(g);
        });
    return out;
}

std::vector<GameObject*> UiSystem::RaycastAll(Vector2 screenPoint) {
    std::vector<Graphic*> list = DrawList();
    std::vector<GameObject*> out;
    // Walks the drawing order backwards, as what is drawn last lies on top. An object with several
    // graphics under the point is listed once, at the place of its top-most one.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Graphic* g = *it;
        if (!g->raycastTarget) continue;
        if (!g->rectTransform().ContainsScreenPoint(screenPoint)) continue;
        GameObject* obj = &g->gameObject();
        if (std::find(out.begin(), out.end(), obj) == out.end()) out.push_back(obj);
    }
    return out;
}

GameObject* UiSystem::Raycast(Vector2 screenPoint) {
    std::vector<GameObject*> all = RaycastAll(screenPoint);
    return all.empty() ? nullptr : all.front();
}

bool UiSystem::IsPointerOverGameObject(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it != pointers_.end() && it->second.overUi && it->second.hovered;
}

Vector2 UiSystem::pointerPosition(int pointerId) const {
    auto it = pointers_.find(pointerId);
    return it == pointers_.end() ? Vector2{} : it->second.position;
}

// Returns the object rather than the component, so a press on a label inside a button can resolve
// to the button. Disabled components and those waiting for destruction do not count, and a null
// start gives null.
GameObject* UiSystem::FindHandler(GameObject* from, UiEventKind kind) const {
    for (Transform* t = from ? &from->transform() : nullptr; t; t = t->parent()) {
        GameObject& obj = t->gameObject();
        for (const auto& c : obj.components()) {
            if (c->isPendingDestroy() || !c->isActiveAndEnabled()) continue;
            if (auto* h = dynamic_cast<UiEventHandler*>(c.get()); h && h->HandlesUiEvent(kind))
                return &obj;
        }
    }
    return nullptr;
}

void UiSystem::Dispatch(GameObject* target, UiEventKind kind, const PointerEventData& e) {
    if (!target) return;
    std::vector<Component*> list;
    // Walks a copy, because a handler may change the object's component list while it runs. The
    // state checks come right before each call, so a component disabled by an earlier handler is
    // skipped.
    for (const auto& c : target->components()) list.push_back(c.get());
    for (Component* c : list) {
        if (c->isPendingDestroy() || !c->isActiveAndEnabled()) continue;
        auto* h = dynamic_cast<UiEventHandler*>(c);
        if (!h || !h->HandlesUiEvent(kind)) continue;
        engine_.Guarded(target->name() + " pointer event", [&] {
            switch (kind) {
                case UiEventKind::PointerDown:
                    h->OnPointerDown(e);
                    break;
                case UiEventKind::PointerUp:
                    h->OnPointerUp(e);
                    break;
                case UiEventKind::PointerClick:
                    h->OnPointerClick(e);
                    break;
                case UiEventKind::PointerEnter:
                    h->OnPointerEnter(e);
                    break;
                case UiEventKind::PointerExit:
                    h->OnPointerExit(e);
                    break;
            }
        });
    }
}

PointerEventData UiSystem::MakeEvent(const PointerState& p, int id, GameObject* target) const {
    PointerEventData e;
    e.pointerId = id;
    e.position = p.position;
    e.pressPosition = p.pressPosition;
    e.target = target;
    // Read from the pointer state, so callers must update hovered before they build an event.
    e.raycastHit = p.hovered.get();
    return e;
}

void UiSystem::UpdateHover(PointerState& p, int id, GameObject* hit) {
    p.hovered = hit;
    p.overUi = hit != nullptr;
    GameObject* enter = FindHandler(hit, UiEventKind::PointerEnter);
    GameObject* old = p.enterTarget.get();
    // Compares handlers, not hit elements. Moving from a button's icon to its label finds the same
    // handler and sends neither exit nor enter.
    if (enter == old) return;
    // Handlers of enter and exit live on the same components; exit goes to
    // the object that was entered, whether or not it still wants exits.
    p.enterTarget = enter;
    // By now the state already describes the new position, so the exit event's raycastHit is the
    // element moved to, not the one left.
    if (old) Dispatch(old, UiEventKind::PointerExit, MakeEvent(p, id, old));
    if (enter) Dispatch(enter, UiEventKind::PointerEnter, MakeEvent(p, id, enter));
}

void UiSystem::PointerMove(Vector2 screenPoint, int pointerId) {
    PointerState& p = pointers_[pointerId];
    p.position = screenPoint;
    UpdateHover(p, pointerId, Raycast(screenPoint));
}

void UiSystem::PointerDown(Vector2 screenPoint, int pointerId) {
    PointerState& p = pointers_[pointerId];
    p.position = screenPoint;
    p.pressPosition = screenPoint;
    GameObject* hit = Raycast(screenPoint);
    // Hover is brought up to date first, so enter arrives before the press even for a finger that
    // was never seen moving.
    UpdateHover(p, pointerId, hit);
    p.down = true;
    GameObject* press = FindHandler(hit, UiEventKind::PointerDown);
    // The three targets are looked up separately, as different ancestors may handle press, release
    // and click. They are remembered because the release may happen elsewhere.
    p.pressTarget = press;
    p.upTarget = FindHandler(hit, UiEventKind::PointerUp);
    p.clickTarget = FindHandler(hit, UiEventKind::PointerClick);
    // A press anywhere but on the focused field ends its edit.
    InputField* keep = press ? press->GetComponent<InputField>() : nullptr;
    // The old edit ends before the press is dispatched, so it is closed by the time the pressed
    // object reacts.
    if (InputField* f = focused(); f && f != keep) SetFocus(nullptr);
    if (press) Dispatch(press, UiEventKind::PointerDown, MakeEvent(p, pointerId, press));
}

void UiSystem::PointerUp(Vector2 screenPoint, int pointerId) {
    PointerState& p = pointers_[pointerId];
    p.position = screenPoint;
    GameObject* hit = Raycast(screenPoint);
    // Sets the hover fields directly instead of calling UpdateHover, so that release and click are
    // delivered before any enter or exit. A release without a press sends neither of them.
    p.hovered = hit;
    p.overUi = hit != nullptr;
    if (p.down) {
        // The release goes to what was pressed, wherever the pointer is now;
        // the click only when the release lands on the same handler.
        if (GameObject* up = p.upTarget.get())
            Dispatch(up, UiEventKind::PointerUp, MakeEvent(p, pointerId, up));
        GameObject* click = p.clickTarget.get();
        // Compares handlers too: pressing a button's icon and releasing on its label is still a
        // click on the button.
        if (click && FindHandler(hit, UiEventKind::PointerClick) == click)
            Dispatch(click, UiEventKind::PointerClick, MakeEvent(p, pointerId, click));
    }
    p.down = false;
    p.pressTarget.reset();
    p.upTarget.reset();
    p.clickTarget.reset();
    if (pointerId == kMousePointerId) {
        UpdateHover(p, pointerId, hit);
    } else {
        // A lifted finger no longer hovers anything.
        UpdateHover(p, pointerId, nullptr);
        p.overUi = hit != nullptr;
    }
}

void UiSystem::Click(Vector2 screenPoint, int pointerId) {
    PointerDown(screenPoint, pointerId);
    PointerUp(screenPoint, pointerId);
}

// A field that was disabled or no longer reports focus reads as null here even while the handle
// still points to it, so it gets no text or keys.
InputField* UiSystem::focused() const {
    InputField* f = focused_.get();
    return f && f->isActiveAndEnabled() && f->isFocused() ? f : nullptr;
}

void UiSystem::SetFocus(InputField* field) {
    InputField* old = focused_.get();
    // Focusing the same field again changes nothing, so its caret stays where it is.
    if (old == field) return;
    // Changed before EndEdit, so code that runs during the end of the edit already finds the new
    // field in the handle.
    focused_ = field;
    if (old) old->EndEdit();
    if (field) {
        field->focused_ = true;
        // Puts the caret after the last character: a field holding five characters starts at 5.
        field->caret_ = field->characterCount();
        field->RefreshDisplay();
    }
}

void UiSystem::TextInput(std::string_view utf8) {
    if (InputField* f = focused()) f->InsertText(utf8);
}

void UiSystem::KeyDown(UiKey key) {
    if (InputField* f = focused()) f->KeyDown(key);
}

void UiSystem::PreUpdate(float) {
    if (followInput) FollowInput();
}

void UiSystem::FollowInput() {
    InputSystem* in = engine_.GetSystem<InputSystem>();
    if (!in) return;

    if (Keyboard* kb = in->keyboard()) {
        // Subscribes once, on the first frame that finds a keyboard. The subscription stays when
        // followInput is switched off, which is why the callback tests the flag itself.
        if (!textHooked_) {
            textHooked_ = true;
            kb->onTextInput.Subscribe([this](const std::string& text) {
                if (followInput) TextInput(text);
            });
        }
        static constexpr std::pair<Key, UiKey> kKeys[] = {
            {Key::Backspace, UiKey::Backspace}, {Key::Delete, UiKey::Delete},
            {Key::LeftArrow, UiKey::Left},      {Key::RightArrow, UiKey::Right},
            {Key::Home, UiKey::Home},           {Key::End, UiKey::End},
            {Key::Enter, UiKey::Enter},         {Key::Escape, UiKey::Escape},
        };
        if (focused())
            for (const auto& [key, uiKey] : kKeys)
                if ((*kb)[key].wasPressedThisFrame) KeyDown(uiKey);
    }

    Mouse* mouse = in->mouse();
    if (mouse && !engine_.platform().cursorLocked) {
        Vector2 pos = mouse->position;
        // The first position is reported even if it equals the initial lastMouse_; after that,
        // only changes are.
        if (!mouseSeen_ || pos != lastMouse_) PointerMove(pos);
        mouseSeen_ = true;
        lastMouse_ = pos;
        const ButtonControl& left = mouse->leftButton;
        bool down = left.wasPressedThisFrame, up = left.wasReleasedThisFrame;
        // Both in one frame: a tap, unless the button is held again at the end.
        if (down && up && left.isPressed) {
            PointerUp(pos);
            PointerDown(pos);
        } else {
            if (down) PointerDown(pos);
            if (up) PointerUp(pos);
        }
    }

    // Collects this frame's touches to compare with the last frame's. A new id is a press and a
    // changed position is a move; an unchanged touch sends nothing.
    std::map<int, Vector2> now;
    if (Touchscreen* ts = in->touchscreen())
        for (const Touch& t : ts->touches()) {
            if (!t.isInProgress()) continue;
            now[t.touchId] = t.screenPosition;
            auto seen = touchesSeen_.find(t.touchId);
            if (seen == touchesSeen_.end())
                PointerDown(t.screenPosition, t.touchId);
            else if (seen->second != t.screenPosition)
                PointerMove(t.screenPosition, t.touchId);
        }
    // With ids 3 and 4 seen last frame and only 4 now, 3 is released at its last known position
    // and its pointer state is dropped. Without a touchscreen the new map is empty, so all earlier
    // touches are released.
    for (const auto& [id, last] : touchesSeen_)
        if (!now.count(id)) {
            PointerUp(last, id);
            pointers_.erase(id);
        }
    touchesSeen_ = std::move(now);
}

// Keep layout current for game code that reads rectangles next frame.
void UiSystem::Render(float) {
    UpdateLayout();
}

}  // namespace karvoth
