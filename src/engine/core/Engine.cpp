/*
 * Runs the game: owns systems and objects, and moves them forward one frame per Step. A frame goes
 * from system PreUpdate through Start, fixed steps, Update, due invokes, coroutines, Animate,
 * LateUpdate and Render, then carries out queued destroys and a pending scene load. New components
 * wake at once, or when the outermost build ends, so a whole template exists before its first
 * Awake. Destroy merely marks and queues; FlushDestroys later makes the last calls and frees the
 * memory. Component hooks run through Guarded, and since they may add or remove things, many loops
 * here go by index or work on copies.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>

#include "engine/store/SettingsStore.h"

namespace karvoth {

namespace {
// Sums of frame times drift: ten additions of 0.1 give slightly less than 1.0, and without this
// slack a delay of 1 s would fire a frame late.
constexpr double kTimeEpsilon = 1e-6;  // delays compare as due within this

std::filesystem::path ChooseDataFolder(const EngineConfig& c) {
    if (c.inMemorySettings) return {};
    return std::filesystem::path(c.dataDir);  // empty: in memory
}
}  // namespace

// The later initialisers read config_, since the parameter has been moved from; config_ must
// therefore stay declared ahead of the members that use it.
Engine::Engine(EngineConfig config)
    : config_(std::move(config)),
      log_(config_.name),
      random_(config_.seed),
      scenes_(*this),
      settings_(std::make_unique<SettingsStore>(ChooseDataFolder(config_), log_)) {}

Engine::~Engine() {
    // Components first (they may still talk to systems), then the systems.
    for (auto& c : coroutines_)
        if (c.handle) c.handle.destroy();
    coroutines_.clear();
    invokes_.clear();
    for (Component* c : components_) {
        if (c->awoken_) {
            if (c->enabledCalled_) Guarded(c->name(), ".OnDisable", [&] { c->OnDisable(); });
            Guarded(c->name(), ".OnDestroy", [&] { c->OnDestroy(); });
        }
    }
    // These three lists hold plain pointers and go before their targets; clearing objects_ is what
    // frees the objects together with their components.
    components_.clear();
    byTag_.clear();
    objects_.clear();
    systemOrder_.clear();
    while (!systems_.empty()) systems_.pop_back();  // reverse order of creation
}

// ---------------------------------------------------------------- systems

void Engine::AdoptSystem(std::unique_ptr<EngineSystem> system) {
    // systemOrder_ only points at the system, while systems_ owns it and keeps the order of
    // creation that the destructor reverses.
    systemOrder_.push_back(system.get());
    systems_.push_back(std::move(system));
    systemOrderStale_ = true;
    // Outside a hook the order is settled at once; inside one, at the next hook.
    if (systemLoops_ == 0) SortSystems();
}

void Engine::SortSystems() {
    // systemOrder_ holds every system; new ones were appended as added, so a
    // stable sort by phase keeps "as added" within a phase.
    std::stable_sort(systemOrder_.begin(), systemOrder_.end(),
                     [](const EngineSystem* a, const EngineSystem* b) {
                         return static_cast<int>(a->phase()) < static_cast<int>(b->phase());
                     });
    systemOrderStale_ = false;
}

void Engine::RefuseSecondSystem(const char* typeName) {
    int status = 0;
    char* readable = abi::__cxa_demangle(typeName, nullptr, nullptr, &status);
    // Copied before the free below, as the demangled text is heap memory owned by the caller. If
    // demangling fails, the raw type name is logged.
    const std::string name = status == 0 && readable ? readable : typeName;
    std::free(readable);
    log_.Error("AddSystem: a system of type " + name +
               " is already installed; keeping it and dropping the new one");
#ifndef NDEBUG
    // A second renderer or world is a set-up fault: stop where it happens.
    std::abort();
#endif
}

std::vector<EngineSystem*> Engine::systemsInOrder() {
    // While a hook loop is running the list is returned unsorted, with new systems at the end,
    // because sorting would shift entries under that loop.
    if (systemOrderStale_ && systemLoops_ == 0) SortSystems();
    return systemOrder_;
}

// ---------------------------------------------------------------- frames

void Engine::Step(float dtIn) {
    inFrame_ = true;
    // The frame is clamped before scaling, so a long stall cannot exceed maximumDeltaTime_ of real
    // time. With a time scale of 0.5, a 0.02 s frame moves game time by 0.01 s; with 0, Update
    // still runs but game time stands still.
    double unscaled = std::clamp(double(dtIn), 0.0, double(time_.maximumDeltaTime_));
    double dt = unscaled * time_.timeScale_;
    time_.unscaledDeltaTime_ = unscaled;
    time_.deltaTime_ = dt;
    time_.unscaledTime_ += unscaled;
    time_.time_ += dt;
    time_.frameCount_ += 1;
    float fdt = static_cast<float>(dt);

    // By index: a system's hook may create another facility (a window back
    // end asking for the interface), which grows the list.
    ForEachSystem([&](EngineSystem& s) { s.PreUpdate(fdt); });

    // Start, in creation order, for components whose first frame this is.
    for (size_t i = 0; i < components_.size(); ++i) {
        // The size is read afresh each turn, so a component added by another's Start can get its
        // own Start in this same frame.
        Component* c = components_[i];
        if (!c->started_ && c->awoken_ && !c->pendingDestroy_ && c->isActiveAndEnabled()) {
            // Set before the call, so a Start that throws is not tried again and the component
            // still receives its updates.
            c->started_ = true;
            Guarded(c->name(), ".Start", [&] { c->Start(); });
        }
    }

    // Frame time is saved up and spent in whole fixed steps. With a step of 0.02, a 0.05 s frame
    // runs two and keeps 0.01 for the next frame; a short frame may run none.
    time_.fixedAccumulator_ += dt;
    const double fixed = time_.fixedDeltaTime_;
    while (time_.fixedAccumulator_ + kTimeEpsilon >= fixed) {
        time_.fixedAccumulator_ -= fixed;
        time_.fixedTime_ += fixed;
        size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c->started_ && !c->pendingDestroy_ && c->isActiveAndEnabled())
                Guarded(c->name(), ".FixedUpdate", [&] { c->FixedUpdate(); });
        }
        ForEachSystem([&](EngineSystem& s) { s.FixedStep(time_.fixedDeltaTime_); });
    }

    // Components added during these calls are not started yet, so the count is fixed here and they
    // wait for the Start pass of the next frame.
    size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && !c->pendingDestroy_ && c->isActiveAndEnabled())
            Guarded(c->name(), ".Update", [&] { c->Update(); });
    }

    RunInvokes();
    RunCoroutines();

    ForEachSystem([&](EngineSystem& s) { s.Animate(fdt); });

    n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c->started_ && !c->pendingDestroy_ && c->isActiveAndEnabled())
            Guarded(c->name(), ".LateUpdate", [&] { c->LateUpdate(); });
    }

    ForEachSystem([&](EngineSystem& s) { s.Render(fdt); });

    // End of frame.
    for (auto& t : timedDestroys_)
        if (!t.life.expired() && t.due <= time_.time_ + kTimeEpsilon) {
            // Destroy only marks and queues, so timedDestroys_ does not change under this loop.
            // Resetting the token makes the entry count as expired, and the erase below drops it
            // along with entries whose object is already gone.
            Destroy(t.obj);
            t.life.reset();
        }
    std::erase_if(timedDestroys_, [](const TimedDestroy& t) { return t.life.expired(); });
    FlushDestroys();
    if (scenes_.pending_) {
        // Copied and cleared before loading, so a scene asked for by a handler during the load
        // stays pending for a later frame.
        Scene next = *scenes_.pending_;
        scenes_.pending_.reset();
        PerformSceneLoad(next);
    }
    inFrame_ = false;
}

void Engine::RunFor(float seconds, float dt) {
    // Counts scaled time: at a time scale of 0.5 it takes twice as many steps. The epsilon keeps
    // rounding from adding one step more.
    double end = time_.time_ + seconds - kTimeEpsilon;
    while (time_.time_ < end) Step(dt);
}

void Engine::NotifyApplicationPause(bool paused) {
    // Handlers hear only of changes; repeating the current state sends nothing.
    if (paused == applicationPaused_) return;
    applicationPaused_ = paused;
    // Components added by a handler wait for the next change.
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
        Component* c = components_[i];
        if (c->awoken_ && !c->pendingDestroy_ && c->isActiveAndEnabled())
            Guarded(c->name(), ".OnApplicationPause", [&] { c->OnApplicationPause(paused); });
    }
}

void Engine::RunFrames(int frames, float dt) {
    for (int i = 0; i < frames; ++i) Step(dt);
}

bool Engine::LoadSceneNow(std::string_view name) {
    if (!scenes_.LoadScene(name)) return false;
    // Takes the request LoadScene has just left in pending_ and carries it out here, instead of
    // leaving it for the end of a frame.
    Scene next = *scenes_.pending_;
    scenes_.pending_.reset();
    PerformSceneLoad(next);
    return true;
}

void Engine::PerformSceneLoad(const Scene& scene) {
    Scene old = scenes_.active_;
    for (auto& o : objects_) {
        // Survival is decided by the root of the tree, so a child of a surviving root stays even
        // though its own flag is unset.
        GameObject* root = &o->transform().root()->gameObject();
        if (!root->survives_ && !o->pendingDestroy_) MarkDestroy(*o);
    }
    FlushDestroys();
    if (old.IsValid()) {
        // Systems and listeners are told while active_ still names the old scene, after its
        // objects have been flushed.
        ForEachSystem([&](EngineSystem& s) { s.OnSceneUnloaded(old); });
        Guarded("sceneUnloaded", [&] { scenes_.sceneUnloaded(old); });
    }

    scenes_.active_ = scene;
    auto it = scenes_.builders_.find(scene.name);
    // Holds back every Awake until the builder has made the whole scene, so Awake can find objects
    // created later in it. With no builder registered, the scene still becomes active and its
    // loaded calls still go out.
    BeginBuild();
    if (it != scenes_.builders_.end()) Guarded("building scene " + scene.name, [&] { it->second(*this); });
    EndBuild();

    // Copies that removed themselves while waking (a second hub) go now.
    FlushDestroys();
    ForEachSystem([&](EngineSystem& s) { s.OnSceneLoaded(scene); });
    Guarded("sceneLoaded", [&] { scenes_.sceneLoaded(scene); });
    log_.Debug("scene " + scene.name + " loaded");
}

// ---------------------------------------------------------------- objects

GameObject* Engine::CreateGameObject(std::string name, Transform* parent) {
    auto obj = std::make_unique<GameObject>(*this, std::move(name), nextSerial_++);
    GameObject* raw = obj.get();
    objects_.push_back(std::move(obj));
    byTag_[raw->tag_].push_back(raw);  // the newest serial: the list stays in order
    if (parent) raw->transform().SetParent(parent, false);
    return raw;
}

void Engine::Register(Component* c) {
    components_.push_back(c);
    if (buildDepth_ > 0)
        pendingAwake_.push_back(c);
    else
        Awaken(c);
}

void Engine::EndBuild() {
    // Builds nest: a template instantiated inside a scene builder brings the depth from 2 to 1 and
    // wakes nothing; only the outermost end does.
    if (--buildDepth_ > 0) return;
    // Awake in creation order once the whole tree exists, then OnEnable.
    std::vector<Component*> list;
    // Swapped out first, because an Awake may start another build that fills pendingAwake_ again.
    list.swap(pendingAwake_);
    for (Component* c : list) Awaken(c);
}

void Engine::Awaken(Component* c) {
    // A component on an inactive object is passed over here and gets its Awake from
    // ActivateHierarchy when the object is switched on.
    if (c->awoken_ || c->pendingDestroy_ || !c->gameObject().activeInHierarchy()) return;
    c->awoken_ = true;
    Guarded(c->name(), ".Awake", [&] { c->Awake(); });
    // Read after Awake, which may have disabled or destroyed the component. If Awake already
    // caused OnEnable, enabledCalled_ stops a second one.
    if (c->enabled_ && !c->pendingDestroy_) CallOnEnable(c);
}

void Engine::CallOnEnable(Component* c) {
    if (c->enabledCalled_) return;
    c->enabledCalled_ = true;
    Guarded(c->name(), ".OnEnable", [&] { c->OnEnable(); });
}

void Engine::CallOnDisable(Component* c) {
    if (!c->enabledCalled_) return;
    c->enabledCalled_ = false;
    // Coroutines end with the disable, but queued invokes stay and can still fire; FlushDestroys
    // cancels those.
    StopCoroutinesOf(c);
    Guarded(c->name(), ".OnDisable", [&] { c->OnDisable(); });
}

void Engine::ActivateHierarchy(GameObject& obj) {
    // An object switched off itself keeps its whole subtree inactive, even when its parent comes
    // on.
    if (!obj.activeSelf_) return;
    for (auto& c : obj.components_) {
        Component* comp = c.get();
        if (!comp->awoken_) {
            // During a build the component is already in pendingAwake_, and EndBuild will wake it.
            if (buildDepth_ == 0) Awaken(comp);
        } else if (comp->enabled_) {
            CallOnEnable(comp);
        }
    }
    for (Transform* child : obj.transform().children()) ActivateHierarchy(child->gameObject());
}

void Engine::DeactivateHierarchy(GameObject& obj) {
    for (auto& c : obj.components_) CallOnDisable(c.get());
    for (Transform* child : obj.transform().children()) DeactivateHierarchy(child->gameObject());
}

template <class Place>
GameObject* Engine::BuildTemplate(const Template& tpl, Place&& place) {
    if (!tpl.build) {
        log_.Error("Instantiate: template '" + tpl.name + "' has no builder");
        return nullptr;
    }
    GameObject* root = nullptr;
    BeginBuild();
    Guarded("Instantiate " + tpl.name, [&] { root = tpl.build(*this); });
    // Placed before EndBuild, so Awake already sees the final parent and position. If the builder
    // threw, root is still null and EndBuild must run all the same to restore the depth.
    if (root) place(*root);
    EndBuild();
    return root;
}

GameObject* Engine::Instantiate(const Template& tpl) {
    return BuildTemplate(tpl, [](GameObject&) {});
}

GameObject* Engine::Instantiate(const Template& tpl, Vector3 position, Quaternion rotation,
                                Transform* parent) {
    return BuildTemplate(tpl, [&](GameObject& root) {
        // The parent comes first, so the position and rotation are applied to the root in its
        // final place in the tree.
        if (parent) root.transform().SetParent(parent, false);
        root.transform().SetPosition(position);
        root.transform().SetRotation(rotation);
    });
}

GameObject* Engine::Instantiate(const Template& tpl, Transform* parent, bool worldPositionStays) {
    return BuildTemplate(tpl, [&](GameObject& root) {
        if (parent) root.transform().SetParent(parent, worldPositionStays);
    });
}

GameObject* Engine::Instantiate(std::string_view templateName, Vector3 position,
                                Quaternion rotation) {
    return Instantiate(templates_.Get(templateName), position, rotation);
}

void Engine::Destroy(GameObject* obj) {
    if (!obj || obj->pendingDestroy_) return;
    MarkDestroy(*obj);
}

void Engine::Destroy(GameObject* obj, float delay) {
    if (!obj) return;
    if (delay <= 0.0f) return Destroy(obj);
    // The due moment is in scaled game time. The life token lets the end of the frame tell that
    // the object went earlier, without touching its pointer.
    timedDestroys_.push_back({obj, obj->LifeToken(), time_.time_ + delay});
}

void Engine::Destroy(Component* c) {
    if (!c || c->pendingDestroy_) return;
    // The mark takes the component out of the frame calls at once, although it stays in memory
    // until FlushDestroys.
    c->pendingDestroy_ = true;
    componentDestroyQueue_.push_back(c);
}

void Engine::MarkDestroy(GameObject& obj) {
    // The whole subtree is marked now; objects_ is left alone, which lets PerformSceneLoad call
    // this while walking that list.
    obj.pendingDestroy_ = true;
    destroyQueue_.push_back(&obj);
    for (auto& c : obj.components_) c->pendingDestroy_ = true;
    for (Transform* child : obj.transform().children())
        if (!child->gameObject().pendingDestroy_) MarkDestroy(child->gameObject());
}

void Engine::DontDestroyOnLoad(GameObject* obj) {
    if (!obj) return;
    // The flag goes on the root as it is now, so everything under that root is kept too.
    obj->transform().root()->gameObject().survives_ = true;
}

void Engine::FlushDestroys() {
    // OnDestroy may destroy more: loop until nothing is queued.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<GameObject*> objs;
        objs.swap(destroyQueue_);
        // Children given to an object after its destroy was asked for go
        // with it (they would be left with a freed parent).
        for (size_t i = 0; i < objs.size(); ++i) {
            for (Transform* child : objs[i]->transform().children())
                if (!child->gameObject().pendingDestroy_) MarkDestroy(child->gameObject());
            // The newly marked children join the end of objs, where this same index loop reaches
            // them and checks their children in turn.
            objs.insert(objs.end(), destroyQueue_.begin(), destroyQueue_.end());
            destroyQueue_.clear();
        }
        std::vector<Component*> comps;
        comps.swap(componentDestroyQueue_);
        for (GameObject* o : objs)
            for (auto& c : o->components_) comps.push_back(c.get());

        for (Component* c : comps) {
            StopCoroutinesOf(c);
            CancelInvokesOf(c);
            // A component that never woke gets neither OnDisable nor OnDestroy.
            if (c->awoken_) {
                if (c->enabledCalled_) {
                    c->enabledCalled_ = false;
                    Guarded(c->name(), ".OnDisable", [&] { c->OnDisable(); });
                }
                Guarded(c->name(), ".OnDestroy", [&] { c->OnDestroy(); });
            }
        }
        std::erase_if(components_, [](Component* c) { return c->pendingDestroy_; });
        std::erase_if(pendingAwake_, [](Component* c) { return c->pendingDestroy_; });
        // Components removed from surviving objects.
        for (Component* c : comps) {
            GameObject& owner = c->gameObject();
            // Components of a doomed object are freed with it; here only a surviving owner has to
            // give up its pointer, which frees the component.
            if (!owner.pendingDestroy_)
                std::erase_if(owner.components_, [c](const auto& p) { return p.get() == c; });
        }
        // Only this round's objects go now. One marked by an OnDestroy above
        // has not had its own calls yet: it stays for the next round.
        for (GameObject* o : objs) o->destroyCalled_ = true;
        for (GameObject* o : objs)
            if (Transform* p = o->transform().parent(); p && !p->gameObject().destroyCalled_)
                p->DetachChild(&o->transform());
        // The index loses exactly what objects_ is about to lose.
        std::vector<const std::string*> tags;
        // Collects each distinct tag once, so its list is scanned a single time. The pointers
        // refer to strings inside the objects, so this must finish before objects_ lets them go.
        for (GameObject* o : objs)
            if (std::find_if(tags.begin(), tags.end(),
                             [&](const std::string* t) { return *t == o->tag_; }) == tags.end())
                tags.push_back(&o->tag_);
        for (const std::string* t : tags) {
            auto it = byTag_.find(*t);
            if (it == byTag_.end()) continue;
            std::erase_if(it->second, [](const GameObject* o) { return o->destroyCalled_; });
            if (it->second.empty()) byTag_.erase(it);
        }
        std::erase_if(objects_, [](const std::unique_ptr<GameObject>& o) { return o->destroyCalled_; });
    }
}

void Engine::Retagged(GameObject& obj, const std::string& oldTag) {
    // Expects obj.tag_ to hold the new tag already. An emptied list is removed, so a tag in the
    // index has at least one object.
    if (auto it = byTag_.find(oldTag); it != byTag_.end()) {
        std::erase(it->second, &obj);
        if (it->second.empty()) byTag_.erase(it);
    }
    std::vector<GameObject*>& list = byTag_[obj.tag_];
    // Keeps creation order whatever the order of tagging: with serials 3, 7 and 9 in the list,
    // serial 5 goes in before 7. FindWithTag depends on this to return the oldest active object.
    auto at = std::lower_bound(list.begin(), list.end(), obj.serial_,
                               [](const GameObject* o, uint64_t s) { return o->serial_ < s; });
    list.insert(at, &obj);
}

const std::vector<GameObject*>* Engine::TaggedList(std::string_view tag) const {
    auto it = byTag_.find(tag);
    return it == byTag_.end() ? nullptr : &it->second;
}

GameObject* Engine::Find(std::string_view name) const {
    // Scans in creation order, so among active objects of the same name the oldest wins.
    for (const auto& o : objects_)
        if (o->name_ == name && o->activeInHierarchy()) return o.get();
    return nullptr;
}

GameObject* Engine::FindWithTag(std::string_view tag) const {
    if (const auto* list = TaggedList(tag))
        for (GameObject* o : *list)
            if (o->activeInHierarchy()) return o;
    return nullptr;
}

std::vector<GameObject*> Engine::FindGameObjectsWithTag(std::string_view tag) const {
    std::vector<GameObject*> out;
    if (const auto* list = TaggedList(tag))
        for (GameObject* o : *list)
            if (o->activeInHierarchy()) out.push_back(o);
    return out;
}

std::vector<GameObject*> Engine::AllObjects() const {
    std::vector<GameObject*> out;
    out.reserve(objects_.size());
    for (const auto& o : objects_) out.push_back(o.get());
    return out;
}

// ---------------------------------------------------------------- scheduling

void Engine::RunInvokes() {
    const double now = time_.time_ + kTimeEpsilon;
    // Each entry fires at most once a frame, earliest due first.
    std::vector<size_t> due;
    for (size_t i = 0; i < invokes_.size(); ++i)
        if (!invokes_[i].cancelled && invokes_[i].due <= now) due.push_back(i);
    // Equal due times fall back on seq, so calls asked for first run first.
    std::sort(due.begin(), due.end(), [&](size_t a, size_t b) {
        const auto& x = invokes_[a];
        const auto& y = invokes_[b];
        return x.due != y.due ? x.due < y.due : x.seq < y.seq;
    });
    std::vector<uint64_t> seqs;
    // Sequence numbers replace the indexes, which may no longer fit once calls run. An invoke
    // added by one of these calls waits for the next frame, even with no delay.
    for (size_t i : due) seqs.push_back(invokes_[i].seq);
    for (uint64_t seq : seqs) {
        // Look up again: a call may add entries (and so move the vector).
        auto it = std::find_if(invokes_.begin(), invokes_.end(),
                               [&](const InvokeEntry& e) { return e.seq == seq; });
        if (it == invokes_.end() || it->cancelled || it->life.expired()) continue;
        Component* owner = it->owner;
        // Copied out, as the call may grow invokes_ and move the entry.
        std::string method = it->method;
        // Settled before the call, while the entry is still at hand. A repeat counts from its
        // planned time: due 1.0 with rate 0.5 becomes 1.5 even if this frame came late.
        if (it->rate < 0.0)
            it->cancelled = true;
        else
            it->due += it->rate;
        if (owner->pendingDestroy_) continue;
        Guarded(owner->name() + "." + method, [&] { owner->CallMethod(method); });
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.cancelled || e.life.expired(); });
}

bool Engine::Resume(CoroutineEntry& e) {
    auto& p = e.handle.promise();
    // Cleared so that an old wait is not tested again; the next co_await sets a new kind as it
    // suspends.
    p.kind = Task::promise_type::WaitKind::None;
    e.handle.resume();
    // The promise stores an exception that escapes the coroutine, which then stands at its final
    // suspend; it is logged here and the frame destroyed below.
    if (p.error) {
        try {
            std::rethrow_exception(p.error);
        } catch (const std::exception& ex) {
            log_.Error(e.owner->name() + " coroutine: " + ex.what());
        } catch (...) {
            log_.Error(e.owner->name() + " coroutine: unknown error");
        }
    }
    if (e.handle.done()) {
        e.handle.destroy();
        // Clears only the caller's entry; on false, the caller must drop any other copy of the
        // handle.
        e.handle = {};
        return false;
    }
    return true;
}

void Engine::RunCoroutines() {
    // Coroutines started during this pass have already run to their first wait, so they are left
    // for the next frame.
    size_t n = coroutines_.size();
    for (size_t i = 0; i < n; ++i) {
        // A copy, because the resumed code may start coroutines and so move the vector.
        CoroutineEntry e = coroutines_[i];
        if (!e.handle || e.life.expired()) continue;
        auto& p = e.handle.promise();
        bool ready = false;
        switch (p.kind) {
            using K = Task::promise_type::WaitKind;
            case K::None: ready = true; break;
            case K::Seconds: ready = p.wakeTime <= time_.time_ + kTimeEpsilon; break;
            case K::Frame: ready = time_.frameCount_ >= p.wakeFrame; break;
            case K::Until: {
                bool ok = false;
                Guarded(e.owner->name(), " coroutine condition", [&] { ok = p.until(); });
                ready = ok;
                break;
            }
        }
        if (!ready) continue;
        if (!Resume(e)) coroutines_[i].handle = {};
    }
    std::erase_if(coroutines_, [](const CoroutineEntry& c) { return !c.handle; });
}

void Engine::StopCoroutinesOf(Component* c) {
    for (auto& e : coroutines_)
        if (e.owner == c && e.handle) {
            // The slot is emptied but not erased, which keeps the indexes used by RunCoroutines
            // valid; that pass removes empty slots at its end.
            e.handle.destroy();
            e.handle = {};
        }
}

void Engine::CancelInvokesOf(Component* c) {
    for (auto& i : invokes_)
        if (i.owner == c) i.cancelled = true;
}

}  // namespace karvoth
