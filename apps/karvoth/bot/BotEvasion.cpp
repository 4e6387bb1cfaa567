#include "bot/BotEvasion.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "bot/BotPerception.h"
#include "bot/BotPlanner.h"
#include "bot/BotReport.h"
#include "bot/BotTasks.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/input/ScriptedInput.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::bot {

namespace {

constexpr float kReach = HeroScr::kMonsterReach + 1.0f;  // nearer than this a monster kills
// How long the hero waits in one place for an unwatched way before it goes,
// crouched, by the watched one: a watcher that keeps to the room the hero
// must cross would otherwise hold it there until the air runs out.
constexpr float kPatience = 60.0f;

}  // namespace

// Walks toward the task when no watcher would notice it, standing (fast)
// or crouched (slow, but noticed only from half as far); otherwise stands
// still, crouched, and steps aside when even that would be noticed.
void BotEvasion::Guard(const std::vector<Watcher>& ws, float now) {
    Route path;
    const bool have = tasks_.TaskRoute(&path);
    const Vector3 at = w_.hero()->transform().position();
    if (have) {
        // Looked at as far as the goal and a little beyond (then the next task is weighed).
        const float standFor = std::min(kLookAhead, path.length() / HeroScr::kWalkSpeed + 1.5f);
        if (eyes_.FirstNotice(ws, path, HeroScr::kWalkSpeed, false, standFor, true) == kNever) {
            tasks_.wantSit = false;
            if (tasks_.task.held) tasks_.Go();
            heldSince_ = -1;
            return;
        }
        if (eyes_.FirstNotice(ws, path, HeroScr::kSitSpeed, true,
                              std::min(kLookAhead, path.length() / HeroScr::kSitSpeed + 1.5f),
                              true) == kNever) {
            tasks_.wantSit = true;
            if (tasks_.task.held) tasks_.Go();
            heldSince_ = -1;
            return;
        }
    }
    tasks_.wantSit = true;
    if (waitingSince_ < 0 || Flat(at, waitingAt_) > w_.map.cellSize) {
        waitingAt_ = at;
        waitingSince_ = now;
    }
    if (have && now - waitingSince_ > kPatience) {
        if (tasks_.task.held) tasks_.Go();
        heldSince_ = -1;
        if (now - lastHoldNote_ > 8.0f) {
            report_.Note("wait", "waited too long for an unwatched way: going on crouched");
            lastHoldNote_ = now;
        }
        return;
    }
    if (!tasks_.task.held) {
        tasks_.Hold();
        if (now - lastHoldNote_ > 8.0f) {
            report_.Note("wait", "a monster is near my way: waiting in the dark");
            lastHoldNote_ = now;
        }
    }
    if (heldSince_ < 0) heldSince_ = now;
    Route here;
    here.Add(at);
    if (eyes_.FirstNotice(ws, here, 0.0f, true, kLookAhead + 1.0f, true) != kNever &&
        Evade(ws, now))
        return;
    // A way a watcher keeps: something else first, this again later.
    if (now - heldSince_ > 2.5f &&
        (tasks_.task.kind == Task::Use || tasks_.task.kind == Task::Walk)) {
        tasks_.Trouble(now);
        heldSince_ = -1;
        tasks_.Cancel();
    }
}

