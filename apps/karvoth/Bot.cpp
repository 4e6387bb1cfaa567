#include "Bot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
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
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemReachScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

constexpr float kThinkEvery = 0.2f;
constexpr float kSightRange = 14.0f;
constexpr float kHuntedRange = 14.0f;   // a chasing monster this near sends the bot to hide
constexpr float kSafeRange = 14.0f;     // every monster farther than this: safe to come out
constexpr float kKeepAway = 11.0f;      // targets this near a monster wait
constexpr float kHideNearerThan = 16.0f;

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

std::string KeyName(int type, int key) {
    if (type == ItemType::SafeKey) {
        char two[16];
        std::snprintf(two, sizeof two, "%02d", key);
        return std::string("safe key ") + two;
    }
    return "key card " + GeneralScr::NumToLet(key);
}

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
            for (const auto& line : map_.lines) (void)line;
            for (int l = 1; l <= static_cast<int>(map_.lines.size()); ++l)
                for (int c = 1; c <= static_cast<int>(map_.lines[size_t(l - 1)].size()); ++c) {
                    const char ch = map_.At(l, c);
                    if (std::string_view("#  =hBCP|TtWc").find(ch) != std::string_view::npos) continue;
                    waypoints_.push_back({map_.CellCentre(l, c), false, -1.0f});
                }
        } catch (const MapError& e) {
            std::cerr << "karvoth: bot: " << e.what() << "\n";
            return 2;
        }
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
        enum Kind { None, Use, Walk, Hide, Revive, Flee, Cover } kind = None;
        int itemId = -1;
        std::string what;
        float started = 0;
        int waypoint = -1;
    };

    static std::string Seconds(double s) {
        char b[32];
        std::snprintf(b, sizeof b, "%.1f s", s);
        return b;
    }

    void Note(const std::string& kind, const std::string& text) {
        const double t = engine_.time().timeAsDouble();
        events_.push_back({{"t", std::round(t * 10.0) / 10.0}, {"event", kind}, {"text", text}});
        if (options_.progress) std::cerr << "[" << Seconds(t) << "] " << text << "\n";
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
            if (!w.seen && Flat(w.at, hero()->transform().position()) < 9.0f &&
                Sees(w.at + Vector3(0, 0.6f, 0), nullptr))
                w.seen = true;
        for (auto [id, o] : Items()) {
            if (known_.count(id)) continue;
            if (Sees(ItemReachScr::AimPoint(*o), o)) {
                known_.insert(id);
                auto* it = o->GetComponent<ItemsScr>();
                if (it->IsKey) Note("saw", "spotted " + KeyName(it->ItemIdx, it->ItemKey));
                if (it->IsExit) Note("saw", "spotted the exit");
            }
        }
    }

    bool Reachable(Vector3 target, float within, float* length = nullptr) const {
        NavigationSystem& nav = Navigation(engine_);
        Vector3 onMesh;
        if (!nav.SamplePosition(target, onMesh, Vector3(within, 2.0f, within))) return false;
        std::vector<Vector3> corners;
        bool complete = false;
        if (!nav.FindPath(hero()->transform().position(), onMesh, corners, true, &complete) || !complete)
            return false;
        if (Flat(onMesh, target) > within + 0.2f) return false;
        if (length) {
            float sum = 0.0f;
            Vector3 prev = hero()->transform().position();
            for (const Vector3& c : corners) sum += Flat(prev, c), prev = c;
            *length = sum;
        }
        return true;
    }

    // An item is reached from beside it: a door from either side, a drawer
    // from its front.
    bool ItemReachable(GameObject& o, float* length) const {
        const Vector3 p = o.transform().position();
        for (Vector3 off : {Vector3(0, 0, 0), o.transform().forward() * 1.2f, o.transform().forward() * -1.2f,
                            o.transform().right() * 1.2f, o.transform().right() * -1.2f})
            if (Reachable(p + off, 0.8f, length)) return true;
        return false;
    }

    bool Holds(int type, int key) const {
        GeneralScr* g = gm();
        return g && g->IsHasKey(type, key);
    }

    bool Hunted(float* nearest) const {
        bool hunted = false;
        float near = 1e9f;
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
            auto* ai = m->GetComponent<MonsterAiScr>();
            if (!ai || !m->activeInHierarchy()) continue;
            const float d = Flat(m->transform().position(), hero()->transform().position());
            near = std::min(near, d);
            if (ai->TargetTr.get() == hero() && d < kHuntedRange) hunted = true;
        }
        if (nearest) *nearest = near;
        return hunted;
    }

    // Whether a monster's eyes reach a point (walls and closed doors block).
    bool MonsterSees(GameObject& m, Vector3 point) const {
        const Vector3 eye = m.transform().position() + Vector3(0, MonsterAiScr::kEyeRaise, 0);
        const Vector3 to = point + Vector3(0, 1.0f, 0) - eye;
        RaycastHit hit;
        if (!Physics(engine_).Raycast(eye, to, hit, to.magnitude())) return true;
        GameObject* o = hit.gameObject();
        return o && o->CompareTag("Heroes");
    }

    // A monster that comes this way and would see the hero soon: near, in
    // sight, and heading toward it.
    GameObject* Approaching() const {
        const Vector3 at = hero()->transform().position();
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
            if (!m->activeInHierarchy()) continue;
            const Vector3 to = at - m->transform().position();
            const float d = Flat(at, m->transform().position());
            if (d > 15.0f) continue;
            const float angle = Vector3::Angle(m->transform().forward(), Vector3(to.x, 0, to.z));
            if ((angle < 75.0f || d < 5.0f) && MonsterSees(*m, at)) return m;
        }
        return nullptr;
    }

    // The nearest place within reach that no monster near can see.
    int Cover(float maxPath) const {
        const Vector3 at = hero()->transform().position();
        std::vector<GameObject*> near;
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters"))
            if (m->activeInHierarchy() && Flat(m->transform().position(), at) < 25.0f) near.push_back(m);
        std::vector<std::pair<float, int>> order;
        for (size_t i = 0; i < waypoints_.size(); ++i) {
            const float d = Flat(waypoints_[i].at, at);
            if (d > 1.5f && d < maxPath) order.push_back({d, int(i)});
        }
        std::sort(order.begin(), order.end());
        int tried = 0;
        for (auto [d, i] : order) {
            if (++tried > 40) break;
            const Vector3 p = waypoints_[size_t(i)].at;
            bool hidden = true;
            for (GameObject* m : near) {
                // Never toward the monster.
                if (Flat(m->transform().position(), p) < Flat(m->transform().position(), at)) hidden = false;
                if (hidden && MonsterSees(*m, p)) hidden = false;
                if (!hidden) break;
            }
            float len = 0;
            if (hidden && Reachable(p, 0.7f, &len) && len < maxPath) return i;
        }
        return -1;
    }

    // Somewhere a monster walks right now: wait before going there.
    bool NearMonster(Vector3 p) const {
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters"))
            if (m->activeInHierarchy() && Flat(m->transform().position(), p) < kKeepAway) return true;
        return false;
    }

    bool GoTo(int waypoint, float now, const std::string& what) {
        if (waypoint < 0) return false;
        if (marker_) engine_.Destroy(marker_.get());
        marker_ = engine_.CreateGameObject("BotWaypoint");
        marker_->transform().SetPosition(waypoints_[size_t(waypoint)].at);
        Start(Task::Walk, *marker_.get(), ItemReachScr::Goal::Walk, what, now);
        task_.waypoint = waypoint;
        return true;
    }

    std::string Hunter() const {
        for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters"))
            if (auto* ai = m->GetComponent<MonsterAiScr>(); ai && ai->TargetTr.get() == hero()) {
                char b[96];
                std::snprintf(b, sizeof b, " (%s, %.0f units away)", m->name().c_str(),
                              Flat(m->transform().position(), hero()->transform().position()));
                return b;
            }
        return "";
    }

    // Near a monster the bot crouches and puts its light out, as a player
    // would: both shorten how far the monster notices it.
    void Sneak(float now) {
        HeroScr* hs = heroScr();
        if (!hs || hs->IsDie || hs->IsInShkaf || now - lastToggle_ < 0.5f) return;
        float near = 1e9f;
        const bool hunted = Hunted(&near);
        const bool quiet = !hunted && near < 26.0f;
        ScriptedInput& in = Input(engine_).script();
        if (hs->IsSit != quiet) {
            in.TapKey(Key::C);
            lastToggle_ = now;
        }
        if (hs->IsLight == quiet) {
            in.TapKey(Key::F);
            lastToggle_ = now;
        }
    }

    void Cancel() {
        if (GameObject* h = hero())
            if (auto* r = h->GetComponent<ItemReachScr>()) engine_.Destroy(r);
        task_ = Task{};
    }

    void Start(Task::Kind kind, GameObject& target, ItemReachScr::Goal goal, const std::string& what,
               float now) {
        auto* r = hero()->AddComponent<ItemReachScr>();
        r->Target = &target;
        r->Mode = goal;
        r->StopDistance = goal == ItemReachScr::Goal::Walk ? 0.8f : 1.5f;
        r->GiveUpAfter = 3.0f;
        task_.kind = kind;
        task_.what = what;
        task_.started = now;
        if (auto* it = target.GetComponent<ItemsScr>()) task_.itemId = it->ID;
    }

    void Think(float now) {
        GameObject* h = hero();
        HeroScr* hs = heroScr();
        GeneralScr* g = gm();
        if (!h || !hs || !g) return;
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
        Look();
        auto items = Items();
        Sneak(now);
        const bool busy = h->GetComponent<ItemReachScr>() != nullptr;

        // In a wardrobe: wait until nothing hunts nearby, then step out.
        if (hs->IsInShkaf) {
            float near = 0;
            const bool hunted = Hunted(&near);
            if (!hunted && near > kSafeRange) {
                if (safeSince_ < 0) safeSince_ = now;
                if (now - safeSince_ > 3.0f) {
                    Input(engine_).script().TapKey(Key::E);
                    Note("left", "stepped out of the wardrobe");
                    safeSince_ = -1;
                }
            } else {
                safeSince_ = -1;
            }
            return;
        }

        // Hunted: hide in the nearest wardrobe within reach.
        if (!hs->IsDie && task_.kind != Task::Hide && Hunted(nullptr)) {
            GameObject* best = nullptr;
            float bestLen = kHideNearerThan;
            for (auto [id, o] : items) {
                auto* it = o->GetComponent<ItemsScr>();
                float len = 0;
                if (it->IsShkaf && !it->IsBusy && ItemReachable(*o, &len) && len < bestLen)
                    best = o, bestLen = len;
            }
            if (best) {
                Cancel();
                Start(Task::Hide, *best, ItemReachScr::Goal::Use, "hide", now);
                Note("hiding", "a monster is hunting me: running for a wardrobe" + Hunter());
                ++hides_;
                return;
            }
            if (task_.kind != Task::Flee) {
                Cancel();
                if (GoTo(Cover(20.0f), now, "flee")) {
                    task_.kind = Task::Flee;
                    Note("fleeing", "a monster is hunting me: running out of its sight" + Hunter());
                }
                return;
            }
        }
        // A monster with the hero in sight: a walking hero is heard and seen from
        // far, one standing still only ahead of it. Out of its way, or freeze.
        if (!hs->IsDie && task_.kind != Task::Hide && task_.kind != Task::Flee) {
            GameObject* watcher = nullptr;
            bool ahead = false;
            const Vector3 at = h->transform().position();
            for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters")) {
                if (!m->activeInHierarchy()) continue;
                const float d = Flat(at, m->transform().position());
                if (d > 30.0f || !MonsterSees(*m, at)) continue;
                const Vector3 to = at - m->transform().position();
                watcher = m;
                ahead = ahead || (Vector3::Angle(m->transform().forward(), Vector3(to.x, 0, to.z)) < 55.0f &&
                                  d < 19.0f);
            }
            if (watcher && ahead && task_.kind != Task::Cover) {
                Cancel();
                GameObject* wardrobe = nullptr;
                float bestLen = 9.0f;
                for (auto [id, o] : items) {
                    auto* it = o->GetComponent<ItemsScr>();
                    float len = 0;
                    if (it->IsShkaf && !it->IsBusy && ItemReachable(*o, &len) && len < bestLen &&
                        Flat(o->transform().position(), watcher->transform().position()) >
                            Flat(o->transform().position(), at))
                        wardrobe = o, bestLen = len;
                }
                if (wardrobe) {
                    Start(Task::Hide, *wardrobe, ItemReachScr::Goal::Use, "hide", now);
                    Note("hiding", "a monster is coming: hiding in a wardrobe");
                    ++hides_;
                    return;
                }
                if (GoTo(Cover(14.0f), now, "cover")) {
                    task_.kind = Task::Cover;
                    if (now - lastCoverNote_ > 5.0f) Note("cover", "a monster is coming: taking cover");
                    lastCoverNote_ = now;
                }
                return;
            }
            if (watcher && !ahead && task_.kind != Task::Cover) {
                if (task_.kind != Task::None) Cancel();
                if (now - lastFreezeNote_ > 5.0f) Note("freeze", "a monster is in sight: standing still");
                lastFreezeNote_ = now;
                waitUntil_ = now + 0.6f;
                return;
            }
        }
        if (waitUntil_ > now && !busy) return;  // let it pass
        if (busy) {
            if (now - task_.started > (task_.kind == Task::Revive ? 120.0f : 40.0f)) {  // a walk that leads nowhere
                Blacklist(task_.itemId, now);
                Cancel();
            }
            return;
        }
        // The last task ended: what came of it.
        Finished(items, now);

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
        auto pick = [&](auto pred) { return Nearest(items, now, pred); };
        GameObject* next = nullptr;
        if (g->OxygenBalloons == 0 && g->Oxygen < g->OxygenMax * 0.6f)
            next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.ItemIdx == ItemType::OxygenBalloon && !it.IsBusy; });
        if (!next && g->EnergyBatteries == 0 && g->Energy < g->EnergyMax * 0.4f)
            next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.ItemIdx == ItemType::Battery && !it.IsBusy; });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsExit && (!it.IsLocked || Holds(ItemType::KeyCard, it.ItemKey));
            });
        if (!next) next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.IsKey && !it.IsBusy; });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsSeif && !it.IsOpened && (!it.IsLocked || Holds(ItemType::SafeKey, it.ItemKey));
            });
        if (!next) next = pick([&](ItemsScr& it) { return it.IsDesc && !it.IsOpened && !opened_.count(it.ID); });
        if (!next)
            next = pick([&](ItemsScr& it) {
                return it.IsDoor && !it.IsExit && !it.IsOpened &&
                       (!it.IsLocked || Holds(ItemType::KeyCard, it.ItemKey));
            });
        if (!next)
            next = pick([&](ItemsScr& it) { return it.IsSmallItem && !it.IsKey && !it.IsBusy; });
        if (next) {
            auto* it = next->GetComponent<ItemsScr>();
            Start(Task::Use, *next, ItemReachScr::Goal::Use, Describe(*it), now);
            return;
        }
        Explore(now);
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
            if (len < bestLen) best = o, bestLen = len;
        }
        return best;
    }

    void Blacklist(int id, float now) {
        if (id > 0) blacklist_[id] = now + 12.0f;
    }

    void Finished(const std::map<int, GameObject*>& items, float now) {
        if (task_.kind == Task::None) return;
        const Task t = task_;
        task_ = Task{};
        auto found = items.find(t.itemId);
        GameObject* o = found == items.end() ? nullptr : found->second;
        ItemsScr* it = o ? o->GetComponent<ItemsScr>() : nullptr;
        switch (t.kind) {
            case Task::Use:
                if (!it || (it->IsSmallItem && it->IsBusy)) {
                    Note("took", "took " + t.what);
                } else if ((it->IsDoor || it->IsSeif) && it->IsOpened) {
                    Note("opened", "opened " + t.what);
                } else if (it->IsDesc && it->IsOpened) {
                    opened_.insert(it->ID);
                    Note("opened", "opened " + t.what);
                    // What lies inside is seen at once.
                } else {
                    Blacklist(t.itemId, now);
                }
                break;
            case Task::Revive:
                if (o && heroScr()->IsDie && now - lastReviveNote_ > 19.0f)
                    Note("capsule", "the capsule did not answer from " +
                                        std::to_string(Flat(o->transform().position(), hero()->transform().position())));
                break;
            case Task::Hide:
                if (heroScr()->IsInShkaf) Note("hid", "hid from a monster in a wardrobe");
                break;
            case Task::Walk:
                if (t.waypoint >= 0) waypoints_[size_t(t.waypoint)].seen = true;
                break;
            case Task::Flee:
            case Task::Cover:
                waitUntil_ = now + 2.0f;
                break;
            default:
                break;
        }
        if (marker_) {
            engine_.Destroy(marker_.get());
            marker_.reset();
        }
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
            // Away from where monsters walk, when there is a choice.
            float nearest = 1e9f;
            for (GameObject* m : engine_.FindGameObjectsWithTag("Monsters"))
                if (m->activeInHierarchy()) nearest = std::min(nearest, Flat(m->transform().position(), w.at));
            const float score = len + std::max(0.0f, 24.0f - nearest) * 3.0f;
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
        GoTo(best, now, "explore");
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
    std::map<int, float> blacklist_;
    Task task_;
    Handle<GameObject> marker_;
    nlohmann::json events_ = nlohmann::json::array();
    bool finished_ = false, gameOver_ = false, wasDead_ = false, stuckNoted_ = false;
    double finishTime_ = 0;
    int deaths_ = 0, hides_ = 0;
    float lastToggle_ = -100, lastReviveNote_ = -100;
    float safeSince_ = -1, lastCoverNote_ = -100, lastFreezeNote_ = -100, waitUntil_ = -1, deadSince_ = -1;
    std::string reason_;
};

}  // namespace

int RunBot(Engine& engine, const BotOptions& options) {
    return Bot(engine, options).Run();
}

}  // namespace karvoth
