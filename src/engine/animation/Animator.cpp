/*
 * Keeps a playback position per controller layer and turns it into object placement and event
 * calls. Play and the cross-fade calls find a state by name or hash and end in StartState, which
 * only records a position; the pose changes at the next Advance. Advance steps the layers and
 * collects the events passed, has WritePose blend the tracks over the rest values held in the
 * bindings, and raises the events last. Reset builds the layers, so it must have run before a
 * state can be played.
 */
#include "engine/animation/Animator.h"

#include <algorithm>
#include <cmath>

#include "engine/animation/AnimationSystem.h"
#include "engine/core/Engine.h"

namespace karvoth {

namespace {
// A state without a clip still has a time line, one second long.
double StateLength(const AnimatorState* s) {
    return s && s->clip ? s->clip->length : 1.0;
}

// Normalised time; values within a micro-step of a whole play count as that
// play, so summed frame steps reach exactly 1.0.
float Normalized(double time, double length) {
    // 0.9999999 s of a 1 s clip is within 1e-6 of a whole play and becomes exactly 1.0, while
    // 0.999 stays as it is. Without this, a test for normalizedTime >= 1 could fail at the end of
    // a play.
    double n = time / length;
    double r = std::round(n);
    if (std::fabs(n - r) < 1e-6) n = r;
    return static_cast<float>(n);
}

double ClipTime(const AnimatorState* s, double time) {
    double len = StateLength(s);
    // A looping time is stored unwrapped: 2.5 s in a 1 s clip samples at 0.5 s, and exactly 2 s
    // samples at 0. Without looping, the time is held at the clip's ends.
    if (s && s->loop()) {
        double t = std::fmod(time, len);
        return t < 0.0 ? t + len : t;
    }
    return std::clamp(time, 0.0, len);
}

// How a warning names the state asked for.
std::string StateLabel(std::string_view name) {
    return "'" + std::string(name) + "'";
}
std::string StateLabel(int32_t hash) {
    return "with hash " + std::to_string(hash);
}

}  // namespace

Animator::Animator(std::shared_ptr<const AnimatorController> controller)
    : controller_(std::move(controller)) {}

Animator::~Animator() = default;

void Animator::SetController(std::shared_ptr<const AnimatorController> controller) {
    controller_ = std::move(controller);
    Reset();
}

void Animator::Reset() {
    layers_.clear();
    bindings_.clear();
    if (!controller_) return;
    const auto& ls = controller_->layers();
    layers_.resize(ls.size());
    for (size_t i = 0; i < ls.size(); ++i) {
        layers_[i].weight = i == 0 ? 1.0f : Mathf::Clamp01(ls[i].defaultWeight);
        // A layer with no default state, or one whose default is not found, keeps state -1: it
        // poses nothing and raises nothing until a state is played on it.
        int def = ls[i].defaultState.empty() ? -1 : ls[i].FindState(ls[i].defaultState);
        if (def >= 0) StartState(static_cast<int>(i), def, 0.0f);
    }
}

void Animator::Awake() {
    // The constructor only stores the controller, so its layers are built here. Layers already
    // built by SetController are kept, since another Reset would undo a state played in the
    // meantime.
    if (layers_.empty() && controller_) Reset();
}

void Animator::OnEnable() {
    Animation(engine()).Register(this);
}

void Animator::OnDisable() {
    // GetSystem is used here because Animation() would create the system just to remove an
    // animator from it.
    if (auto* sys = engine().GetSystem<AnimationSystem>()) sys->Unregister(this);
}

void Animator::OnDestroy() {
    if (auto* sys = engine().GetSystem<AnimationSystem>()) sys->Unregister(this);
}

// ------------------------------------------------------------------ queries

const AnimatorControllerLayer* Animator::LayerData(int layer) const {
    // Both sizes are tested because layers_ stays empty until Reset has run, even when a
    // controller is set.
    if (!controller_ || layer < 0 || layer >= controller_->layerCount() ||
        layer >= static_cast<int>(layers_.size()))
        return nullptr;
    return &controller_->layers()[static_cast<size_t>(layer)];
}

const AnimatorState* Animator::StateOf(int layer, const Playback& p) const {
    const AnimatorControllerLayer* l = LayerData(layer);
    if (!l || p.state < 0 || p.state >= static_cast<int>(l->states.size())) return nullptr;
    return &l->states[static_cast<size_t>(p.state)];
}

std::string Animator::GetLayerName(int layer) const {
    const AnimatorControllerLayer* l = LayerData(layer);
    return l ? l->name : std::string();
}

int Animator::GetLayerIndex(std::string_view layerName) const {
    return controller_ ? controller_->FindLayer(layerName) : -1;
}

float Animator::GetLayerWeight(int layer) const {
    if (layer == 0 && !layers_.empty()) return 1.0f;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0.0f;
    return layers_[static_cast<size_t>(layer)].weight;
}

void Animator::SetLayerWeight(int layer, float weight) {
    // The base layer always weighs 1.
    if (layer <= 0 || layer >= static_cast<int>(layers_.size())) return;
    layers_[static_cast<size_t>(layer)].weight = Mathf::Clamp01(weight);
}

AnimatorStateInfo Animator::GetCurrentAnimatorStateInfo(int layer) const {
    AnimatorStateInfo info;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return info;
    const Playback& p = layers_[static_cast<size_t>(layer)].current;
    const AnimatorState* s = StateOf(layer, p);
    if (!s) return info;
    info.valid = true;
    info.shortNameHash = s->nameHash;
    info.fullPathHash = s->fullPathHash;
    info.length = static_cast<float>(StateLength(s));
    info.loop = s->loop();
    info.speed = s->speed;
    info.normalizedTime = Normalized(p.time, StateLength(s));
    return info;
}

std::vector<AnimatorClipInfo> Animator::GetCurrentAnimatorClipInfo(int layer) const {
    std::vector<AnimatorClipInfo> out;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return out;
    const AnimatorState* s = StateOf(layer, layers_[static_cast<size_t>(layer)].current);
    if (s && s->clip) out.push_back(AnimatorClipInfo{s->clip.get(), 1.0f});
    return out;
}

int Animator::GetCurrentAnimatorClipInfoCount(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return 0;
    const AnimatorState* s = StateOf(layer, layers_[static_cast<size_t>(layer)].current);
    return s && s->clip ? 1 : 0;
}

const std::string& Animator::CurrentClipName(int layer) const {
    static const std::string kNone;
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return kNone;
    const AnimatorState* s = StateOf(layer, layers_[static_cast<size_t>(layer)].current);
    return s && s->clip ? s->clip->name : kNone;
}

bool Animator::IsInTransition(int layer) const {
    if (layer < 0 || layer >= static_cast<int>(layers_.size())) return false;
    // A fade is under way for as long as previous holds a state. Advance empties it when the fade
    // ends, StartState when the fade is cut short.
    return layers_[static_cast<size_t>(layer)].previous.state >= 0;
}

bool Animator::HasState(int layer, int32_t stateHash) const {
    const AnimatorControllerLayer* l = LayerData(layer);
    return l && l->FindState(stateHash) >= 0;
}

// ------------------------------------------------------------------ playing

template <class NameOrHash>
bool Animator::Resolve(const NameOrHash& key, int& layer, int& state) const {
    if (!controller_) return false;
    // A given layer is searched alone, with no fallback to the others. With a negative one the
    // lowest layer holding the key wins, and its index is written back to `layer` for the caller
    // to use.
    if (layer >= 0) {
        const AnimatorControllerLayer* l = LayerData(layer);
        state = l ? l->FindState(key) : -1;
        return state >= 0;
    }
    for (int i = 0; i < static_cast<int>(layers_.size()); ++i) {
        state = LayerData(i)->FindState(key);
        if (state >= 0) {
            layer = i;
            return true;
        }
    }
    return false;
}

void Animator::Warn(const std::string& text) const {
    if (std::find(warned_.begin(), warned_.end(), text) != warned_.end()) return;
    if (warned_.size() < 32) warned_.push_back(text);
    engine().log().Warning("Animator on " + name() + ": " + text);
}

void Animator::StartState(int layer, int state, float normalizedTime) {
    LayerRuntime& lr = layers_[static_cast<size_t>(layer)];
    lr.previous = Playback{};
    lr.fadeDuration = lr.fadeElapsed = 0.0;
    const AnimatorState* s = &LayerData(layer)->states[static_cast<size_t>(state)];
    double len = StateLength(s);
    // 0.5 on a 2 s clip starts at 1 s. Negative values, NaN and infinities start at 0. A looping
    // state accepts values past 1, so 2.25 begins a quarter into its third play.
    double t = std::isfinite(normalizedTime) ? std::max(0.0, double(normalizedTime)) * len : 0.0;
    if (!s->loop()) t = std::min(t, len);
    // The last value sets fireFromStart, so the next Advance also raises an event lying exactly at
    // the start time, which its window would otherwise leave out.
    lr.current = Playback{state, t, true};
}

void Animator::StartFade(int layer, int state, double seconds, float normalizedTime) {
    LayerRuntime& lr = layers_[static_cast<size_t>(layer)];
    // With nothing to blend from, or no time to blend in, the fade becomes a plain switch. Written
    // as a negated comparison, the test also catches NaN.
    if (lr.current.state < 0 || !(seconds > 0.0)) {
        StartState(layer, state, normalizedTime);
        return;
    }
    // Copied first because StartState overwrites current and clears previous. A fade begun during
    // another keeps just these two states; the one left earlier stops shaping the pose at once.
    Playback leaving = lr.current;
    StartState(layer, state, normalizedTime);
    lr.previous = leaving;
    lr.fadeDuration = seconds;
    lr.fadeElapsed = 0.0;
}

template <class NameOrHash>
void Animator::PlayState(const NameOrHash& key, int layer, float normalizedTime) {
    int state = -1;
    if (!Resolve(key, layer, state)) {
        Warn("no state " + StateLabel(key) + " to play");
        return;
    }
    // Negative infinity equals itself, so == finds the marker. The state is left alone only when
    // it is current and no fade is running; playing the destination of a running fade ends that
    // fade and restarts the state from 0.
    if (normalizedTime == kKeepTime) {
        const LayerRuntime& lr = layers_[static_cast<size_t>(layer)];
        if (lr.current.state == state && lr.previous.state < 0) return;
        normalizedTime = 0.0f;
    }
    StartState(layer, state, normalizedTime);
}

template <class NameOrHash>
void Animator::CrossFadeState(const NameOrHash& key, float normalizedDuration, int layer,
                              float normalizedTime) {
    int state = -1;
    if (!Resolve(key, layer, state)) {
        Warn("no state " + StateLabel(key) + " to cross-fade to");
        return;
    }
    const LayerRuntime& lr = layers_[static_cast<size_t>(layer)];
    // A duration of 0.25 when leaving a 2 s clip gives a 0.5 s fade. The length must be read
    // before StartFade replaces the current state.
    double seconds = std::max(0.0f, normalizedDuration) * StateLength(StateOf(layer, lr.current));
    StartFade(layer, state, seconds, normalizedTime);
}

void Animator::Play(std::string_view stateName, int layer, float normalizedTime) {
    PlayState(stateName, layer, normalizedTime);
}
void Animator::Play(int32_t stateHash, int layer, float normalizedTime) {
    PlayState(stateHash, layer, normalizedTime);
}

void Animator::CrossFade(std::string_view stateName, float normalizedDuration, int layer,
                         float normalizedTime) {
    CrossFadeState(stateName, normalizedDuration, layer, normalizedTime);
}
void Animator::CrossFade(int32_t stateHash, float normalizedDuration, int layer,
                         float normalizedTime) {
    CrossFadeState(stateHash, normalizedDuration, layer, normalizedTime);
}

void Animator::CrossFadeInFixedTime(std::string_view stateName, float seconds, int layer,
                                    float normalizedTime) {
    int state = -1;
    if (!Resolve(stateName, layer, state)) {
        Warn("no state " + StateLabel(stateName) + " to cross-fade to");
        return;
    }
    StartFade(layer, state, std::max(0.0f, seconds), normalizedTime);
}

// ------------------------------------------------------------------ advancing

void Animator::Advance(float dt) {
    if (!controller_ || layers_.empty()) return;
    struct Due {
        double at;
        const std::string* fn;
    };
    std::vector<Due> due;
    std::shared_ptr<const AnimatorController> keep = controller_;  // an event may swap it

    for (int li = 0; li < static_cast<int>(layers_.size()); ++li) {
        LayerRuntime& lr = layers_[static_cast<size_t>(li)];
        const AnimatorState* s = StateOf(li, lr.current);
        if (!s) continue;
        double step = std::max(0.0, double(dt) * speed * s->speed);
        double len = StateLength(s);
        double t0 = lr.current.time;
        double t1 = t0 + step;
        if (!s->loop()) t1 = std::min(t1, len);
        // The flag covers a single step. Once the start time has been tested, the next window
        // begins just after it, so the same event is not raised twice.
        bool inclusive = lr.current.fireFromStart;
        lr.current.time = t1;
        lr.current.fireFromStart = false;

        if (s->clip && !s->clip->events.empty() && (li == 0 || lr.weight > 0.0f)) {
            // The window is open below and closed above: with steps from 0.4 to 0.5 and from 0.5
            // to 0.6, an event at 0.5 is raised once, by the first.
            auto passes = [&](double at) { return (inclusive ? at >= t0 : at > t0) && at <= t1; };
            if (s->loop()) {
                // Every cycle the step touches, bounded so a huge step cannot spin.
                long long first = static_cast<long long>(std::floor(t0 / len));
                // For a 1 s clip and a step from 0.9 to 1.1, cycles 0 and 1 are tested. An event
                // at 0.95 is due at 0.95 and one at 0.05 is due at 1.05, each once.
                long long last = std::min(static_cast<long long>(std::floor(t1 / len)), first + 64);
                for (long long k = first; k <= last; ++k)
                    for (const auto& ev : s->clip->events) {
                        double at = double(k) * len + std::clamp(double(ev.time), 0.0, len);
                        if (passes(at)) due.push_back(Due{at, &ev.functionName});
                    }
            } else {
                for (const auto& ev : s->clip->events) {
                    // An event placed past the clip's end is raised at the end. Time then rests at
                    // len, so t0 equals t1 and the open lower bound keeps it from being raised
                    // again every frame.
                    double at = std::clamp(double(ev.time), 0.0, len);
                    if (passes(at)) due.push_back(Due{at, &ev.functionName});
                }
            }
        }

        if (lr.previous.state >= 0) {
            const AnimatorState* ps = StateOf(li, lr.previous);
            double pstep = std::max(0.0, double(dt) * speed * (ps ? ps->speed : 1.0f));
            lr.previous.time += pstep;
            if (ps && !ps->loop()) lr.previous.time = std::min(lr.previous.time, StateLength(ps));
            // The fade follows dt and the animator's speed but not the speed of either state, so a
            // slow state does not stretch it. The 1e-9 margin ends the fade even when rounding
            // leaves the summed steps slightly short.
            lr.fadeElapsed += std::max(0.0, double(dt) * speed);
            if (lr.fadeElapsed >= lr.fadeDuration - 1e-9) {
                lr.previous = Playback{};
                lr.fadeDuration = lr.fadeElapsed = 0.0;
            }
        }
    }

    WritePose();

    // Events run after the pose, in clip-time order, so one that plays
    // another state sees this frame finished.
    std::stable_sort(due.begin(), due.end(),
                     [](const Due& a, const Due& b) { return a.at < b.at; });
    std::vector<std::string> names;
    names.reserve(due.size());
    for (const Due& d : due) names.push_back(*d.fn);
    std::weak_ptr<char> life = LifeToken();
    for (const std::string& fn : names) {
        // A receiver may destroy this animator. The token is tested first because isPendingDestroy
        // reads the object itself.
        if (life.expired() || isPendingDestroy()) break;
        if (!gameObject().SendMessage(fn)) Warn("animation event '" + fn + "' has no receiver");
    }
}

Animator::Binding* Animator::BindingFor(const std::string& path) {
    for (auto& b : bindings_)
        if (b.path == path) {
            // The target is empty when the child was not found or has since been destroyed. The
            // lookup is repeated on each call, so a child added later is picked up and its rest
            // values are taken then.
            if (!b.target) {
                Transform* t = path.empty() ? &transform() : transform().Find(path);
                if (!t) return nullptr;
                b.target = &t->gameObject();
                b.restPosition = t->localPosition();
                b.restRotation = t->localRotation();
                b.restScale = t->localScale();
            }
            return &b;
        }
    Binding b;
    b.path = path;
    Transform* t = path.empty() ? &transform() : transform().Find(path);
    if (t) {
        b.target = &t->gameObject();
        b.restPosition = t->localPosition();
        b.restRotation = t->localRotation();
        b.restScale = t->localScale();
    } else {
        Warn("animated object '" + path + "' not found");
    }
    // A failed lookup is stored too, so later calls take the branch above and do not warn again.
    // The returned pointer leads into bindings_ and holds only until another binding is added.
    bindings_.push_back(std::move(b));
    return bindings_.back().target ? &bindings_.back() : nullptr;
}

void Animator::WritePose() {
    // Bind every track the current and fading states animate.
    auto bindAll = [&](const AnimatorState* s) {
        if (!s || !s->clip) return;
        for (const auto& tr : s->clip->tracks) BindingFor(tr.path);
    };
    bool any = false;
    for (int li = 0; li < static_cast<int>(layers_.size()); ++li) {
        const LayerRuntime& lr = layers_[static_cast<size_t>(li)];
        for (const Playback* p : {&lr.current, &lr.previous}) {
            const AnimatorState* s = StateOf(li, *p);
            if (s && s->clip && !s->clip->tracks.empty()) {
                bindAll(s);
                any = true;
            }
        }
    }
    // With no tracks playing but bindings left from earlier states, the work goes on so that those
    // channels return to rest.
    if (!any && bindings_.empty()) return;

    const size_t n = bindings_.size();
    std::vector<Channel>& acc = poseScratch_.acc;
    acc.assign(n, Channel{});
    for (size_t i = 0; i < n; ++i) {
        acc[i].p = bindings_[i].restPosition;
        acc[i].r = bindings_[i].restRotation;
        acc[i].s = bindings_[i].restScale;
    }
    auto indexOf = [&](const std::string& path) -> int {
        for (size_t i = 0; i < n; ++i)
            if (bindings_[i].path == path) return bindings_[i].target ? static_cast<int>(i) : -1;
        return -1;
    };
    // Writes a state's sampled tracks into `out`, blended by `w` toward them.
    auto apply = [&](const AnimatorState* s, double time, float w, std::vector<Channel>& out,
                     std::vector<Channel>* marks) {
        if (!s || !s->clip) return;
        float ct = static_cast<float>(ClipTime(s, time));
        for (const auto& tr : s->clip->tracks) {
            int i = indexOf(tr.path);
            if (i < 0) continue;
            Channel& c = out[static_cast<size_t>(i)];
            if (!tr.position.empty()) {
                // With w = 1 the sample replaces the value; in a fade, 0 moving toward 10 at w =
                // 0.3 gives 3. An empty track channel leaves both the value and its flag alone.
                c.p = Vector3::LerpUnclamped(c.p, tr.SamplePosition(ct), w);
                c.pos = true;
                if (marks) (*marks)[static_cast<size_t>(i)].pos = true;
            }
            if (!tr.rotation.empty()) {
                c.r = Quaternion::Slerp(c.r, tr.SampleRotation(ct), w);
                c.rot = true;
                if (marks) (*marks)[static_cast<size_t>(i)].rot = true;
            }
            if (!tr.scale.empty()) {
                c.s = Vector3::LerpUnclamped(c.s, tr.SampleScale(ct), w);
                c.scl = true;
                if (marks) (*marks)[static_cast<size_t>(i)].scl = true;
            }
        }
    };

    for (int li = 0; li < static_cast<int>(layers_.size()); ++li) {
        const LayerRuntime& lr = layers_[static_cast<size_t>(li)];
        float w = li == 0 ? 1.0f : lr.weight;
        if (w <= 0.0f) continue;
        std::vector<Channel>& layer = poseScratch_.layer;
        // A layer starts from what the layers below produced, with its flags cleared to show only
        // what it moves itself. A channel it does not animate passes through unchanged.
        layer.assign(acc.begin(), acc.end());
        for (auto& c : layer) c.pos = c.rot = c.scl = false;
        const AnimatorState* cur = StateOf(li, lr.current);
        if (lr.previous.state >= 0 && lr.fadeDuration > 0.0) {
            float f = static_cast<float>(std::clamp(lr.fadeElapsed / lr.fadeDuration, 0.0, 1.0));
            std::vector<Channel>& dest = poseScratch_.dest;
            // Only the flags of dest are used, to tell which channels the destination state
            // animates.
            dest.assign(n, Channel{});
            apply(StateOf(li, lr.previous), lr.previous.time, 1.0f, layer, nullptr);
            apply(cur, lr.current.time, f, layer, &dest);
            // What only the state being left moved eases back to the base pose.
            for (size_t i = 0; i < n; ++i) {
                // If the state being left puts x at 4 over a base of 0, x is 3 at f = 0.25 and
                // nears 0 as the fade ends.
                if (layer[i].pos && !dest[i].pos)
                    layer[i].p = Vector3::LerpUnclamped(layer[i].p, acc[i].p, f);
                if (layer[i].rot && !dest[i].rot)
                    layer[i].r = Quaternion::Slerp(layer[i].r, acc[i].r, f);
                if (layer[i].scl && !dest[i].scl)
                    layer[i].s = Vector3::LerpUnclamped(layer[i].s, acc[i].s, f);
            }
        } else {
            apply(cur, lr.current.time, 1.0f, layer, nullptr);
        }
        for (size_t i = 0; i < n; ++i) {
            if (layer[i].pos) {
                // Layers blend toward their own value and do not add: an x of 2 from below and 6
                // here, at weight 0.5, give 4.
                acc[i].p = Vector3::LerpUnclamped(acc[i].p, layer[i].p, w);
                acc[i].pos = true;
            }
            if (layer[i].rot) {
                acc[i].r = Quaternion::Slerp(acc[i].r, layer[i].r, w);
                acc[i].rot = true;
            }
            if (layer[i].scl) {
                acc[i].s = Vector3::LerpUnclamped(acc[i].s, layer[i].s, w);
                acc[i].scl = true;
            }
        }
    }

    for (size_t i = 0; i < n; ++i) {
        GameObject* go = bindings_[i].target.get();
        if (!go) continue;
        Binding& b = bindings_[i];
        // Once set, these flags stay set. When a later state has no track for the channel, acc
        // still holds the rest value and that is written, so the old pose does not stick. Channels
        // that no state has animated are not written, which leaves them to other code.
        b.pos |= acc[i].pos;
        b.rot |= acc[i].rot;
        b.scl |= acc[i].scl;
        Transform& t = go->transform();
        if (b.pos) t.SetLocalPosition(acc[i].p);
        if (b.rot) t.SetLocalRotation(acc[i].r);
        if (b.scl) t.SetLocalScale(acc[i].s);
    }
}

}  // namespace karvoth