// Somewhere near to wait that no watcher will notice for a while, or a
// wardrobe; the first reached wins. When every way is seen sooner or
// later, the one seen latest (staying put, crouched, included).
bool BotEvasion::Evade(const std::vector<Watcher>& ws, float now) {
    if (now - lastEvade_ < 0.5f) return false;
    lastEvade_ = now;
    constexpr float kHold = 6.0f;  // how long the place must stay unseen
    const Vector3 at = w_.hero()->transform().position();
    Route here;
    here.Add(at);
    const float stay = eyes_.FirstNotice(ws, here, 0.0f, true, kHold, true);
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
        if (safe != bestSafe ? safe : (safe ? o.arrive < best.arrive : o.seen > best.seen))
            best = o;
    };
    std::vector<std::pair<float, int>> order;
    for (size_t i = 0; i < eyes_.waypoints.size(); ++i) {
        const float d = Flat(eyes_.waypoints[i].at, at);
        if (d > 1.0f && d < 20.0f && eyes_.waypoints[i].retryAt <= now)
            order.push_back({d, int(i)});
    }
    std::sort(order.begin(), order.end());
    int tried = 0;
    for (auto [d, i] : order) {
        if (++tried > 60) break;
        Route r;
        if (!planner_.Reachable(eyes_.waypoints[size_t(i)].at, 0.7f, nullptr, &r)) continue;
        for (bool sit : {false, true}) {
            const float speed = sit ? HeroScr::kSitSpeed : HeroScr::kWalkSpeed;
            if (sit && r.length() > 8.0f) continue;
            Option o;
            o.arrive = r.length() / speed;
            if (best.seen == kNever && o.arrive >= best.arrive) continue;
            o.seen = eyes_.FirstNotice(ws, r, speed, sit, o.arrive + kHold, true);
            o.wp = i;
            o.sit = sit;
            consider(o);
        }
    }
    for (auto [id, o] : w_.Items()) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it->IsShkaf || it->IsBusy || Flat(o->transform().position(), at) > 20.0f) continue;
        if (auto l = leftShkaf_.find(id); l != leftShkaf_.end() && now - l->second < 10.0f)
            continue;
        Route r;
        float len = 0;
        if (!planner_.ItemReachable(*o, &len, &r)) continue;
        Option opt;
        opt.arrive = len / HeroScr::kWalkSpeed + 0.4f;
        if (best.seen == kNever && opt.arrive >= best.arrive) continue;
        opt.seen = eyes_.FirstNotice(ws, r, HeroScr::kWalkSpeed, false, opt.arrive, false);
        // Inside before any watcher could get there, noticed or not, is safe.
        bool first = true;
        for (const Watcher& w : ws)
            first = first && Flat(w.at, o->transform().position()) * 1.1f - kReach >
                                 (opt.arrive + 0.5f) * std::max(w.ai->RunSpeed, 1.0f);
        if (first) opt.seen = kNever;
        opt.shkaf = o;
        consider(opt);
    }
    if (tasks_.task.kind == Task::Use || tasks_.task.kind == Task::Walk) tasks_.Trouble(now);
    if (best.shkaf) {
        tasks_.Cancel();
        tasks_.Start(Task::Hide, *best.shkaf, ItemReachScr::Goal::Use, "hide", now);
        tasks_.Go();
        tasks_.wantSit = false;
        report_.Note("hiding", "a monster is coming my way: hiding in a wardrobe");
        ++hides_;
        return true;
    }
    if (best.wp < 0) {  // staying put is the best there is
        tasks_.Hold();
        tasks_.wantSit = true;
        return false;
    }
    tasks_.GoTo(best.wp, Task::Evade, now, "evade");
    tasks_.task.sitting = best.sit;
    tasks_.Go();
    tasks_.wantSit = best.sit;
    if (now - lastEvadeNote_ > 8.0f) {
        report_.Note("evade", "a monster is coming my way: stepping out of its sight");
        lastEvadeNote_ = now;
    }
    return true;
}

// A chase as it would go if the hero ran `path`: the hunter runs after
// it along the same way to where it last saw the hero, and gives up when
// it gets there or its patience runs out without seeing it again.
// Returns the time of escape (or of reaching the wardrobe at the path's
// end), or minus the time of being caught.
float BotEvasion::Chase(const Watcher& w, const Route& toHero, const Route& path, bool wardrobe) {
    Route all = toHero;
    for (const Vector3& p : path.points) all.Add(p);
    const float d0 = toHero.length();
    const float patience = std::max(w.ai->TimeToFind, 0.5f);
    float lastSeen = -(patience - std::max(w.ai->CurTimeToFind, 0.0f));
    float lsp = d0, sm = 0.0f;
    const float dt = 0.1f;
    for (float t = dt; t < 14.0f; t += dt) {
        const float sh = std::min(HeroScr::kWalkSpeed * t, path.length());
        const bool walking = sh < path.length() - 0.05f;
        const Vector3 p = path.At(sh);
        if (wardrobe && !walking && t > path.length() / HeroScr::kWalkSpeed + 0.4f) return t;
        sm = std::min(sm + w.speed * dt, lsp);
        Vector3 heading;
        Vector3 m = all.At(sm, &heading);
        m.y = w.at.y;
        if (Flat(m, p) < 2.6f) return -t;
        if (eyes_.Notices(w, m, heading, p, !walking, walking, eyes_.LightAt(p))) {
            lsp = d0 + sh;
            lastSeen = t;
        } else if (t - lastSeen > patience || sm >= lsp - 1.2f) {
            return t;
        }
    }
    return -14.0f;
}

