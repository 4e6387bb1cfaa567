#include "Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "content/LevelMap.h"
#include "core/GeneralScr.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Engine.h"
#include "engine/input/InputEvent.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemReachScr.h"
#include "world/Item.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

constexpr float kThinkEvery = 0.1f;
constexpr float kSightRange = 14.0f;  // how far the bot itself notices items
constexpr float kKeepAway = 9.0f;     // items and places this near a monster wait
constexpr float kNever = std::numeric_limits<float>::infinity();

// What the watchers do, as a player learns it: they notice a hero within
// 17 units inside a 45 degree cone ahead (a fifth of that all round), half
// that for a crouching hero, farther by the hero's noise times their keenness
// when that exceeds 1. Walking makes nine times the noise, light on the hero
// counts fully and darkness a tenth. The bot keeps a margin on all of it.
constexpr float kViewRange = 17.0f;
constexpr float kViewAngle = 45.0f + 12.0f;
constexpr float kRangeMargin = 1.2f;
constexpr float kRangeSlack = 1.0f;
constexpr float kReach = 3.2f;  // nearer than this a monster kills
constexpr float kStandSpeed = 5.0f, kSitSpeed = 2.0f;
constexpr float kLookAhead = 3.0f;  // seconds a walk is checked ahead
constexpr float kStep = 0.2f;       // time step of those checks

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

Vector3 FlatDir(Vector3 v) {
    v.y = 0;
    const float m = v.magnitude();
    return m > 1e-5f ? v * (1.0f / m) : Vector3(0, 0, 1);
}

std::string KeyName(int type, int key) {
    if (type == ItemType::SafeKey) {
        char two[16];
        std::snprintf(two, sizeof two, "%02d", key);
        return std::string("safe key ") + two;
    }
    return "key card " + GeneralScr::NumToLet(key);
}

// A polyline walked at a steady speed.
struct Route {
    std::vector<Vector3> points;
    std::vector<float> along;  // distance from the start to each point

    void Add(Vector3 p) {
        if (!points.empty() && Flat(points.back(), p) < 1e-3f) return;
        along.push_back(points.empty() ? 0.0f : along.back() + Flat(points.back(), p));
        points.push_back(p);
    }
    float length() const { return along.empty() ? 0.0f : along.back(); }
    // Position and heading `s` units along (clamped to the ends).
    Vector3 At(float s, Vector3* heading = nullptr) const {
        if (points.empty()) return Vector3();
        if (points.size() == 1 || s <= 0.0f) {
            if (heading && points.size() > 1) *heading = FlatDir(points[1] - points[0]);
            return points.front();
        }
        for (size_t i = 1; i < points.size(); ++i)
            if (s <= along[i] || i + 1 == points.size()) {
                const float seg = std::max(along[i] - along[i - 1], 1e-5f);
                const float f = std::clamp((s - along[i - 1]) / seg, 0.0f, 1.0f);
                if (heading) *heading = FlatDir(points[i] - points[i - 1]);
                return points[i - 1] + (points[i] - points[i - 1]) * f;
            }
        return points.back();
    }
};

// A monster as the bot reads it: where it is, where it looks, where it is
// going next (its patrol, or where it last saw the hero) and how fast.
struct Watcher {
    GameObject* obj = nullptr;
    MonsterAiScr* ai = nullptr;
    Vector3 at, facing;
    bool huntsMe = false;
    float speed = 2.0f;
    float keen = 1.0f;
    Route route;

    // Where it will be `t` seconds from now and which way it will face.
    // `sweeping`: it is turning about there (the end of a patrol, a sharp
    // corner), and its gaze passes every way in between.
    Vector3 At(float t, Vector3* heading, bool* sweeping) const {
        *heading = facing;
        *sweeping = false;
        if (route.points.size() < 2) return at;
        Vector3 h;
        const float s = speed * t;
        const Vector3 p = route.At(s, &h);
        // A turn of about 180 degrees takes it about a second.
        const float turnSpan = std::max(speed, 1.0f) * 1.0f;
        if (t > 0.0f) {
            *heading = h;
            for (size_t i = 1; i + 1 < route.points.size(); ++i) {
                const float c = route.along[i];
                if (c > s + 0.3f) break;
                if (s - c > turnSpan) continue;
                const Vector3 in = FlatDir(route.points[i] - route.points[i - 1]);
                const Vector3 out = FlatDir(route.points[i + 1] - route.points[i]);
                if (Vector3::Angle(in, out) > 60.0f) *sweeping = true;
            }
        }
        if (s < turnSpan && Vector3::Angle(facing, FlatDir(route.points[1] - route.points[0])) > 60.0f)
            *sweeping = true;
        return Vector3(p.x, at.y, p.z);
    }
};

class Bot {
public:
    Bot(Engine& e, const BotOptions& o) : engine_(e), options_(o) {}

    int Run() {
        if (!engine_.LoadSceneNow(options_.scene)) {
            std::cerr << "karvoth: no scene '" << options_.scene << "' in the build\n";
            return 2;
        }
        try {
            map_ = LoadLevelMap(options_.levelsDir, options_.scene);
            for (int l = 1; l <= static_cast<int>(map_.lines.size()); ++l)
                for (int c = 1; c <= static_cast<int>(map_.lines[size_t(l - 1)].size()); ++c) {
                    const char ch = map_.At(l, c);
                    if (std::string_view("# =hBCP|TtWc").find(ch) != std::string_view::npos) continue;
                    waypoints_.push_back({map_.CellCentre(l, c), false, -1.0f});
                }
        } catch (const MapError& e) {
            std::cerr << "karvoth: bot: " << e.what() << "\n";
            return 2;
        }
        if (const char* t = std::getenv("KARVOTH_BOT_TRACE"); t && *t) trace_.open(t);
        Note("start", "playing " + options_.scene);
        double nextThink = 0.5;  // let the level settle (identities, monsters)
        while (true) {
            const double now = engine_.time().timeAsDouble();
            if (engine_.scenes().activeSceneName() != options_.scene) {
                finished_ = true;
                finishTime_ = now;
                Note("finished", "reached the exit and left for " + engine_.scenes().activeSceneName() +
                                     " after " + Seconds(now));
                break;
            }
            if (now >= options_.maxSeconds) {
                reason_ = "out of time (" + Seconds(options_.maxSeconds) + ")";
                break;
            }
            if (gameOver_) break;
            if (now >= nextThink) {
                Think(static_cast<float>(now));
                nextThink = now + kThinkEvery;
            }
            engine_.Step(options_.dt);
            if (trace_) TraceSightings();
        }
        return Report();
    }

private:
    struct Waypoint {
        Vector3 at;
        bool seen;
        float retryAt = -1.0f;
    };
    struct Task {
        enum Kind { None, Use, Walk, Hide, Revive, Flee, Evade } kind = None;
        int itemId = -1;
        std::string what;
        float started = 0;
        float walked = 0;  // seconds actually on the move (not held back)
        int waypoint = -1;
        Handle<GameObject> target;
        ItemReachScr::Goal goal = ItemReachScr::Goal::Walk;
        bool held = false;  // waiting for a watcher to pass
        int unsticks = 0;
        bool sitting = false;  // an evasion walked crouched
    };

