/*
 * Keeps an object's tag, active state and components in step with the engine. Effective activity
 * depends on the whole parent chain, so SetActive compares it before and after, and the engine is
 * told only when it flips. Components are owned here; the engine registers raw pointers.
 */
#include "engine/core/GameObject.h"

#include "engine/core/Component.h"
#include "engine/core/Engine.h"

namespace karvoth {

GameObject::GameObject(Engine& engine, std::string name, uint64_t serial)
    : engine_(engine), transform_(*this), name_(std::move(name)), serial_(serial) {}

GameObject::~GameObject() = default;

void GameObject::SetTag(std::string t) {
    if (t == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(t);
    engine_.Retagged(*this, old);
}

bool GameObject::activeInHierarchy() const {
    for (const Transform* t = &transform_; t; t = t->parent())
        if (!t->gameObject().activeSelf_) return false;
    return true;
}

void GameObject::SetActive(bool active) {
    if (active == activeSelf_) return;
    // Taken before the flag changes. Under an inactive parent it is false both times, so nothing
    // is activated.
    bool wasActive = activeInHierarchy();
    activeSelf_ = active;
    HierarchyChanged(wasActive);
}

void GameObject::HierarchyChanged(bool wasActive) {
    bool isActive = activeInHierarchy();
    if (!wasActive && isActive) engine_.ActivateHierarchy(*this);
    if (wasActive && !isActive) engine_.DeactivateHierarchy(*this);
}

void GameObject::Attach(std::unique_ptr<Component> c) {
    Component* raw = c.get();
    // Set before Register, since the component's accessors dereference it.
    raw->gameObject_ = this;
    components_.push_back(std::move(c));
    engine_.Register(raw);
}

bool GameObject::SendMessage(std::string_view method) {
    bool any = false;
    // Copy: the operation may add components.
    std::vector<Component*> list;
    for (auto& c : components_) list.push_back(c.get());
    for (Component* c : list)
        if (!c->pendingDestroy_ && c->HasMethod(method)) {
            // Set before the guarded call, so an operation that throws still counts as found.
            any = true;
            engine_.Guarded(name_ + "." + std::string(method), [&] { c->CallMethod(method); });
        }
    return any;
}

}  // namespace karvoth