// Hunted: a wardrobe it reaches first, or a run out of the hunter's sight.
void BotEvasion::Flee(const std::vector<Watcher>& ws, const Watcher& hunter, float now) {
    if (now - lastFlee_ < 0.6f &&
        (tasks_.task.kind == Task::Flee || tasks_.task.kind == Task::Hide))
        return;
    lastFlee_ = now;
    const Vector3 at = w_.hero()->transform().position();
    Route toHero;
    if (!planner_.PathTo(at, 1.0f, &toHero, hunter.at)) {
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
    for (auto [id, o] : w_.Items()) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it->IsShkaf || it->IsBusy || Flat(o->transform().position(), at) > 24.0f) continue;
        Route r;
        float len = 0;
        if (!planner_.ItemReachable(*o, &len, &r) || !awayFrom(r)) continue;
        const float t = Chase(hunter, toHero, r, true);
        if (t > 0 && t < best) best = t, shkaf = o;
    }
    std::vector<std::pair<float, int>> order;
    for (size_t i = 0; i < eyes_.waypoints.size(); ++i) {
        const float d = Flat(eyes_.waypoints[i].at, at);
        if (d > 2.0f && d < 24.0f && Flat(eyes_.waypoints[i].at, hunter.at) > start &&
            eyes_.waypoints[i].retryAt <= now)
            order.push_back({d, int(i)});
    }
    std::sort(order.begin(), order.end());
    int tried = 0;
    for (auto [d, i] : order) {
        if (++tried > 80) break;
        Route r;
        if (!planner_.Reachable(eyes_.waypoints[size_t(i)].at, 0.7f, nullptr, &r) || !awayFrom(r))
            continue;
        const float t = Chase(hunter, toHero, r, false);
        if (t > 0) {
            // Where the chase ends the other watchers must not be waiting.
            if (t < best && eyes_.FirstNotice(ws, r, HeroScr::kWalkSpeed, false, t + 2.0f, true,
                                              &hunter) == kNever)
                best = t, wp = i, shkaf = nullptr;
        } else if (-t > bestCaught) {
            bestCaught = -t, lateWp = i;
        }
    }
    if (shkaf) {
        if (tasks_.task.kind == Task::Hide && tasks_.task.target.get() == shkaf) return;
        tasks_.Cancel();
        tasks_.Start(Task::Hide, *shkaf, ItemReachScr::Goal::Use, "hide", now);
        tasks_.Go();
        tasks_.wantSit = false;
        report_.Note("hiding",
                     "a monster is hunting me: running for a wardrobe" + eyes_.HunterText(hunter));
        ++hides_;
        return;
    }
    const int to = wp >= 0 ? wp : lateWp;
    if (to < 0) {
        if (tasks_.task.kind != Task::Flee)
            report_.Note("cornered", "a monster is hunting me and there is nowhere to run" +
                                         eyes_.HunterText(hunter));
        return;
    }
    if (tasks_.task.kind == Task::Flee && tasks_.task.waypoint == to) return;
    const bool fresh = tasks_.task.kind != Task::Flee;
    tasks_.GoTo(to, Task::Flee, now, "flee");
    tasks_.Go();
    tasks_.wantSit = false;
    if (fresh)
        report_.Note("fleeing", "a monster is hunting me: running out of its sight" +
                                    eyes_.HunterText(hunter));
}

// In a wardrobe: out again once nothing hunts the hero, no watcher
// would notice it stepping out, and there is somewhere to go from the
// door that none will see.
void BotEvasion::InWardrobe(const std::vector<Watcher>& ws, float now) {
    if (shkafSince_ < 0) shkafSince_ = now;
    if (now - shkafSince_ < 1.5f || now - lastShkafCheck_ < 0.5f) return;
    lastShkafCheck_ = now;
    if (BotPerception::Hunter(ws)) return;
    GameObject* out = nullptr;
    if (HeroScr* hs = w_.heroScr(); hs && hs->SavedSelectedItemObj)
        if (auto* it = hs->SavedSelectedItemObj->GetComponent<ItemsScr>())
            out = it->OutPointObj.get();
    const Vector3 door = out ? out->transform().position() : w_.hero()->transform().position();
    // At least as quiet as the bot asks of a place to wait (it would
    // only come back in otherwise).
    Route stay;
    stay.Add(door);
    if (eyes_.FirstNotice(ws, stay, 0.0f, false, 2.5f, false) != kNever) return;
    if (eyes_.FirstNotice(ws, stay, 0.0f, true, 7.0f, true, nullptr, 0.5f) != kNever &&
        now - shkafSince_ < 60.0f)
        return;
    bool away = false;
    std::vector<std::pair<float, int>> order;
    for (size_t i = 0; i < eyes_.waypoints.size(); ++i) {
        const float d = Flat(eyes_.waypoints[i].at, door);
        if (d > 1.0f && d < 16.0f) order.push_back({d, int(i)});
    }
    std::sort(order.begin(), order.end());
    int tried = 0;
    for (auto [d, i] : order) {
        if (++tried > 40 || away) break;
        Route r;
        if (!planner_.PathTo(eyes_.waypoints[size_t(i)].at, 0.7f, &r, door)) continue;
        away = eyes_.FirstNotice(ws, r, HeroScr::kWalkSpeed, false,
                                 r.length() / HeroScr::kWalkSpeed + 4.0f, true, nullptr,
                                 1.0f) == kNever;
    }
    if (!away && now - shkafSince_ < 90.0f) return;
    Input(w_.engine).script().TapKey(Key::E);
    report_.Note("left", "stepped out of the wardrobe");
    shkafSince_ = -1;
    if (HeroScr* hs = w_.heroScr(); hs && hs->SavedSelectedItemObj)
        if (auto* it = hs->SavedSelectedItemObj->GetComponent<ItemsScr>()) leftShkaf_[it->ID] = now;
}

}  // namespace karvoth::bot