    static std::string Seconds(double s) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f s", s);
        return b;
    }

    void Note(const std::string& kind, const std::string& text) {
        const double t = engine_.time().timeAsDouble();
        nlohmann::json e = {{"t", std::round(t * 10.0) / 10.0}, {"event", kind}, {"text", text}};
        // Where the hero is (or was last, once the level is left).
        if (GameObject* h = hero(); h && engine_.scenes().activeSceneName() == options_.scene)
            lastCell_ = Cell(h->transform().position());
        if (!lastCell_.empty()) e["cell"] = lastCell_;
        events_.push_back(std::move(e));
        if (options_.progress) std::cerr << "[" << Seconds(t) << "] " << text << "\n";
        if (trace_) trace_ << "NOTE " << Seconds(t) << " " << text << "\n";
    }

    GeneralScr* gm() const { return FindGeneralScr(engine_); }
    GameObject* hero() const {
        GeneralScr* g = gm();
        return g ? g->CurrentHero.get() : nullptr;
    }
    HeroScr* heroScr() const {
        GameObject* h = hero();
        return h ? h->GetComponent<HeroScr>() : nullptr;
    }
    Vector3 Eye() const {
        HeroScr* h = heroScr();
        if (h && h->CameraObj) return h->CameraObj->transform().position();
        return hero()->transform().position() + Vector3(0, 1.6f, 0);
    }
    std::string Cell(Vector3 p) const {
        const int l = int(std::floor(p.z / map_.cellSize)) + 1, c = int(std::floor(p.x / map_.cellSize)) + 1;
        return std::to_string(l) + ":" + std::to_string(c);
    }

    // Items by identity, as they are now.
    std::map<int, GameObject*> Items() const {
        std::map<int, GameObject*> out;
        for (GameObject* o : engine_.FindGameObjectsWithTag("Items"))
            if (auto* it = o->GetComponent<ItemsScr>(); it && it->ID > 0 && o->activeInHierarchy())
                out[it->ID] = o;
        return out;
    }

    // Line of sight from the hero's eyes to a point: nothing (but `allow`) in between.
    bool Sees(Vector3 point, const GameObject* allow) const {
        const Vector3 eye = Eye();
        const Vector3 d = point - eye;
        const float dist = d.magnitude();
        if (dist < 0.3f) return true;
        if (dist > kSightRange) return false;
        RaycastHit hit;
        if (!Physics(engine_).Raycast(eye, d, hit, dist - 0.15f)) return true;
        if (!allow) return false;
        for (const Transform* t = hit.transform(); t; t = t->parent())
            if (&t->gameObject() == allow) return true;
        return false;
    }

    void Look() {
        for (auto& w : waypoints_)
            if (!w.seen && Flat(w.at, hero()->transform().position()) < 13.0f &&
                Sees(w.at + Vector3(0, 0.6f, 0), nullptr))
                w.seen = true;
        for (auto [id, o] : Items()) {
            if (known_.count(id)) continue;
            // A door is seen with the floor in front of it (its middle may hide behind its frame).
            if (auto* it = o->GetComponent<ItemsScr>(); it && it->IsDoor) {
                bool beside = false;
                for (const auto& w : waypoints_)
                    if (w.seen && Flat(w.at, o->transform().position()) < 2.2f) beside = true;
                if (beside) {
                    known_.insert(id);
                    if (it->IsExit) Note("saw", "spotted the exit");
                    continue;
                }
            }
            if (Sees(ItemReachScr::AimPoint(*o), o)) {
                known_.insert(id);
                auto* it = o->GetComponent<ItemsScr>();
                if (it->IsKey) Note("saw", "spotted " + KeyName(it->ItemIdx, it->ItemKey));
                if (it->IsExit) Note("saw", "spotted the exit");
            }
        }
    }

    // The walk from the hero to a point on the mesh near `target`.
    bool PathTo(Vector3 target, float within, Route* route, Vector3 from) const {
        NavigationSystem& nav = Navigation(engine_);
        Vector3 onMesh;
        if (!nav.SamplePosition(target, onMesh, Vector3(within, 2.0f, within))) return false;
        if (Flat(onMesh, target) > within + 0.2f) return false;
        std::vector<Vector3> corners;
        bool complete = false;
        if (!nav.FindPath(from, onMesh, corners, true, &complete) || !complete) return false;
        if (route) {
            *route = Route{};
            route->Add(from);
            for (const Vector3& c : corners) route->Add(c);
        }
        return true;
    }

    bool Reachable(Vector3 target, float within, float* length = nullptr, Route* route = nullptr) const {
        Route r;
        if (!PathTo(target, within, &r, hero()->transform().position())) return false;
        if (length) *length = r.length();
        if (route) *route = r;
        return true;
    }

    // An item is reached from beside it: a door from either side, a drawer
    // from its front. The shortest of those walks.
    bool ItemReachable(GameObject& o, float* length, Route* route = nullptr) const {
        const Vector3 p = o.transform().position();
        bool any = false;
        float best = 1e30f;
        for (Vector3 off : {Vector3(0, 0, 0), o.transform().forward() * 1.2f, o.transform().forward() * -1.2f,
                            o.transform().right() * 1.2f, o.transform().right() * -1.2f}) {
            Route r;
            float len = 0;
            if (Reachable(p + off, 0.8f, &len, &r) && len < best) {
                best = len, any = true;
                if (route) *route = r;
            }
        }
        if (any && length) *length = best;
        return any;
    }

    bool Holds(int type, int key) const {
        GeneralScr* g = gm();
        return g && g->IsHasKey(type, key);
    }

    // ---- Light on the hero, as the hero's own step weighs it ----

    void CollectLights() {
        lights_.clear();
        GameObject* h = hero();
        for (Light* l : Rendering(engine_).lights()) {
            GameObject& o = l->gameObject();
            bool mine = false;
            for (const Transform* t = &o.transform(); t; t = t->parent())
                if (&t->gameObject() == h) mine = true;
            if (!mine) lights_.push_back(&o);
        }
        lightCache_.clear();
    }

    // 50 / squared distance from every lamp whose light reaches the point,
    // clamped to [0.1, 1]; a flickering lamp counts even while it is dark.
    float LightAt(Vector3 p) {
        const int l = int(std::floor(p.z / map_.cellSize)) + 1, c = int(std::floor(p.x / map_.cellSize)) + 1;
        const int key = l * 1000 + c;
        const float now = static_cast<float>(engine_.time().timeAsDouble());
        if (auto f = lightCache_.find(key); f != lightCache_.end() && f->second.second > now)
            return f->second.first;
        // The most light anywhere about the cell's middle.
        const Vector3 mid = map_.CellCentre(l, c);
        float power = 0.0f;
        GameObject* h = hero();
        for (Vector3 off : {Vector3(0, 0, 0), Vector3(0.6f, 0, 0), Vector3(-0.6f, 0, 0), Vector3(0, 0, 0.6f),
                            Vector3(0, 0, -0.6f)}) {
            Vector3 q = mid + off;
            q.y = h->transform().position().y;
            float here = 0.0f;
            for (const Handle<GameObject>& lh : lights_) {
                GameObject* o = lh.get();
                if (!o) continue;
                bool on = o->activeInHierarchy();
                if (!on && o->transform().parent())
                    if (auto* lamp = o->transform().parent()->gameObject().GetComponent<CeilLampScr>())
                        on = lamp->IsMig && lamp->gameObject().activeInHierarchy();
                if (!on) continue;
                const Vector3 lp = o->transform().position();
                const Vector3 from = lp - Vector3(0, 0.1f, 0);
                const Vector3 d = q - from;
                const float dist = d.magnitude();
                if (dist > 25.3f) continue;
                RaycastHit hit;
                // The hero's body stands about its feet: what lies that near is behind it.
                if (dist > 1.2f && Physics(engine_).Raycast(from, d, hit, dist - 1.0f)) {
                    GameObject* g = hit.gameObject();
                    if (g != h && !(g && g->CompareTag("Monsters"))) continue;
                }
                here += 50.0f / std::max((q - lp).sqrMagnitude(), 1e-3f);
            }
            power = std::max(power, here);
        }
        power = std::clamp(power, 0.1f, 1.0f);
        lightCache_[key] = {power, now + 4.0f};
        return power;
    }

    // ---- The watchers ----

    const Route& PatrolLeg(Vector3 a, Vector3 b) {
        char k[96];
        std::snprintf(k, sizeof k, "%.1f,%.1f>%.1f,%.1f", a.x, a.z, b.x, b.z);
        auto f = legs_.find(k);
        if (f != legs_.end()) return f->second;
        Route r;
        NavigationSystem& nav = Navigation(engine_);
        std::vector<Vector3> corners;
        r.Add(a);
        if (nav.FindPath(a, b, corners, true, nullptr))
            for (const Vector3& c : corners) r.Add(c);
        else
            r.Add(b);
        return legs_[k] = r;
    }

    std::vector<Watcher> Watchers() {
        std::vector<Watcher> out;
        GameObject* h = hero();
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
            auto* ai = m->GetComponent<MonsterAiScr>();
            if (!ai || !m->activeInHierarchy()) continue;
            Watcher w;
            w.obj = m;
            w.ai = ai;
            w.at = m->transform().position();
            w.facing = FlatDir(m->transform().forward());
            w.keen = ai->SeeKoef;
            w.huntsMe = ai->TargetTr.get() == h && h;
            NavigationSystem& nav = Navigation(engine_);
            std::vector<Vector3> corners;
            w.route.Add(w.at);
            if (w.huntsMe) {
                w.speed = ai->RunSpeed;
                if (nav.FindPath(w.at, ai->LastSeenPosition, corners, true, nullptr))
                    for (const Vector3& c : corners) w.route.Add(c);
            } else {
                w.speed = ai->WalkSpeed;
                const bool goal = !(ai->TargetV3 == Vector3::zero());
                if (goal && nav.FindPath(w.at, ai->TargetV3, corners, true, nullptr))
                    for (const Vector3& c : corners) w.route.Add(c);
                // Then on along its patrol, back and forth.
                std::vector<Vector3> list = ai->MonsterPointsList;
                int idx = ai->MonsterPointIdx;
                if (goal && !list.empty() && idx >= 0 && idx < int(list.size())) {
                    Vector3 prev = list[size_t(idx)];
                    for (int legs = 0; legs < 3 && list.size() > 1; ++legs) {
                        if (++idx >= int(list.size())) {
                            std::reverse(list.begin(), list.end());
                            idx = 1;
                        }
                        const Vector3 next = list[size_t(idx)];
                        const Route& leg = PatrolLeg(prev, next);
                        for (const Vector3& p : leg.points) w.route.Add(p);
                        prev = next;
                    }
                }
            }
            out.push_back(std::move(w));
        }
        return out;
    }

    // Whether a watcher at `m` facing `facing` would notice the hero at `p`.
    bool Notices(const Watcher& w, Vector3 m, Vector3 facing, Vector3 p, bool sit, bool walking, float light,
                 bool sweeping = false) const {
        const float noise = (sit ? 0.8f : 1.0f) * (walking ? 9.0f : 1.0f) * light;
        const float factor = noise * w.keen;
        const float range = kViewRange * (sit ? 0.5f : 1.0f);
        const float far = std::max(range, range * factor) * kRangeMargin + kRangeSlack;
        const float near = std::max(range / 5.0f, range / 5.0f * factor) * kRangeMargin + kRangeSlack;
        const Vector3 to = p - m;
        const float d = Flat(p, m);
        if (d < kReach) return true;
        if (d > far) return false;
        const Vector3 flat(to.x, 0, to.z);
        const bool inCone = sweeping || Vector3::Angle(facing, flat) <= kViewAngle;
        if (!inCone && d > near) return false;
        const Vector3 eye = m + Vector3(0, MonsterAiScr::kEyeRaise, 0);
        RaycastHit hit;
        if (!Physics(engine_).Raycast(eye, to, hit, to.magnitude())) return true;
        if (hit.distance >= to.magnitude() - 0.6f) return true;
        GameObject* o = hit.gameObject();
        if (o && (o->CompareTag("Heroes") || o->CompareTag("Monsters"))) return true;
        // The door the hero is about to open hides nothing once open: what
        // stands at it is seen from beyond.
        if (GameObject* door = task_.target.get(); door && task_.kind == Task::Use && Flat(p, door->transform().position()) < 3.5f)
            for (const Transform* t = hit.transform(); t; t = t->parent())
                if (&t->gameObject() == door) return true;
        return false;
    }

    // The first moment (seconds from now) a watcher would notice the hero
    // walking `path` at `speed`, crouched or not, then standing at its end
    // (crouched when `sitAtEnd`); kNever when none does within `horizon`.
    float FirstNotice(const std::vector<Watcher>& ws, const Route& path, float speed, bool sit, float horizon,
                      bool sitAtEnd, const Watcher* skip = nullptr, float lag = 0.0f) {
        HeroScr* hs = heroScr();
        for (float t = 0.0f; t <= horizon + 1e-3f; t += kStep) {
            const float s = speed * t;
            const bool walking = s < path.length() - 0.05f;
            const Vector3 p = path.points.empty() ? hero()->transform().position() : path.At(s);
            const bool crouched = walking ? sit : sitAtEnd;
            float light = LightAt(p);
            if (t == 0.0f && hs) light = std::max(light, hs->LightPower);
            for (const Watcher& w : ws) {
                if (&w == skip) continue;
                Vector3 heading;
                bool sweeping = false;
                const Vector3 m = w.At(t + lag, &heading, &sweeping);
                if (Flat(m, p) > 70.0f) continue;
                if (Notices(w, m, heading, p, crouched, walking, light, sweeping)) return t;
            }
        }
        return kNever;
    }

    const Watcher* Hunter(const std::vector<Watcher>& ws) const {
        for (const Watcher& w : ws)
            if (w.huntsMe) return &w;
        return nullptr;
    }

    // Somewhere a monster walks right now: wait before going there.
    bool NearMonster(Vector3 p) const {
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters"))
            if (m->activeInHierarchy() && Flat(m->transform().position(), p) < kKeepAway) return true;
        return false;
    }

    std::string HunterText(const Watcher& w) const {
        char b[96];
        std::snprintf(b, sizeof b, " (%s at %s, %.0f units away)", w.obj->name().c_str(), Cell(w.at).c_str(),
                      Flat(w.at, hero()->transform().position()));
        return b;
    }

    // ---- Ways through the level that keep out of the watchers' beats ----
    //
    // The navigation mesh gives the shortest way; a player takes a longer
    // one when the short one runs through a watcher's patrol or under lamps.
    // Each cell costs its length, more when lit and much more where a
    // watcher walks and looks (its patrol seen from the cell).

    int Cols() const { return gridCols_; }
    int CellOf(Vector3 p) const {
        const int l = int(std::floor(p.z / map_.cellSize)) + 1, c = int(std::floor(p.x / map_.cellSize)) + 1;
        if (l < 1 || c < 1 || l > int(map_.lines.size()) || c > gridCols_) return -1;
        return (l - 1) * gridCols_ + (c - 1);
    }
    Vector3 CentreOf(int cell) const { return map_.CellCentre(cell / gridCols_ + 1, cell % gridCols_ + 1); }

    void BuildGrid() {
        gridCols_ = 0;
        for (const auto& line : map_.lines) gridCols_ = std::max(gridCols_, int(line.size()));
        const int n = int(map_.lines.size()) * gridCols_;
        walk_.assign(size_t(n), 0);
        door_.assign(size_t(n), nullptr);
        watch_.assign(size_t(n), 0.0f);
        for (int i = 0; i < n; ++i) {
            const char ch = map_.At(i / gridCols_ + 1, i % gridCols_ + 1);
            walk_[size_t(i)] = std::string_view("# =hBCP|TtWc").find(ch) == std::string_view::npos;
        }
        for (size_t i = 0; i < waypoints_.size(); ++i)
            if (int c = CellOf(waypoints_[i].at); c >= 0) cellWp_[c] = int(i);
        for (auto [id, o] : Items())
            if (auto* it = o->GetComponent<ItemsScr>(); it->IsDoor)
                if (int c = CellOf(o->transform().position()); c >= 0) door_[size_t(c)] = o;
        // Where each watcher's patrol can see: cells within its sight of a
        // point of its beat.
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
            auto* ai = m->GetComponent<MonsterAiScr>();
            if (!ai) continue;
            std::vector<Vector3> beat{m->transform().position()};
            const std::vector<Vector3>& pts = ai->MonsterPointsList;
            for (size_t i = 0; i < pts.size(); ++i) {
                const Route& leg = PatrolLeg(i == 0 ? m->transform().position() : pts[i - 1], pts[i]);
                for (float d = 0; d <= leg.length(); d += 1.5f) beat.push_back(leg.At(d));
            }
            std::vector<char> seen(size_t(n), 0);
            for (const Vector3& b : beat)
                for (int i = 0; i < n; ++i) {
                    if (!walk_[size_t(i)] || seen[size_t(i)]) continue;
                    const Vector3 c = CentreOf(i);
                    const float d = Flat(c, b);
                    if (d > 10.0f) continue;
                    const Vector3 eye = b + Vector3(0, MonsterAiScr::kEyeRaise, 0);
                    Vector3 to = c + Vector3(0, MonsterAiScr::kEyeRaise, 0) - eye;
                    to.y = 0;
                    RaycastHit hit;
                    if (d < 1.0f || !Physics(engine_).Raycast(eye, to, hit, d - 0.5f) ||
                        (hit.gameObject() && hit.gameObject()->CompareTag("Monsters")))
                        seen[size_t(i)] = 1;
                }
            for (int i = 0; i < n; ++i) watch_[size_t(i)] += seen[size_t(i)];
        }
    }

    bool Passable(int cell, const GameObject* goalDoor) const {
        if (cell < 0 || !walk_[size_t(cell)]) return false;
        GameObject* d = door_[size_t(cell)].get();
        if (!d || d == goalDoor) return true;
        auto* it = d->GetComponent<ItemsScr>();
        return it && it->IsOpened;
    }

    float CellCost(int cell, const std::vector<Watcher>& ws) {
        float cost = 1.0f + 1.5f * (LightAt(CentreOf(cell)) - 0.1f) + 5.0f * watch_[size_t(cell)];
        const Vector3 c = CentreOf(cell);
        for (const Watcher& w : ws)
            if (Flat(w.at, c) < 8.0f) cost += 20.0f;
        return cost;
    }

    // Costs from the hero's cell to every cell (and the way back).
    void Plan(const std::vector<Watcher>& ws, const GameObject* goalDoor) {
        const int n = int(walk_.size());
        cost_.assign(size_t(n), 1e30f);
        from_.assign(size_t(n), -1);
        const int start = CellOf(hero()->transform().position());
        if (start < 0) return;
        std::vector<float> cellCost(size_t(n), -1.0f);
        using Q = std::pair<float, int>;
        std::vector<Q> heap;
        cost_[size_t(start)] = 0;
        heap.push_back({0.0f, start});
        const int dl[8] = {-1, 1, 0, 0, -1, -1, 1, 1}, dc[8] = {0, 0, -1, 1, -1, 1, -1, 1};
        while (!heap.empty()) {
            std::pop_heap(heap.begin(), heap.end(), std::greater<Q>());
            const auto [c0, cell] = heap.back();
            heap.pop_back();
            if (c0 > cost_[size_t(cell)]) continue;
            const int l = cell / gridCols_, c = cell % gridCols_;
            for (int k = 0; k < 8; ++k) {
                const int nl = l + dl[k], nc = c + dc[k];
                if (nl < 0 || nc < 0 || nl >= int(map_.lines.size()) || nc >= gridCols_) continue;
                const int next = nl * gridCols_ + nc;
                if (!Passable(next, goalDoor)) continue;
                // No cutting a corner past a wall or a door frame.
                if (k >= 4 && (!Passable(l * gridCols_ + nc, goalDoor) || !Passable(nl * gridCols_ + c, goalDoor) ||
                               door_[size_t(next)] || door_[size_t(cell)]))
                    continue;
                if (cellCost[size_t(next)] < 0) cellCost[size_t(next)] = CellCost(next, ws);
                const float step = (k >= 4 ? 1.414f : 1.0f) * cellCost[size_t(next)];
                if (c0 + step < cost_[size_t(next)]) {
                    cost_[size_t(next)] = c0 + step;
                    from_[size_t(next)] = cell;
                    heap.push_back({c0 + step, next});
                    std::push_heap(heap.begin(), heap.end(), std::greater<Q>());
                }
            }
        }
    }

    // The planned cost to stand beside a thing (an item's own cell may be solid).
    float CostNear(Vector3 p) const {
        const int cell = CellOf(p);
        if (cell < 0 || cost_.empty()) return 1e30f;
        float best = cost_[size_t(cell)];
        const int l = cell / gridCols_, c = cell % gridCols_;
        for (int dl = -1; dl <= 1; ++dl)
            for (int dc = -1; dc <= 1; ++dc) {
                const int nl = l + dl, nc = c + dc;
                if (nl < 0 || nc < 0 || nl >= int(map_.lines.size()) || nc >= gridCols_) continue;
                best = std::min(best, cost_[size_t(nl * gridCols_ + nc)]);
            }
        return best;
    }

    // What the navigation mesh's own way to `route`'s end costs by the same
    // measure, against the planned way.
    float RouteCost(const Route& r, const std::vector<Watcher>& ws) {
        float sum = 0;
        int last = -1;
        for (float d = 0; d <= r.length(); d += 0.5f) {
            const int c = CellOf(r.At(d));
            if (c < 0 || c == last) continue;
            last = c;
            sum += CellCost(c, ws);
        }
        return sum;
    }

    // When the short way to `goal` runs where the planned one does not, the
    // place to walk to first: the farthest cell of the planned way (a few
    // ahead at most) that the mesh reaches the same way. -1: go straight.
    int Detour(Vector3 goal, const Route& direct, const std::vector<Watcher>& ws) {
        const int g = CellOf(goal);
        if (g < 0 || cost_[size_t(g)] >= 1e29f) return -1;
        if (RouteCost(direct, ws) <= cost_[size_t(g)] * 1.25f + 2.0f) return -1;
        std::vector<int> way;
        for (int c = g; c >= 0; c = from_[size_t(c)]) way.push_back(c);
        std::reverse(way.begin(), way.end());
        for (int k = std::min(int(way.size()) - 1, 10); k >= 2; --k) {
            const int cell = way[size_t(k)];
            auto wp = cellWp_.find(cell);
            if (wp == cellWp_.end()) continue;
            Route r;
            if (!Reachable(CentreOf(cell), 0.7f, nullptr, &r)) continue;
            if (RouteCost(r, ws) <= cost_[size_t(cell)] * 1.2f + 1.5f) return wp->second;
        }
        return -1;
    }

    // ---- Tasks: a walk toward an item or a place, held back while a watcher passes ----

    // The walker on the hero, unless it is finished or on its way out.
    ItemReachScr* Reach() const {
        GameObject* h = hero();
        auto* r = h ? h->GetComponent<ItemReachScr>() : nullptr;
        return r && !r->Done && !r->isPendingDestroy() ? r : nullptr;
    }

    void Cancel() {
        if (ItemReachScr* r = Reach()) r->Paused = true;  // kept for the next walk
        task_ = Task{};
        if (marker_) {
            engine_.Destroy(marker_.get());
            marker_.reset();
        }
    }

    // The task starts held: the watchers are weighed before the first step.
    void Start(Task::Kind kind, GameObject& target, ItemReachScr::Goal goal, const std::string& what,
               float now) {
        task_ = Task{};
        task_.kind = kind;
        task_.what = what;
        task_.started = now;
        task_.target = &target;
        task_.goal = goal;
        task_.held = true;
        if (auto* it = target.GetComponent<ItemsScr>()) task_.itemId = it->ID;
        if (ItemReachScr* r = Reach()) {
            r->Retarget(&target, goal);
            r->Paused = true;
            r->StopDistance = goal == ItemReachScr::Goal::Walk ? 0.8f : 1.5f;
        }
    }

    void Hold() {
        if (ItemReachScr* r = Reach()) r->Paused = true;
        task_.held = true;
    }

    void Go() {
        if (!task_.target) return;
        ItemReachScr* r = Reach();
        if (!r) {
            GameObject* h = hero();
            if (h->GetComponent<ItemReachScr>()) return;  // the last one leaves at the end of this frame
            r = h->AddComponent<ItemReachScr>();
            r->Target = task_.target;
            r->Mode = task_.goal;
            r->GiveUpAfter = 3.0f;
            r->StopDistance = task_.goal == ItemReachScr::Goal::Walk ? 0.8f : 1.5f;
        }
        r->Paused = false;
        task_.held = false;
    }

    bool GoTo(int waypoint, Task::Kind kind, float now, const std::string& what) {
        if (waypoint < 0) return false;
        Cancel();
        marker_ = engine_.CreateGameObject("BotWaypoint");
        marker_->transform().SetPosition(waypoints_[size_t(waypoint)].at);
        Start(kind, *marker_.get(), ItemReachScr::Goal::Walk, what, now);
        task_.waypoint = waypoint;
        return true;
    }

    // The walk the current task still has ahead.
    bool TaskRoute(Route* route) const {
        GameObject* t = task_.target.get();
        if (!t) return false;
        if (task_.goal == ItemReachScr::Goal::Walk) return Reachable(t->transform().position(), 0.8f, nullptr, route);
        float len = 0;
        return ItemReachable(*t, &len, route);
    }

    // Light off (a headless bot needs none, and a lit hero is seen from
    // afar) and the posture the moment asks for.
    void Upkeep(float now) {
        HeroScr* hs = heroScr();
        if (!hs) return;
        ScriptedInput& in = Input(engine_).script();
        if (hs->IsLight && !hs->IsDie && now - lastLightTap_ > 0.4f) {
            in.TapKey(Key::F);
            lastLightTap_ = now;
        }
    }

    // The posture the decision asks for. Standing up while walking would
    // make a walking, upright hero for a moment (heard nine times as far),
    // so the hero stops first, stands, then walks on.
    void Posture(float now) {
        HeroScr* hs = heroScr();
        if (!hs || hs->IsInShkaf || hs->IsOuting) return;
        ItemReachScr* r = Reach();
        ScriptedInput& in = Input(engine_).script();
        if (hs->IsSit && !wantSit_ && !hs->IsDie) {
            if (r) r->Paused = true;
            if (!hs->IsWalking && now - lastSitTap_ > 0.3f) {
                in.TapKey(Key::C);
                lastSitTap_ = now;
            }
            return;
        }
        if (hs->IsSit != wantSit_ && now - lastSitTap_ > 0.3f) {
            in.TapKey(Key::C);
            lastSitTap_ = now;
        }
        // Only the walk of the task in hand: a walker left over from a
        // dropped task stays still (one step of it is a walking hero).
        if (r && !task_.held && unstickUntil_ < 0 && task_.kind != Task::None && r->Target.get() == task_.target.get())
            r->Paused = false;
        else if (r && (task_.kind == Task::None || r->Target.get() != task_.target.get()))
            r->Paused = true;
    }

    // ---- Keeping out of the watchers' notice ----

    // Walks toward the task when no watcher would notice it, standing (fast)
    // or crouched (slow, but noticed only from half as far); otherwise stands
    // still, crouched, and steps aside when even that would be noticed.
    void Guard(const std::vector<Watcher>& ws, float now) {
        Route path;
        const bool have = TaskRoute(&path);
        const Vector3 at = hero()->transform().position();
        if (have) {
            // Looked at as far as the goal and a little beyond (then the next task is weighed).
            const float standFor = std::min(kLookAhead, path.length() / kStandSpeed + 1.5f);
            if (FirstNotice(ws, path, kStandSpeed, false, standFor, true) == kNever) {
                wantSit_ = false;
                if (task_.held) Go();
                heldSince_ = -1;
                return;
            }
            if (FirstNotice(ws, path, kSitSpeed, true, std::min(kLookAhead, path.length() / kSitSpeed + 1.5f), true) ==
                kNever) {
                wantSit_ = true;
                if (task_.held) Go();
                heldSince_ = -1;
                return;
            }
        }
        wantSit_ = true;
        if (!task_.held) {
            Hold();
            if (now - lastHoldNote_ > 8.0f) {
                Note("wait", "a monster is near my way: waiting in the dark");
                lastHoldNote_ = now;
            }
        }
        if (heldSince_ < 0) heldSince_ = now;
        Route here;
        here.Add(at);
        if (FirstNotice(ws, here, 0.0f, true, kLookAhead + 1.0f, true) != kNever && Evade(ws, now)) return;
        // A way a watcher keeps: something else first, this again later.
        if (now - heldSince_ > 2.5f && (task_.kind == Task::Use || task_.kind == Task::Walk)) {
            Trouble(now);
            heldSince_ = -1;
            Cancel();
        }
    }

    // The task's goal lies where a watcher keeps coming: leave it, and what
    // lies about it, for a while, longer each time.
    void Trouble(float now) {
        GameObject* t = task_.target.get();
        if (!t) return;
        const Vector3 at = t->transform().position();
        const int key = CellOf(at);
        const int n = ++trouble_[key];
        const float wait = std::min(10.0f * float(1 << std::min(n - 1, 4)), 160.0f);
        if (task_.itemId > 0) blacklist_[task_.itemId] = now + wait;
        if (n >= 2)
            for (auto& w : waypoints_)
                if (Flat(w.at, at) < 7.0f && !w.seen) w.retryAt = std::max(w.retryAt, now + wait);
        if (task_.waypoint >= 0) waypoints_[size_t(task_.waypoint)].retryAt = now + wait;
    }

    // Somewhere near to wait that no watcher will notice for a while, or a
    // wardrobe; the first reached wins. When every way is seen sooner or
    // later, the one seen latest (staying put, crouched, included).
    bool Evade(const std::vector<Watcher>& ws, float now) {
        if (now - lastEvade_ < 0.5f) return false;
        lastEvade_ = now;
        constexpr float kHold = 6.0f;  // how long the place must stay unseen
        const Vector3 at = hero()->transform().position();
        Route here;
        here.Add(at);
        const float stay = FirstNotice(ws, here, 0.0f, true, kHold, true);
        if (stay == kNever) return false;  // crouched and still is enough
        struct Option {
            float seen = -1.0f, arrive = kNever;
            int wp = -1;
            GameObject* shkaf = nullptr;
            bool sit = false;
        };
        Option best;
        best.seen = stay;
        best.arrive = 0.0f;
        auto consider = [&](const Option& o) {
            const bool safe = o.seen == kNever, bestSafe = best.seen == kNever;
            if (safe != bestSafe ? safe : (safe ? o.arrive < best.arrive : o.seen > best.seen)) best = o;
        };
        std::vector<std::pair<float, int>> order;
        for (size_t i = 0; i < waypoints_.size(); ++i) {
            const float d = Flat(waypoints_[i].at, at);
            if (d > 1.0f && d < 20.0f && waypoints_[i].retryAt <= now) order.push_back({d, int(i)});
        }
        std::sort(order.begin(), order.end());
        int tried = 0;
        for (auto [d, i] : order) {
            if (++tried > 60) break;
            Route r;
            if (!Reachable(waypoints_[size_t(i)].at, 0.7f, nullptr, &r)) continue;
            for (bool sit : {false, true}) {
                const float speed = sit ? kSitSpeed : kStandSpeed;
                if (sit && r.length() > 8.0f) continue;
                Option o;
                o.arrive = r.length() / speed;
                if (best.seen == kNever && o.arrive >= best.arrive) continue;
                o.seen = FirstNotice(ws, r, speed, sit, o.arrive + kHold, true);
                o.wp = i;
                o.sit = sit;
                consider(o);
            }
        }
        for (auto [id, o] : Items()) {
            auto* it = o->GetComponent<ItemsScr>();
            if (!it->IsShkaf || it->IsBusy || Flat(o->transform().position(), at) > 20.0f) continue;
            if (auto l = leftShkaf_.find(id); l != leftShkaf_.end() && now - l->second < 10.0f) continue;
            Route r;
            float len = 0;
            if (!ItemReachable(*o, &len, &r)) continue;
            Option opt;
            opt.arrive = len / kStandSpeed + 0.4f;
            if (best.seen == kNever && opt.arrive >= best.arrive) continue;
            opt.seen = FirstNotice(ws, r, kStandSpeed, false, opt.arrive, false);
            // Inside before any watcher could get there, noticed or not, is safe.
            bool first = true;
            for (const Watcher& w : ws)
                first = first && Flat(w.at, o->transform().position()) * 1.1f - kReach >
                                     (opt.arrive + 0.5f) * std::max(w.ai->RunSpeed, 1.0f);
            if (first) opt.seen = kNever;
            opt.shkaf = o;
            consider(opt);
        }
        if (task_.kind == Task::Use || task_.kind == Task::Walk) Trouble(now);
        if (best.shkaf) {
            Cancel();
            Start(Task::Hide, *best.shkaf, ItemReachScr::Goal::Use, "hide", now);
            Go();
            wantSit_ = false;
            Note("hiding", "a monster is coming my way: hiding in a wardrobe");
            ++hides_;
            return true;
        }
        if (best.wp < 0) {  // staying put is the best there is
            Hold();
            wantSit_ = true;
            return false;
        }
        GoTo(best.wp, Task::Evade, now, "evade");
        task_.sitting = best.sit;
        Go();
        wantSit_ = best.sit;
        if (now - lastEvadeNote_ > 8.0f) {
            Note("evade", "a monster is coming my way: stepping out of its sight");
            lastEvadeNote_ = now;
        }
        return true;
    }

    // A chase as it would go if the hero ran `path`: the hunter runs after
    // it along the same way to where it last saw the hero, and gives up when
    // it gets there or its patience runs out without seeing it again.
    // Returns the time of escape (or of reaching the wardrobe at the path's
    // end), or minus the time of being caught.
    float Chase(const Watcher& w, const Route& toHero, const Route& path, bool wardrobe) {
        Route all = toHero;
        for (const Vector3& p : path.points) all.Add(p);
        const float d0 = toHero.length();
        const float patience = std::max(w.ai->TimeToFind, 0.5f);
        float lastSeen = -(patience - std::max(w.ai->CurTimeToFind, 0.0f));
        float lsp = d0, sm = 0.0f;
        const float dt = 0.1f;
        for (float t = dt; t < 14.0f; t += dt) {
            const float sh = std::min(kStandSpeed * t, path.length());
            const bool walking = sh < path.length() - 0.05f;
            const Vector3 p = path.At(sh);
            if (wardrobe && !walking && t > path.length() / kStandSpeed + 0.4f) return t;
            sm = std::min(sm + w.speed * dt, lsp);
            Vector3 heading;
            Vector3 m = all.At(sm, &heading);
            m.y = w.at.y;
            if (Flat(m, p) < 2.6f) return -t;
            if (Notices(w, m, heading, p, !walking, walking, LightAt(p))) {
                lsp = d0 + sh;
                lastSeen = t;
            } else if (t - lastSeen > patience || sm >= lsp - 1.2f) {
                return t;
            }
        }
        return -14.0f;
    }

    // Hunted: a wardrobe it reaches first, or a run out of the hunter's sight.
    void Flee(const std::vector<Watcher>& ws, const Watcher& hunter, float now) {
        if (now - lastFlee_ < 0.6f && (task_.kind == Task::Flee || task_.kind == Task::Hide)) return;
        lastFlee_ = now;
        const Vector3 at = hero()->transform().position();
        Route toHero;
        if (!PathTo(at, 1.0f, &toHero, hunter.at)) {
            toHero = Route{};
            toHero.Add(hunter.at);
            toHero.Add(at);
        }
        const float start = Flat(at, hunter.at);
        auto awayFrom = [&](const Route& r) {
            // Never back past it: every step keeps its distance.
            for (float s = 0.5f; s < r.length(); s += 1.0f)
                if (Flat(r.At(s), hunter.at) < std::min(start, 4.0f) + 0.5f * std::min(s, 4.0f) - 0.5f)
                    return false;
            return true;
        };
        float best = kNever, bestCaught = 0.0f;
        GameObject* shkaf = nullptr;
        int wp = -1, lateWp = -1;
        for (auto [id, o] : Items()) {
            auto* it = o->GetComponent<ItemsScr>();
            if (!it->IsShkaf || it->IsBusy || Flat(o->transform().position(), at) > 24.0f) continue;
            Route r;
            float len = 0;
            if (!ItemReachable(*o, &len, &r) || !awayFrom(r)) continue;
            const float t = Chase(hunter, toHero, r, true);
            if (t > 0 && t < best) best = t, shkaf = o;
        }
        std::vector<std::pair<float, int>> order;
        for (size_t i = 0; i < waypoints_.size(); ++i) {
            const float d = Flat(waypoints_[i].at, at);
            if (d > 2.0f && d < 24.0f && Flat(waypoints_[i].at, hunter.at) > start && waypoints_[i].retryAt <= now)
                order.push_back({d, int(i)});
        }
        std::sort(order.begin(), order.end());
        int tried = 0;
        for (auto [d, i] : order) {
            if (++tried > 80) break;
            Route r;
            if (!Reachable(waypoints_[size_t(i)].at, 0.7f, nullptr, &r) || !awayFrom(r)) continue;
            const float t = Chase(hunter, toHero, r, false);
            if (t > 0) {
                // Where the chase ends the other watchers must not be waiting.
                if (t < best && FirstNotice(ws, r, kStandSpeed, false, t + 2.0f, true, &hunter) == kNever)
                    best = t, wp = i, shkaf = nullptr;
            } else if (-t > bestCaught) {
                bestCaught = -t, lateWp = i;
            }
        }
        if (shkaf) {
            if (task_.kind == Task::Hide && task_.target.get() == shkaf) return;
            Cancel();
            Start(Task::Hide, *shkaf, ItemReachScr::Goal::Use, "hide", now);
            Go();
            wantSit_ = false;
            Note("hiding", "a monster is hunting me: running for a wardrobe" + HunterText(hunter));
            ++hides_;
            return;
        }
        const int to = wp >= 0 ? wp : lateWp;
        if (to < 0) {
            if (task_.kind != Task::Flee) Note("cornered", "a monster is hunting me and there is nowhere to run" +
                                                                HunterText(hunter));
            return;
        }
        if (task_.kind == Task::Flee && task_.waypoint == to) return;
        const bool fresh = task_.kind != Task::Flee;
        GoTo(to, Task::Flee, now, "flee");
        Go();
        wantSit_ = false;
        if (fresh) Note("fleeing", "a monster is hunting me: running out of its sight" + HunterText(hunter));
    }

    // In a wardrobe: out again once nothing hunts the hero, no watcher
    // would notice it stepping out, and there is somewhere to go from the
    // door that none will see.
    void InWardrobe(const std::vector<Watcher>& ws, float now) {
        if (shkafSince_ < 0) shkafSince_ = now;
        if (now - shkafSince_ < 1.5f || now - lastShkafCheck_ < 0.5f) return;
        lastShkafCheck_ = now;
        if (Hunter(ws)) return;
        GameObject* out = nullptr;
        if (HeroScr* hs = heroScr(); hs && hs->SavedSelectedItemObj)
            if (auto* it = hs->SavedSelectedItemObj->GetComponent<ItemsScr>()) out = it->OutPointObj.get();
        const Vector3 door = out ? out->transform().position() : hero()->transform().position();
        // At least as quiet as the bot asks of a place to wait (it would
        // only come back in otherwise).
        Route stay;
        stay.Add(door);
        if (FirstNotice(ws, stay, 0.0f, false, 2.5f, false) != kNever) return;
        if (FirstNotice(ws, stay, 0.0f, true, 7.0f, true, nullptr, 0.5f) != kNever && now - shkafSince_ < 60.0f) return;
        bool away = false;
        std::vector<std::pair<float, int>> order;
        for (size_t i = 0; i < waypoints_.size(); ++i) {
            const float d = Flat(waypoints_[i].at, door);
            if (d > 1.0f && d < 16.0f) order.push_back({d, int(i)});
        }
        std::sort(order.begin(), order.end());
        int tried = 0;
        for (auto [d, i] : order) {
            if (++tried > 40 || away) break;
            Route r;
            if (!PathTo(waypoints_[size_t(i)].at, 0.7f, &r, door)) continue;
            away = FirstNotice(ws, r, kStandSpeed, false, r.length() / kStandSpeed + 4.0f, true, nullptr, 1.0f) ==
                   kNever;
        }
        if (!away && now - shkafSince_ < 90.0f) return;
        Input(engine_).script().TapKey(Key::E);
        Note("left", "stepped out of the wardrobe");
        shkafSince_ = -1;
        if (HeroScr* hs = heroScr(); hs && hs->SavedSelectedItemObj)
            if (auto* it = hs->SavedSelectedItemObj->GetComponent<ItemsScr>()) leftShkaf_[it->ID] = now;
    }

    // A walker pressed against something the navigation mesh does not know
    // (an open door's leaf, a wall corner): a step aside, then on; a goal
    // that keeps stopping it is given up for a while.
    bool Unstick(float now, bool busy) {
        const Vector3 at = hero()->transform().position();
        if (unstickUntil_ > now) return true;
        if (unstickUntil_ > 0) {
            unstickUntil_ = -1;
            Input(engine_).script().ReleaseKey(Key::W);
            if (ItemReachScr* r = Reach(); r && !task_.held) r->Paused = false;
            track_.clear();
            return false;
        }
        if (!busy) {
            track_.clear();
            return false;
        }
        track_.push_back({now, at});
        while (track_.size() > 1 && now - track_.front().first > 1.5f) track_.erase(track_.begin());
        if (now - track_.front().first < 1.4f) return false;
        float moved = 0;
        for (const auto& [t, p] : track_) moved = std::max(moved, Flat(p, track_.front().second));
        if (moved > 0.35f) return false;
        ItemReachScr* r = Reach();
        if (!r) return false;
        track_.clear();
        if (++task_.unsticks > 4) {
            if (task_.waypoint >= 0) waypoints_[size_t(task_.waypoint)].retryAt = now + 30.0f;
            Blacklist(task_.itemId, now);
            Cancel();
            return false;
        }
        r->Paused = true;
        const float turn[] = {180.0f, 90.0f, -90.0f, 135.0f, -135.0f};
        const Vector3 e = hero()->transform().eulerAngles();
        hero()->transform().SetEulerAngles(Vector3(e.x, e.y + turn[(task_.unsticks - 1) % 5], e.z));
        Input(engine_).script().PressKey(Key::W);
        unstickUntil_ = now + 0.5f;
        return true;
    }

    // KARVOTH_BOT_TRACE=FILE: what the bot saw and did, twice a second,
    // and every moment a watcher took up the hunt, with the hero's state
    // then (for tuning the bot and the levels).
    void TraceSightings() {
        GameObject* h = hero();
        HeroScr* hs = heroScr();
        if (!h || !hs) return;
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
            auto* ai = m->GetComponent<MonsterAiScr>();
            if (!ai) continue;
            const bool hunts = ai->TargetTr.get() == h;
            bool& was = hunting_[m->name()];
            if (hunts && !was) {
                const Vector3 to = h->transform().position() - m->transform().position();
                char b[256];
                std::snprintf(b, sizeof b, "SIGHT %.2f %s at %s, hero at %s, %.2f units, %.1f deg, noise %.2f%s%s light %.2f\n",
                              engine_.time().timeAsDouble(), m->name().c_str(), Cell(m->transform().position()).c_str(),
                              Cell(h->transform().position()).c_str(), to.magnitude(),
                              Vector3::Angle(m->transform().forward(), to), hs->Noise, hs->IsSit ? " crouched" : "",
                              hs->IsWalking ? " walking" : "", hs->LightPower);
                trace_ << b;
            }
            was = hunts;
        }
    }

    void Trace(const std::vector<Watcher>& ws, float now) {
        if (!trace_ || now < nextTrace_) return;
        nextTrace_ = now + 0.5f;
        HeroScr* hs = heroScr();
        const Vector3 at = hero()->transform().position();
        char b[256];
        std::snprintf(b, sizeof b, "%.1f hero %s sit%d walk%d noise%.2f light%.2f task%d%s %s", now, Cell(at).c_str(),
                      hs->IsSit, hs->IsWalking, hs->Noise, hs->LightPower, int(task_.kind), task_.held ? "h" : "",
                      task_.what.c_str());
        trace_ << b;
        for (const Watcher& w : ws) {
            const bool n = Notices(w, w.at, w.facing, at, hs->IsSit, hs->IsWalking, hs->LightPower);
            std::snprintf(b, sizeof b, " | %s %s d%.1f%s%s", w.obj->name().c_str(), Cell(w.at).c_str(),
                          Flat(w.at, at), w.huntsMe ? " hunting" : "", n ? " notices" : "");
            trace_ << b;
        }
        trace_ << "\n";
    }

    void Think(float now) {
        Decide(now);
        Posture(now);
    }

    void Decide(float now) {
        GameObject* h = hero();
        HeroScr* hs = heroScr();
        GeneralScr* g = gm();
        if (!h || !hs || !g) return;
        if (!lightsRead_) {
            CollectLights();
            BuildGrid();
            lightsRead_ = true;
        }
        if (hs->IsDie) {
            if (!wasDead_) {
                wasDead_ = true;
                ++deaths_;
                Cancel();
                Note("died", "died (" + std::to_string(g->Lives) + " lives left)");
                if (g->Lives <= 0) {
                    reason_ = "no lives left";
                    gameOver_ = true;
                    return;
                }
            }
        } else if (wasDead_) {
            wasDead_ = false;
            Note("revived", "revived at a capsule");
        }
        // Keys as they reach the inventory, however they came (a drawer's
        // content flies to the hero, a use aimed past one takes it).
        for (const Item& k : g->Items)
            if ((k.ItemIdx == ItemType::KeyCard || k.ItemIdx == ItemType::SafeKey) &&
                heldKeys_.insert({k.ItemIdx, k.ItemKey}).second)
                Note("took", "took " + KeyName(k.ItemIdx, k.ItemKey));
        Look();
        auto items = Items();
        // Doors and safes as they open, named by the lock they had (a use
        // may open another than the one walked to).
        for (auto [id, o] : items) {
            auto* it = o->GetComponent<ItemsScr>();
            if (!it->IsDoor && !it->IsSeif) continue;
            auto [lock, fresh] = locks_.try_emplace(id, Lock{it->IsLocked, it->ItemKey, it->IsOpened});
            if (fresh || lock->second.opened || !it->IsOpened) continue;
            lock->second.opened = true;
            std::string what = it->IsDoor ? "a door" : "a safe";
            if (lock->second.locked)
                what = it->IsDoor ? "door " + GeneralScr::NumToLet(lock->second.key)
                                  : "safe " + KeyName(ItemType::SafeKey, lock->second.key).substr(9);
            Note("opened", "opened " + what);
            if (it->IsSeif) opened_.insert(id);
        }
        const std::vector<Watcher> ws = Watchers();
        Trace(ws, now);
        Upkeep(now);
        const bool busy = !task_.held && Reach() != nullptr;
        if (busy) task_.walked += kThinkEvery;
        if (!hs->IsInShkaf && !hs->IsOuting && Unstick(now, busy)) return;
        // A walk held for a frame while the last walker left.
        if (task_.held && (task_.kind == Task::Flee || task_.kind == Task::Evade || task_.kind == Task::Hide ||
                           task_.kind == Task::Revive))
            Go();

        if (hs->IsInShkaf) {
            if (task_.kind == Task::Hide) {
                Note("hid", "hid from a monster in a wardrobe");
                Cancel();
            }
            InWardrobe(ws, now);
            return;
        }
        shkafSince_ = -1;
        if (hs->IsOuting) return;

        if (!hs->IsDie) {
            if (const Watcher* hunter = Hunter(ws)) {
                if (!(task_.kind == Task::Hide && busy)) Flee(ws, *hunter, now);
                return;
            }
            if (task_.kind == Task::Flee) {
                Note("escaped", "the monster lost me");
                Cancel();
            }
            if (task_.kind == Task::Evade || task_.kind == Task::Hide) {
                if (!busy) {
                    Finished(items, now);
                    return;
                }
                // Still safe to go on that way?
                Route r;
                const float speed = task_.sitting ? kSitSpeed : kStandSpeed;
                wantSit_ = task_.sitting;
                if (TaskRoute(&r) && FirstNotice(ws, r, speed, task_.sitting, r.length() / speed + 2.0f,
                                                 task_.kind == Task::Evade) < 2.0f)
                    Evade(ws, now);
                return;
            }
        } else {
            wantSit_ = false;  // the watchers do not see the dead: hurry
        }

        if (task_.kind != Task::None) {
            if (task_.walked > (task_.kind == Task::Revive ? 120.0f : 40.0f)) {  // a walk that leads nowhere
                Blacklist(task_.itemId, now);
                Cancel();
                return;
            }
            if (!task_.target) {
                Finished(items, now);
                return;
            }
            if (busy || task_.held) {
                if (!hs->IsDie) Guard(ws, now);
                else if (task_.held) Go();
                return;
            }
            // The last task ended: what came of it.
            Finished(items, now);
        }
        if (!hs->IsDie) {
            // Nothing to do yet: only stand where no watcher comes.
            Route here;
            here.Add(h->transform().position());
            if (FirstNotice(ws, here, 0.0f, true, kLookAhead + 1.0f, true) != kNever && Evade(ws, now)) return;
        }

        if (hs->IsDie) {  // back through a capsule (a dead hero sees them through walls)
            for (auto [id, o] : items)
                if (o->GetComponent<ItemsScr>()->IsCapsula) known_.insert(id);
            GameObject* cap = Nearest(items, now, [](ItemsScr& it) { return it.IsCapsula; });
            if (cap) {
                if (now - lastReviveNote_ > 20.0f) {
                    Note("capsule", "dead: going to the capsule " + cap->name());
                    lastReviveNote_ = now;
                }
                Start(Task::Revive, *cap, ItemReachScr::Goal::Use, "capsule", now);
                Go();
                deadSince_ = -1;
            } else {
                if (deadSince_ < 0) deadSince_ = now;
                if (now - deadSince_ > 10.0f) {
                    reason_ = "dead, and no revival capsule within reach";
                    gameOver_ = true;
                }
            }
            return;
        }
        // What to do next, most useful first.
        Plan(ws, nullptr);
        // The short way runs through a watcher's beat: a longer one, a leg at a time.
        auto roundabout = [&]() {
            Route direct;
            if (task_.kind == Task::None || !TaskRoute(&direct) || direct.points.size() < 2) return;
            const int via = Detour(direct.points.back(), direct, ws);
            if (via < 0) return;
            GoTo(via, Task::Walk, now, "detour");
            if (now - lastDetourNote_ > 20.0f) {
                Note("detour", "the short way is watched: going round");
                lastDetourNote_ = now;
            }
        };
        auto pick = [&](auto pred) { return Nearest(items, now, pred); };
        GameObject* next = nullptr;
        if (g->OxygenBalloons == 0)
            next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.ItemIdx == ItemType::OxygenBalloon && !it.IsBusy; });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsExit && (!it.IsLocked || Holds(ItemType::KeyCard, it.ItemKey));
            });
        if (!next) next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.IsKey && !it.IsBusy; });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsSeif && !it.IsOpened && (!it.IsLocked || Holds(ItemType::SafeKey, it.ItemKey));
            });
        // A lock the bot holds the key for is the way on.
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsDoor && !it.IsExit && !it.IsOpened && it.IsLocked && Holds(ItemType::KeyCard, it.ItemKey);
            });
        if (!next) next = pick([&](ItemsScr& it) { return it.IsDesc && !it.IsOpened && !opened_.count(it.ID); });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsDoor && !it.IsExit && !it.IsOpened &&
                       (!it.IsLocked || Holds(ItemType::KeyCard, it.ItemKey));
            });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsSmallItem && !it.IsKey && !it.IsBusy && it.ItemIdx != ItemType::Battery;
            });
        if (next) {
            auto* it = next->GetComponent<ItemsScr>();
            Start(Task::Use, *next, ItemReachScr::Goal::Use, Describe(*it), now);
            roundabout();
            Guard(ws, now);
            return;
        }
        Explore(now);
        roundabout();
        if (task_.kind != Task::None) Guard(ws, now);
    }

    std::string Describe(const ItemsScr& it) const {
        if (it.IsKey) return KeyName(it.ItemIdx, it.ItemKey);
        if (it.IsExit) return "the exit";
        if (it.IsDoor) return it.IsLocked ? "door " + GeneralScr::NumToLet(it.ItemKey) : "a door";
        if (it.IsSeif) return it.IsLocked ? "safe " + KeyName(2, it.ItemKey).substr(9) : "a safe";
        if (it.IsDesc) return "a drawer";
        if (it.ItemIdx == ItemType::Battery) return "a battery";
        if (it.ItemIdx == ItemType::OxygenBalloon) return "an oxygen balloon";
        if (it.ItemIdx == ItemType::Note) return "a note";
        return "an item";
    }

    template <class Pred>
    GameObject* Nearest(const std::map<int, GameObject*>& items, float now, Pred pred) {
        GameObject* best = nullptr;
        float bestLen = 1e30f;
        for (const auto& entry : items) {
            const int id = entry.first;
            GameObject* o = entry.second;
            if (!known_.count(id)) continue;
            if (auto b = blacklist_.find(id); b != blacklist_.end() && b->second > now) continue;
            ItemsScr* it = o->template GetComponent<ItemsScr>();
            if (!pred(*it)) continue;
            if (!it->IsCapsula && NearMonster(o->transform().position())) continue;
            float len = 0;
            if (!ItemReachable(*o, &len)) continue;
            // The planned way's cost where there is one (a dead hero goes straight).
            const float score = heroScr()->IsDie ? len : std::min(CostNear(o->transform().position()), len * 30.0f);
            if (score < bestLen) best = o, bestLen = score;
        }
        return best;
    }

    void Blacklist(int id, float now) {
        if (id > 0) blacklist_[id] = now + 12.0f;
    }


    void Finished(const std::map<int, GameObject*>& items, float now) {
        if (task_.kind == Task::None) return;
        const Task t = task_;
        auto found = items.find(t.itemId);
        GameObject* o = found == items.end() ? nullptr : found->second;
        ItemsScr* it = o ? o->GetComponent<ItemsScr>() : nullptr;
        switch (t.kind) {
            case Task::Use:
                if (!it || (it->IsSmallItem && it->IsBusy)) {
                    if (t.what.rfind("key", 0) != 0 && t.what.rfind("safe key", 0) != 0) Note("took", "took " + t.what);
                } else if ((it->IsDoor || it->IsSeif) && it->IsOpened) {
                    // Reported as it opened.
                } else if (it->IsDesc && it->IsOpened) {
                    opened_.insert(it->ID);
                    Note("opened", "opened " + t.what);
                } else {
                    Blacklist(t.itemId, now);
                }
                break;
            case Task::Revive:
                if (o && heroScr()->IsDie && now - lastReviveNote_ > 19.0f)
                    Note("capsule", "the capsule did not answer from " +
                                        std::to_string(Flat(o->transform().position(), hero()->transform().position())));
                break;
            case Task::Walk:
                if (t.waypoint >= 0) waypoints_[size_t(t.waypoint)].seen = true;
                break;
            case Task::Evade:
            case Task::Flee:
                if (t.waypoint >= 0 && Flat(waypoints_[size_t(t.waypoint)].at, hero()->transform().position()) > 1.5f)
                    waypoints_[size_t(t.waypoint)].retryAt = now + 20.0f;
                break;
            default:
                break;
        }
        Cancel();
    }

    void Explore(float now) {
        int best = -1;
        float bestLen = 1e30f;
        const Vector3 at = hero()->transform().position();
        // The nearest unseen places first (straight distance), then the path decides.
        std::vector<std::pair<float, int>> order;
        for (size_t i = 0; i < waypoints_.size(); ++i)
            if (!waypoints_[i].seen) order.push_back({Flat(at, waypoints_[i].at), int(i)});
        std::sort(order.begin(), order.end());
        int tried = 0, found = 0;
        bool waiting = false;
        for (auto [d, i] : order) {
            if (found >= 10 || tried > 200) break;
            Waypoint& w = waypoints_[size_t(i)];
            if (w.retryAt > now) continue;  // was out of reach a moment ago
            ++tried;
            float len = 0;
            if (!Reachable(w.at, 0.7f, &len)) {
                w.retryAt = now + 4.0f;
                continue;
            }
            if (NearMonster(waypoints_[size_t(i)].at)) {
                waiting = true;
                continue;
            }
            ++found;
            // The planned way's cost: away from where watchers walk and lamps shine.
            const float score = std::min(CostNear(w.at), len * 30.0f);
            if (score < bestLen) best = i, bestLen = score;
        }
        if (best < 0) {
            if (waiting) return;  // the way on is where a monster walks: let it pass
            for (auto [d, i] : order)
                if (waypoints_[size_t(i)].retryAt > now && tried > 200) return;  // still looking
            // Nothing unseen within reach: forget what was given up on, look again.
            if (!blacklist_.empty() || !opened_.empty()) {
                blacklist_.clear();
                opened_.clear();  // drawers may be opened again (one may have closed)
                return;
            }
            if (!stuckNoted_) {
                std::string doors;
                for (auto [id, o] : Items()) {
                    auto* it = o->GetComponent<ItemsScr>();
                    if (!it->IsDoor || it->IsOpened) continue;
                    float len = 0;
                    doors += " " + o->name() + (known_.count(id) ? "" : "?") +
                             (ItemReachable(*o, &len) ? "" : "x") + (NearMonster(o->transform().position()) ? "m" : "");
                }
                Note("stuck", "nothing left within reach; closed doors:" + doors);
                stuckNoted_ = true;
            }
            reason_ = "nothing left within reach";
            return;
        }
        stuckNoted_ = false;
        GoTo(best, Task::Walk, now, "explore");
    }

    int Report() {
        Cancel();
        const double t = finished_ ? finishTime_ : engine_.time().timeAsDouble();
        nlohmann::json r = {{"level", options_.scene},
                            {"finished", finished_},
                            {"time", std::round(t * 10.0) / 10.0},
                            {"deaths", deaths_},
                            {"hides", hides_},
                            {"explored", Explored()},
                            {"events", events_}};
        if (!finished_) r["reason"] = reason_.empty() ? "stopped" : reason_;
        std::ostringstream line;
        line << "bot: " << options_.scene << (finished_ ? " finished in " : " not finished after ")
             << Seconds(t) << ", " << deaths_ << (deaths_ == 1 ? " death" : " deaths") << ", " << hides_
             << (hides_ == 1 ? " hide" : " hides");
        if (!finished_) line << " (" << r["reason"].get<std::string>() << ")";
        std::cout << line.str() << "\n";
        if (!options_.audioLogPath.empty()) {
            // What the headless audio recorder heard: one entry per sound played.
            nlohmann::json plays = nlohmann::json::array();
            for (const AudioVoice& v : Audio(engine_).recorder().plays())
                plays.push_back({{"t", std::round(v.startTime * 100.0) / 100.0},
                                 {"clip", v.clip ? v.clip->name() : ""},
                                 {"source", v.sourceName},
                                 {"volume", v.volume},
                                 {"loop", v.loop}});
            std::ofstream f(options_.audioLogPath, std::ios::binary | std::ios::trunc);
            f << plays.dump(1) << "\n";
        }
        const std::string text = r.dump(2);
        if (options_.reportPath == "-") {
            std::cout << text << "\n";
        } else if (!options_.reportPath.empty()) {
            std::ofstream f(options_.reportPath, std::ios::binary | std::ios::trunc);
            f << text << "\n";
            if (!f) {
                std::cerr << "karvoth: cannot write the bot report to " << options_.reportPath << "\n";
                return 1;
            }
        }
        return finished_ ? 0 : 1;
    }

    double Explored() const {
        if (waypoints_.empty()) return 0.0;
        size_t seen = 0;
        for (const auto& w : waypoints_) seen += w.seen;
        return std::round(1000.0 * double(seen) / double(waypoints_.size())) / 1000.0;
    }

    Engine& engine_;
    BotOptions options_;
    LevelMap map_;
    std::vector<Waypoint> waypoints_;
    std::set<int> known_, opened_;
    std::set<std::pair<int, int>> heldKeys_;  // keys seen in the inventory
    struct Lock {
        bool locked;
        int key;
        bool opened;
    };
    std::map<int, Lock> locks_;  // doors and safes as first seen
    std::map<int, float> blacklist_;
    Task task_;
    Handle<GameObject> marker_;
    nlohmann::json events_ = nlohmann::json::array();
    bool finished_ = false, gameOver_ = false, wasDead_ = false, stuckNoted_ = false;
    double finishTime_ = 0;
    int deaths_ = 0, hides_ = 0;
    float lastReviveNote_ = -100, deadSince_ = -1, lastLightTap_ = -100, lastSitTap_ = -100;
    float lastDetourNote_ = -100, lastHoldNote_ = -100, lastEvadeNote_ = -100, lastEvade_ = -100, lastFlee_ = -100;
    float heldSince_ = -1, shkafSince_ = -1, nextTrace_ = 0, lastShkafCheck_ = -100, unstickUntil_ = -1;
    std::vector<std::pair<float, Vector3>> track_;  // where the hero was, the last second and a half
    bool wantSit_ = false, lightsRead_ = false;
    std::vector<Handle<GameObject>> lights_;
    std::map<int, std::pair<float, float>> lightCache_;  // cell: light, valid until
    std::map<std::string, Route> legs_;
    int gridCols_ = 0;
    std::vector<char> walk_;
    std::vector<Handle<GameObject>> door_;
    std::vector<float> watch_, cost_;
    std::vector<int> from_;
    std::map<int, int> cellWp_;  // cell: its waypoint
    std::map<int, float> leftShkaf_;  // wardrobe: when the bot last stepped out of it
    std::map<int, int> trouble_;  // goal cell: times a watcher kept the bot from it                   // patrol legs already walked through
    std::ofstream trace_;
    std::map<std::string, bool> hunting_;
    std::string reason_, lastCell_;
};

}  // namespace

int RunBot(Engine& engine, const BotOptions& options) {
    return Bot(engine, options).Run();
}

}  // namespace karvoth
