#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/EngineSystem.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/Random.h"
#include "engine/core/SceneManager.h"
#include "engine/core/Templates.h"
#include "engine/core/Time.h"
#include "engine/store/SettingsStore.h"

namespace karvoth {

struct EngineConfig {
    // Shown in log lines; useful when several engines share a process.
    std::string name = "karvoth";
    // Folder for stored settings. Empty: they are kept in memory only. The
    // game fills it from --data-dir or the environment (DefaultDataFolder);
    // the libraries never look at the environment themselves.
    std::string dataDir;
    // Keep settings in memory only (tests, bots); nothing touches the disk.
    bool inMemorySettings = false;
    uint64_t seed = 0x4b617276u;
    // When set, the first-run nickname is drawn from this seed instead of the
    // world's generator (which still advances as usual): runs that repeat
    // exactly in everything else (headless, no --seed) still get a name of
    // their own, so several of them in one room tell each other apart.
    std::optional<uint64_t> nicknameSeed;
    // The game's content folder: level maps in <contentDir>/levels.
    std::string contentDir;
    // Packed byte resources (UniScrs::LoadBinary).
    std::string resourcesDir;
};

// One world: objects, scenes, clocks, scheduling, settings and the facilities.
// Nothing is process-wide, so several engines run side by side.
//
// Engine::Step(dt) runs one frame in this order:
//   1. clocks advance (dt clamped to maximumDeltaTime, scaled by timeScale)
//   2. systems' PreUpdate (input devices and their callbacks)
//   3. Start of components that have not started yet
//   4. fixed steps of 0.02 s until the physics clock catches up:
//      components' FixedUpdate, then systems' FixedStep (physics)
//   5. Update of components, in creation order
//   6. due delayed calls (by due time), then timed sequences that can resume
//   7. systems' Animate (animation advance and animation events)
//   8. LateUpdate of components
//   9. systems' Render
//  10. end of frame: deferred destroys, then a requested scene load
//      (destroy what does not survive, unloaded notification, build the new
//      scene, Awake/OnEnable of its objects, loaded notification; their Start
//      runs at step 3 of the next frame)
// Objects created during a frame get their first Update on the next frame.
class Engine {
public:
    explicit Engine(EngineConfig config = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    const EngineConfig& config() const { return config_; }
    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Log& log() { return log_; }
    Random& random() { return random_; }
    SceneManager& scenes() { return scenes_; }
    TemplateLibrary& templates() { return templates_; }
    SettingsStore& settings() { return *settings_; }
    Platform& platform() { return platform_; }

    // --- Frames.
    void Step(float dt);
    // Steps fixed frames of `dt` until `seconds` of game time have passed.
    void RunFor(float seconds, float dt = 1.0f / 60.0f);
    void RunFrames(int frames, float dt = 1.0f / 60.0f);
    // Loads a scene at once, outside a frame (the first scene at boot).
    bool LoadSceneNow(std::string_view name);

    // --- Application state.
    // Called by the platform back end when the application goes to the
    // background (true) or comes back (false). Each change reaches the
    // OnApplicationPause of every active component once; a repeat of the
    // current state (focus lost while minimised) is ignored.
    void NotifyApplicationPause(bool paused);
    bool applicationPaused() const { return applicationPaused_; }

    // --- Objects.
    GameObject* CreateGameObject(std::string name, Transform* parent = nullptr);
    GameObject* Instantiate(const Template& tpl);
    GameObject* Instantiate(const Template& tpl, Vector3 position, Quaternion rotation,
                            Transform* parent = nullptr);
    GameObject* Instantiate(const Template& tpl, Transform* parent, bool worldPositionStays = false);
    GameObject* Instantiate(std::string_view templateName, Vector3 position, Quaternion rotation);
    void Destroy(GameObject* obj);
    void Destroy(GameObject* obj, float delay);
    void Destroy(Component* c);
    void DontDestroyOnLoad(GameObject* obj);

    // Searches see objects whose destroy is pending until the end of the frame.
    // First active object with that name, in creation order.
    GameObject* Find(std::string_view name) const;
    GameObject* FindWithTag(std::string_view tag) const;
    std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag) const;
    template <class T>
    T* FindObjectOfType() const {
        for (const auto& o : objects_)
            if (o->activeInHierarchy())
                if (T* c = o->GetComponent<T>(); c && c->enabled()) return c;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType() const {
        std::vector<T*> out;
        for (const auto& o : objects_)
            if (o->activeInHierarchy())
                for (T* c : o->GetComponents<T>()) out.push_back(c);
        return out;
    }
    // Every object, active or not, in creation order.
    std::vector<GameObject*> AllObjects() const;
    size_t objectCount() const { return objects_.size(); }

    // --- Facilities.
    template <class T>
    T* GetSystem() const {
        auto it = systemsByType_.find(std::type_index(typeid(T)));
        return it == systemsByType_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // Adds a facility under the type T. One system per type: a second one of
    // a type already there is refused (logged, and an assertion in debug
    // builds) and the one there is returned; the refused one is dropped.
    // A system added during a hook takes part from the next hook on.
    template <class T>
    T& AddSystem(std::unique_ptr<T> system) {
        const std::type_index type(typeid(T));
        if (auto it = systemsByType_.find(type); it != systemsByType_.end()) {
            RefuseSecondSystem(typeid(T).name());
            return *static_cast<T*>(it->second);
        }
        T& ref = *system;
        systemsByType_.emplace(type, system.get());
        AdoptSystem(std::move(system));
        return ref;
    }
    // The systems in the order their hooks run (by phase, then as added).
    std::vector<EngineSystem*> systemsInOrder();

    // Runs `fn`; an exception is logged with `what` and swallowed, as an
    // engine does with a component's failing call.
    template <class Fn>
    void Guarded(std::string_view what, Fn&& fn);
    // The same for a call on a named object, logged as `name` + `what`; the
    // label is only put together when the call fails, so the calls made for
    // every component every frame build no string.
    template <class Fn>
    void Guarded(const std::string& name, std::string_view what, Fn&& fn);

private:
    friend class Component;
    friend class GameObject;
    friend class SceneManager;

    struct InvokeEntry {
        Component* owner;
        std::weak_ptr<char> life;
        std::string method;
        double due;
        double rate;  // < 0: once
        uint64_t seq;
        bool cancelled = false;
    };
    struct CoroutineEntry {
        Component* owner;
        std::weak_ptr<char> life;
        int id;
        Task::Handle handle;
    };

    void Register(Component* c);
    void AdoptSystem(std::unique_ptr<EngineSystem> system);
    void RefuseSecondSystem(const char* typeName);
    // Runs `hook` on each system by phase (see SystemPhase).
    template <class Hook>
    void ForEachSystem(Hook&& hook);
    void SortSystems();
    void BeginBuild() { ++buildDepth_; }
    void EndBuild();
    // Runs a template's builder, then `place` on the root it made, before
    // the new components wake.
    template <class Place>
    GameObject* BuildTemplate(const Template& tpl, Place&& place);
    void Awaken(Component* c);
    void ActivateHierarchy(GameObject& obj);
    void DeactivateHierarchy(GameObject& obj);
    void CallOnEnable(Component* c);
    void CallOnDisable(Component* c);
    void MarkDestroy(GameObject& obj);
    void FlushDestroys();
    // Tag index upkeep: an object's tag changed from `oldTag`.
    void Retagged(GameObject& obj, const std::string& oldTag);
    const std::vector<GameObject*>* TaggedList(std::string_view tag) const;
    void PerformSceneLoad(const Scene& scene);
    void RunInvokes();
    void RunCoroutines();
    bool Resume(CoroutineEntry& e);
    void StopCoroutinesOf(Component* c);
    void CancelInvokesOf(Component* c);

    EngineConfig config_;
    Log log_;
    Time time_;
    Random random_;
    Platform platform_;
    TemplateLibrary templates_;
    SceneManager scenes_;
    std::unique_ptr<SettingsStore> settings_;

    std::vector<std::unique_ptr<GameObject>> objects_;
    // Every object under its tag, each list in creation order (as objects_),
    // so a tag search walks only the objects that carry the tag. Objects
    // pending destroy stay listed until the end-of-frame flush removes them
    // from objects_; activity is checked when searching.
    std::map<std::string, std::vector<GameObject*>, std::less<>> byTag_;
    std::vector<Component*> components_;  // creation order
    std::vector<Component*> pendingAwake_;
    std::vector<GameObject*> destroyQueue_;
    std::vector<Component*> componentDestroyQueue_;
    struct TimedDestroy { GameObject* obj; std::weak_ptr<char> life; double due; };
    std::vector<TimedDestroy> timedDestroys_;
    std::vector<InvokeEntry> invokes_;
    std::vector<CoroutineEntry> coroutines_;
    std::vector<std::unique_ptr<EngineSystem>> systems_;  // as added; torn down in reverse
    std::vector<EngineSystem*> systemOrder_;                // by phase, then as added
    bool systemOrderStale_ = false;
    int systemLoops_ = 0;  // hooks running now: the order is not touched meanwhile
    std::unordered_map<std::type_index, EngineSystem*> systemsByType_;
    uint64_t nextSerial_ = 0;
    uint64_t nextInvokeSeq_ = 0;
    int nextCoroutineId_ = 0;
    int buildDepth_ = 0;
    bool applicationPaused_ = false;
    bool inFrame_ = false;
};

template <class Hook>
void Engine::ForEachSystem(Hook&& hook) {
    if (systemOrderStale_ && systemLoops_ == 0) SortSystems();
    ++systemLoops_;
    // By index over the count at the start: a hook may add a facility (a
    // window back end asking for the interface); it joins at the next hook.
    const size_t n = systemOrder_.size();
    for (size_t i = 0; i < n; ++i) hook(*systemOrder_[i]);
    --systemLoops_;
}

template <class Fn>
void Engine::Guarded(std::string_view what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log_.Error(std::string(what) + ": " + e.what());
    } catch (...) {
        log_.Error(std::string(what) + ": unknown error");
    }
}

template <class Fn>
void Engine::Guarded(const std::string& name, std::string_view what, Fn&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        log_.Error(name + std::string(what) + ": " + e.what());
    } catch (...) {
        log_.Error(name + std::string(what) + ": unknown error");
    }
}

}  // namespace karvoth
