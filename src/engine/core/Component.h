#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

#include "engine/core/Coroutine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace karvoth {

class Engine;

// A behaviour attached to a GameObject. The engine calls, in this order:
// Awake once when the object is first active (after its whole template is
// built), OnEnable, Start before its first frame, then FixedUpdate on each
// physics step, Update and LateUpdate every frame; OnDisable and OnDestroy at
// the end. A call that throws is logged and abandoned; the game goes on.
class Component : public Object {
public:
    Component() = default;
    ~Component() override = default;

    GameObject& gameObject() const { return *gameObject_; }
    Transform& transform() const { return gameObject_->transform(); }
    Engine& engine() const { return gameObject_->engine(); }
    const std::string& name() const { return gameObject_->name(); }

    bool enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const { return enabled_ && gameObject_->activeInHierarchy(); }

    template <class T>
    T* GetComponent() const { return gameObject_->GetComponent<T>(); }
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        return gameObject_->GetComponentInChildren<T>(includeInactive);
    }
    template <class T>
    T* GetComponentInParent() const { return gameObject_->GetComponentInParent<T>(); }

    // --- Operations by name: delayed calls, animation events, scripted events.
    bool HasMethod(std::string_view method) const;
    // Calls a bound operation at once; false when this component has none by that name.
    bool CallMethod(std::string_view method);
    void Invoke(std::string_view method, float delay);
    void InvokeRepeating(std::string_view method, float delay, float rate);
    void CancelInvoke(std::string_view method);
    void CancelInvoke();
    bool IsInvoking(std::string_view method) const;

    // --- Timed sequences.
    // Runs the task up to its first wait now; returns an id for StopCoroutine.
    int StartCoroutine(Task task);
    void StopCoroutine(int id);
    void StopAllCoroutines();

    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    // The application went to the background (true: minimised, focus lost,
    // a phone's home screen) or came back (false); sent to active components
    // by Engine::NotifyApplicationPause.
    virtual void OnApplicationPause(bool paused) { (void)paused; }

    // --- Headless snapshot (tools and tests; never called in a frame).
    // The key this component shows under in an object's "components"; empty
    // (the default) keeps it out of the snapshot.
    virtual std::string_view SnapshotName() const { return {}; }
    // Fills `out` (null on entry) with the state worth showing: the fields a
    // test or a bot reads back. Set `out = true` when the name alone says enough.
    virtual void DescribeState(nlohmann::json& /*out*/) const {}

    // Engine bookkeeping, read by the frame loop.
    bool awoken() const { return awoken_; }
    bool started() const { return started_; }
    bool isPendingDestroy() const { return pendingDestroy_; }
    // Flags of which frame calls this class overrides are not tracked: every
    // component is visited; the virtual call is the cost.

protected:
    // Makes an operation callable by name (Invoke, animation events, scripts).
    void Bind(std::string method, std::function<void()> fn);

private:
    friend class Engine;
    friend class GameObject;
    GameObject* gameObject_ = nullptr;
    std::unordered_map<std::string, std::function<void()>> methods_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable delivered and not yet matched by OnDisable
    bool pendingDestroy_ = false;
};

}  // namespace karvoth
