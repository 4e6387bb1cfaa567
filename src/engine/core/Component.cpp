/*
 * Lets a component switch itself on and off, run operations bound by name, and start timed work.
 * Delayed calls and coroutines are kept in the engine's own lists, each entry tagged with its
 * owner and life token; the engine's frame step later fires or resumes them.
 */
#include "engine/core/Component.h"

#include "engine/core/Engine.h"

namespace karvoth {

void Component::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    // Before Awake, or while inactive, only the flag changes; Awaken and ActivateHierarchy read it
    // later to decide on OnEnable.
    if (!awoken_ || !gameObject_->activeInHierarchy()) return;
    if (on)
        engine().CallOnEnable(this);
    else
        engine().CallOnDisable(this);
}

void Component::Bind(std::string method, std::function<void()> fn) {
    methods_[std::move(method)] = std::move(fn);
}

bool Component::HasMethod(std::string_view method) const {
    return methods_.find(std::string(method)) != methods_.end();
}

bool Component::CallMethod(std::string_view method) {
    auto it = methods_.find(std::string(method));
    if (it == methods_.end()) return false;
    auto fn = it->second;  // the call may rebind
    fn();
    return true;
}

void Component::Invoke(std::string_view method, float delay) { InvokeRepeating(method, delay, -1.0f); }

void Component::InvokeRepeating(std::string_view method, float delay, float rate) {
    Engine& e = engine();
    if (!HasMethod(method)) {
        e.log().Warning(name() + ": no operation '" + std::string(method) + "' to invoke");
        return;
    }
    // A negative rate marks a single call, which is how Invoke uses it; rate 0 becomes 0.001 s. A
    // negative delay counts as 0.
    e.invokes_.push_back(Engine::InvokeEntry{this, LifeToken(), std::string(method),
                                             e.time().timeAsDouble() + std::max(0.0f, delay),
                                             rate < 0.0f ? -1.0 : std::max(1e-3, double(rate)),
                                             e.nextInvokeSeq_++});
}

void Component::CancelInvoke(std::string_view method) {
    // Only marks; RunInvokes erases later, so cancelling from inside an invoked call leaves its
    // vector in place.
    for (auto& i : engine().invokes_)
        if (i.owner == this && i.method == method) i.cancelled = true;
}

void Component::CancelInvoke() { engine().CancelInvokesOf(this); }

bool Component::IsInvoking(std::string_view method) const {
    for (const auto& i : engine().invokes_)
        if (i.owner == this && !i.cancelled && i.method == method) return true;
    return false;
}

int Component::StartCoroutine(Task task) {
    Engine& e = engine();
    Task::Handle h = task.Release();
    if (!h) return 0;
    // Set before the first Resume, because Wait and NextFrame read the clock as they suspend.
    h.promise().time = &e.time();
    int id = ++e.nextCoroutineId_;
    Engine::CoroutineEntry entry{this, LifeToken(), id, h};
    // Run to the first wait now; keep it only if it did not finish.
    if (e.Resume(entry)) e.coroutines_.push_back(entry);
    return id;
}

void Component::StopCoroutine(int id) {
    for (auto& c : engine().coroutines_)
        if (c.owner == this && c.id == id && c.handle) {
            c.handle.destroy();
            c.handle = {};
        }
}

void Component::StopAllCoroutines() { engine().StopCoroutinesOf(this); }

}  // namespace karvoth
