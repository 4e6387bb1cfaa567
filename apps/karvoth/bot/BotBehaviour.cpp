/*
 * Plays a level on its own: it steps the engine and, every kThinkEvery seconds of game time,
 * decides what the hero does next. Run owns the loop and calls Think, which lets Decide choose and
 * then has tasks_ set the posture. Decide is a ladder of early returns: record what changed,
 * survive the watchers, carry on with the current task, and only then pick a new one through
 * Nearest or Explore. Finished settles a task that has ended and clears it, so that the next can
 * be chosen. Perception, planning, evasion and tasks share their state through the members, and
 * the order of the calls matters.
 */
#include "bot/BotBehaviour.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <vector>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "player/HeroScr.h"
#include "protocol/GameTypes.h"
#include "world/ItemReachScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace bot {

// The callbacks capture this, so the object must stay at one address while eyes_ may call them.
// They let perception ask about the door in hand and pass a newly learnt watcher on to the
// planner.
BotBehaviour::BotBehaviour(Engine& e, const BotOptions& o) : world_(e, o) {
    eyes_.doorInHand = [this] { return tasks_.DoorInHand(); };
    eyes_.knowsOnlySeen = o.knows == BotOptions::Knows::Seen;
    eyes_.learntWatcher = [this](GameObject& m) { planner_.AddBeat(m); };
}

// Returns 2 when the scene or its map cannot be loaded; otherwise the code comes from the report.
int BotBehaviour::Run() {
    Engine& engine = w_.engine;
    const BotOptions& options = w_.options;
    if (!engine.LoadSceneNow(options.scene)) {
        std::cerr << "karvoth: no scene '" << options.scene << "' in the build\n";
        return 2;
    }
    try {
        w_.map = LoadLevelMap(options.levelsDir, options.scene);
        eyes_.ReadWaypoints();
    } catch (const MapError& e) {
        std::cerr << "karvoth: bot: " << e.what() << "\n";
        return 2;
    }
    report_.OpenTrace();
    report_.Note("start", "playing " + options.scene +
                                (eyes_.knowsOnlySeen ? ", knowing only what it sees and hears" : ""));
    double nextThink = 0.5;  // let the level settle (identities, monsters)
    while (true) {
        const double now = engine.time().timeAsDouble();
        // Leaving the level's scene is what counts as finishing. Testing it first keeps Decide
        // from running on another scene's objects, and a level left on the last frame is still
        // finished, not out of time.
        if (engine.scenes().activeSceneName() != options.scene) {
            finished_ = true;
            finishTime_ = now;
            report_.Note("finished", "reached the exit and left for " +
                                         engine.scenes().activeSceneName() + " after " +
                                         Seconds(now));
            break;
        }
        if (now >= options.maxSeconds) {
            reason_ = "out of time (" + Seconds(options.maxSeconds) + ")";
            break;
        }
        if (gameOver_) break;
        if (now >= nextThink) {
            Think(static_cast<float>(now));
            // Counted from now and not from the time that was due, so a long frame gives one late
            // decision instead of several in a row.
            nextThink = now + kThinkEvery;
        }
        engine.Step(options.dt);
        report_.TraceSightings();
    }
    tasks_.Cancel();
    Outcome o;
    o.finished = finished_;
    o.time = finished_ ? finishTime_ : engine.time().timeAsDouble();
    o.deaths = deaths_;
    o.hides = evasion_.hides();
    o.explored = eyes_.Explored();
    o.reason = reason_;
    return report_.Write(o);
}

// Posture follows whichever branch Decide returned from, so it sees the wantSit of this same
// decision.
void BotBehaviour::Think(float now) {
    Decide(now);
    tasks_.Posture(now);
}

// The order of the branches is the order of importance: a return higher up keeps the lower ones
// from replacing a more urgent task. Without a hero or game manager nothing is decided.
void BotBehaviour::Decide(float now) {
    GameObject* h = w_.hero();
    HeroScr* hs = w_.heroScr();
    GeneralScr* g = w_.gm();
    if (!h || !hs || !g) return;
    // Done once, at the first decision that finds a hero, and the lights are collected before the
    // grid is built.
    if (!lightsRead_) {
        eyes_.CollectLights();
        planner_.BuildGrid(!eyes_.knowsOnlySeen);
        lightsRead_ = true;
    }
    if (hs->IsDie) {
        // The hero stays dead over many decisions; wasDead_ makes them one death in the count and
        // the report, and is cleared on revival.
        if (!wasDead_) {
            wasDead_ = true;
            ++deaths_;
            tasks_.Cancel();
            report_.Note("died", "died (" + std::to_string(g->Lives) + " lives left)");
            if (g->Lives <= 0) {
                reason_ = "no lives left";
                gameOver_ = true;
                return;
            }
        }
    } else if (wasDead_) {
        wasDead_ = false;
        report_.Note("revived", "revived at a capsule");
    }
    // Keys as they reach the inventory, however they came (a drawer's
    // content flies to the hero, a use aimed past one takes it).
    for (const Item& k : g->Items)
        if ((k.ItemIdx == ItemType::KeyCard || k.ItemIdx == ItemType::SafeKey) &&
            heldKeys_.insert({k.ItemIdx, k.ItemKey}).second)
            report_.Note("took", "took " + KeyName(k.ItemIdx, k.ItemKey));
    eyes_.Look();
    auto items = w_.Items();
    // Doors and safes as they open, named by the lock they had (a use
    // may open another than the one walked to).
    for (auto [id, o] : items) {
        auto* it = o->GetComponent<ItemsScr>();
        if (!it->IsDoor && !it->IsSeif) continue;
        // try_emplace keeps the lock as it was first met, so the report can name the key even if
        // the item's fields have changed by the time it opens. A door already open when first met
        // is not reported.
        auto [lock, fresh] = locks_.try_emplace(id, Lock{it->IsLocked, it->ItemKey, it->IsOpened});
        if (fresh || lock->second.opened || !it->IsOpened) continue;
        lock->second.opened = true;
        std::string what = it->IsDoor ? "a door" : "a safe";
        // substr(9) cuts as many characters as "safe key " has, leaving the key's own name.
        // KeyName must return at least that many for a safe key, or substr throws.
        if (lock->second.locked)
            what = it->IsDoor ? "door " + GeneralScr::NumToLet(lock->second.key)
                              : "safe " + KeyName(ItemType::SafeKey, lock->second.key).substr(9);
        report_.Note("opened", "opened " + what);
        if (it->IsSeif) opened_.insert(id);
    }
    const std::vector<Watcher> ws = eyes_.Watchers();
    report_.TraceState(ws, eyes_, tasks_.Describe());
    tasks_.Upkeep(now);
    // Busy means a walk or use still under way. A held task is paused rather than ended, so code
    // below must test held as well before it takes "not busy" for "done".
    const bool busy = !tasks_.task.held && tasks_.Reach() != nullptr;
    // Despite its name this counts seconds, not distance: each decision made while busy adds one
    // thinking interval.
    if (busy) tasks_.task.walked += kThinkEvery;
    if (!hs->IsInShkaf && !hs->IsOuting && tasks_.Unstick(now, busy)) return;
    // A walk held for a frame while the last walker left.
    if (tasks_.task.held && (tasks_.task.kind == Task::Flee || tasks_.task.kind == Task::Evade ||
                             tasks_.task.kind == Task::Hide || tasks_.task.kind == Task::Revive))
        tasks_.Go();

    if (hs->IsInShkaf) {
        if (tasks_.task.kind == Task::Hide) {
            report_.Note("hid", "hid from a monster in a wardrobe");
            tasks_.Cancel();
        }
        evasion_.InWardrobe(ws, now);
        return;
    }
    // Reached on every decision outside a wardrobe. While IsOuting holds, nothing else is decided.
    evasion_.OutOfWardrobe();
    if (hs->IsOuting) return;

    if (!hs->IsDie) {
        // A hunter comes before every other goal. Only a walk to a hiding place still under way is
        // left alone, since a new Flee would replace it.
        if (const Watcher* hunter = BotPerception::Hunter(ws)) {
            if (!(tasks_.task.kind == Task::Hide && busy)) evasion_.Flee(ws, *hunter, now);
            return;
        }
        if (tasks_.task.kind == Task::Flee) {
            report_.Note("escaped", "the monster lost me");
            tasks_.Cancel();
        }
        if (tasks_.task.kind == Task::Evade || tasks_.task.kind == Task::Hide) {
            if (!busy) {
                Finished(items, now);
                return;
            }
            // Still safe to go on that way?
            Route r;
            const float speed = tasks_.task.sitting ? HeroScr::kSitSpeed : HeroScr::kWalkSpeed;
            tasks_.wantSit = tasks_.task.sitting;
            // The look ahead covers the rest of the way plus two seconds: 6 units at speed 2 give
            // 3 + 2 = 5 s. A new way is sought only when the hero would be noticed within 2 s.
            // TaskRoute has to come first, as it fills the route whose length is used here.
            if (tasks_.TaskRoute(&r) &&
                eyes_.FirstNotice(ws, r, speed, tasks_.task.sitting, r.length() / speed + 2.0f,
                                  tasks_.task.kind == Task::Evade) < 2.0f)
                evasion_.Evade(ws, now);
            return;
        }
    } else {
        tasks_.wantSit = false;  // the watchers do not see the dead: hurry
    }

    if (tasks_.task.kind != Task::None) {
        // The limits are seconds of walking. Blacklisting the item before the cancel keeps Nearest
        // from choosing the same walk again at the next decision.
        if (tasks_.task.walked >
            (tasks_.task.kind == Task::Revive ? 120.0f : 40.0f)) {  // a walk that leads nowhere
            tasks_.Blacklist(tasks_.task.itemId, now);
            tasks_.Cancel();
            return;
        }
        if (!tasks_.task.target) {
            Finished(items, now);
            return;
        }
        // Guard looks after a living hero's walk, held or not. The dead need no guarding, so a
        // held walk is simply set going again.
        if (busy || tasks_.task.held) {
            if (!hs->IsDie)
                evasion_.Guard(ws, now);
            else if (tasks_.task.held)
                tasks_.Go();
            return;
        }
        // The last task ended: what came of it.
        Finished(items, now);
    }
    if (!hs->IsDie) {
        // Nothing to do yet: only stand where no watcher comes.
        Route here;
        // A route of a single point at speed 0 asks whether a watcher will notice the hero where
        // it stands. If Evade finds nowhere to go, the choice of a task goes on below.
        here.Add(h->transform().position());
        if (eyes_.FirstNotice(ws, here, 0.0f, true, kLookAhead + 1.0f, true) != kNever &&
            evasion_.Evade(ws, now))
            return;
    }

    if (hs->IsDie) {  // back through a capsule (a dead hero sees them through walls)
        for (auto [id, o] : items)
            if (o->GetComponent<ItemsScr>()->IsCapsula) eyes_.MakeKnown(id);
        GameObject* cap = Nearest(items, now, [](ItemsScr& it) { return it.IsCapsula; });
        if (cap) {
            // The task is started anew after each failed try, so the note is limited to one in 20
            // s.
            if (now - lastReviveNote_ > 20.0f) {
                report_.Note("capsule", "dead: going to the capsule " + cap->name());
                lastReviveNote_ = now;
            }
            tasks_.Start(Task::Revive, *cap, ItemReachScr::Goal::Use, "capsule", now);
            tasks_.Go();
            deadSince_ = -1;
        } else {
            // The clock starts when no capsule can be reached, not at death, and finding one
            // resets it to -1. With none from 30 s on, the bot gives up at the first decision
            // after 40 s.
            if (deadSince_ < 0) deadSince_ = now;
            if (now - deadSince_ > 10.0f) {
                reason_ = "dead, and no revival capsule within reach";
                gameOver_ = true;
            }
        }
        return;
    }
    // What to do next, most useful first.
    planner_.Plan(ws, nullptr);
    // The short way runs through a watcher's beat: a longer one, a leg at a time.
    auto roundabout = [&]() {
        Route direct;
        if (tasks_.task.kind == Task::None || !tasks_.TaskRoute(&direct) ||
            direct.points.size() < 2)
            return;
        // A detour replaces the task just started with a walk to a waypoint. The old goal is not
        // stored: once the leg is over, the picks below choose afresh from the new position.
        const int via = planner_.Detour(direct.points.back(), direct, ws);
        if (via < 0) return;
        tasks_.GoTo(via, Task::Walk, now, "detour");
        if (now - lastDetourNote_ > 20.0f) {
            report_.Note("detour", "the short way is watched: going round");
            lastDetourNote_ = now;
        }
    };
    auto pick = [&](auto pred) { return Nearest(items, now, pred); };
    GameObject* next = nullptr;
    // Each pick runs only if those before found nothing, and distances are compared only within
    // one pick: a key far away wins over a drawer next to the hero. Oxygen leads only while no
    // balloon is left.
    if (g->OxygenBalloons == 0)
        next = pick([&](ItemsScr& it) {
            return it.IsSmallItem && it.ItemIdx == ItemType::OxygenBalloon && !it.IsBusy;
        });
    if (!next)
        next = pick([&](ItemsScr& it) {
            return it.IsExit && (!it.IsLocked || w_.Holds(ItemType::KeyCard, it.ItemKey));
        });
    if (!next) next = pick([&](ItemsScr& it) { return it.IsSmallItem && it.IsKey && !it.IsBusy; });
    if (!next)
        next = pick([&](ItemsScr& it) {
            return it.IsSeif && !it.IsOpened &&
                   (!it.IsLocked || w_.Holds(ItemType::SafeKey, it.ItemKey));
        });
    // A lock the bot holds the key for is the way on.
    if (!next)
        next = pick([&](ItemsScr& it) {
            return it.IsDoor && !it.IsExit && !it.IsOpened && it.IsLocked &&
                   w_.Holds(ItemType::KeyCard, it.ItemKey);
        });
    if (!next)
        next =
            pick([&](ItemsScr& it) { return it.IsDesc && !it.IsOpened && !opened_.count(it.ID); });
    if (!next)
        next = pick([&](ItemsScr& it) {
            return it.IsDoor && !it.IsExit && !it.IsOpened &&
                   (!it.IsLocked || w_.Holds(ItemType::KeyCard, it.ItemKey));
        });
    if (!next)
        next = pick([&](ItemsScr& it) {
            return it.IsSmallItem && !it.IsKey && !it.IsBusy && it.ItemIdx != ItemType::Battery;
        });
    if (next) {
        auto* it = next->GetComponent<ItemsScr>();
        // Guard comes last because roundabout may have replaced the task, and the walk to be
        // judged is the one that will be made.
        tasks_.Start(Task::Use, *next, ItemReachScr::Goal::Use, Describe(*it), now);
        roundabout();
        evasion_.Guard(ws, now);
        return;
    }
    Explore(now);
    roundabout();
    // Explore may have chosen nothing, and then there is no walk to guard.
    if (tasks_.task.kind != Task::None) evasion_.Guard(ws, now);
}

// The text is more than a label: Finished tells keys from other items by its beginning, so the
// wording for keys must stay in step with the test there.
std::string BotBehaviour::Describe(const ItemsScr& it) const {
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

// The known item with the lowest cost that satisfies pred, or null. The cheap tests come first and
// the reachability search last, so it runs for few items. On equal cost the lower id wins, as the
// map is ordered and the comparison strict.
template <class Pred>
GameObject* BotBehaviour::Nearest(const std::map<int, GameObject*>& items, float now, Pred pred) {
    GameObject* best = nullptr;
    float bestLen = 1e30f;
    for (const auto& entry : items) {
        const int id = entry.first;
        GameObject* o = entry.second;
        if (!eyes_.Known(id)) continue;
        if (tasks_.Blacklisted(id, now)) continue;
        ItemsScr* it = o->template GetComponent<ItemsScr>();
        if (!pred(*it)) continue;
        // Capsules are exempt from the monster test: they are the way back for a dead hero, whom
        // the watchers do not see.
        if (!it->IsCapsula && eyes_.NearMonster(o->transform().position())) continue;
        float len = 0;
        if (!planner_.ItemReachable(*o, &len)) continue;
        // The planned way's cost where there is one (a dead hero goes straight).
        const float score =
            w_.heroScr()->IsDie
                ? len
                : std::min(planner_.CostNear(o->transform().position()), len * 30.0f);
        // The score is the planned cost, capped at 30 times the path length: cost 90 with length 2
        // scores 60, with length 5 it stays 90. A place the plan rates as very dear can thus still
        // be chosen when it is near.
        if (score < bestLen) best = o, bestLen = score;
    }
    return best;
}

// Judges the ended task by the state its item is in now, since the task itself does not say
// whether it worked. Every kind ends in Cancel, so a task is settled once.
void BotBehaviour::Finished(const std::map<int, GameObject*>& items, float now) {
    if (tasks_.task.kind == Task::None) return;
    const Task t = tasks_.task;
    auto found = items.find(t.itemId);
    GameObject* o = found == items.end() ? nullptr : found->second;
    ItemsScr* it = o ? o->GetComponent<ItemsScr>() : nullptr;
    switch (t.kind) {
        case Task::Use:
            // An item that is gone from the list, or a small one now busy, counts as taken.
            if (!it || (it->IsSmallItem && it->IsBusy)) {
                // rfind with position 0 tests the beginning of the text. Keys are left out because
                // Decide notes them as they reach the inventory.
                if (t.what.rfind("key", 0) != 0 && t.what.rfind("safe key", 0) != 0)
                    report_.Note("took", "took " + t.what);
            } else if ((it->IsDoor || it->IsSeif) && it->IsOpened) {
                // Reported as it opened.
            } else if (it->IsDesc && it->IsOpened) {
                opened_.insert(it->ID);
                report_.Note("opened", "opened " + t.what);
            } else {
                // The use changed nothing, so the item is put aside; otherwise Nearest would pick
                // it again at once.
                tasks_.Blacklist(t.itemId, now);
            }
            break;
        case Task::Revive:
            // A little under the 20 s between capsule notes, so that repeated failures do not fill
            // the report.
            if (o && w_.heroScr()->IsDie && now - lastReviveNote_ > 19.0f)
                report_.Note("capsule",
                             "the capsule did not answer from " +
                                 std::to_string(Flat(o->transform().position(),
                                                     w_.hero()->transform().position())));
            break;
        case Task::Walk:
            // A walk that has ended marks its place as seen even if perception has not, or Explore
            // would keep sending the hero back.
            if (t.waypoint >= 0) eyes_.waypoints[size_t(t.waypoint)].seen = true;
            break;
        case Task::Evade:
        case Task::Flee:
            // Stopped more than 1.5 short of the refuge: Explore leaves that place alone for 20 s.
            // Ending at 50 s with 3 still to go, it is considered again from 70 s.
            if (t.waypoint >= 0 && Flat(eyes_.waypoints[size_t(t.waypoint)].at,
                                        w_.hero()->transform().position()) > 1.5f)
                eyes_.waypoints[size_t(t.waypoint)].retryAt = now + 20.0f;
            break;
        default:
            break;
    }
    tasks_.Cancel();
}

// Sets off to the cheapest unseen place, or works out why there is none: a monster in the way, a
// search not yet complete, or nothing left. Only the first case and the last leave the blacklist
// out of it at once; the others may need several decisions.
void BotBehaviour::Explore(float now) {
    int best = -1;
    float bestLen = 1e30f;
    const Vector3 at = w_.hero()->transform().position();
    // The nearest unseen places first (straight distance), then the path decides.
    std::vector<std::pair<float, int>> order;
    for (size_t i = 0; i < eyes_.waypoints.size(); ++i)
        if (!eyes_.waypoints[i].seen) order.push_back({Flat(at, eyes_.waypoints[i].at), int(i)});
    std::sort(order.begin(), order.end());
    int tried = 0, found = 0;
    bool waiting = false;
    for (auto [d, i] : order) {
        // Bounds the work of one decision: ten usable places are enough to compare, and about 200
        // reachability searches are the most it makes.
        if (found >= 10 || tried > 200) break;
        Waypoint& w = eyes_.waypoints[size_t(i)];
        if (w.retryAt > now) continue;  // was out of reach a moment ago
        ++tried;
        float len = 0;
        if (!planner_.Reachable(w.at, 0.7f, &len)) {
            // The pause also moves the search along: for 4 s the next decisions skip this place
            // without a search and get further down the list.
            w.retryAt = now + 4.0f;
            continue;
        }
        if (eyes_.NearMonster(eyes_.waypoints[size_t(i)].at)) {
            waiting = true;
            continue;
        }
        ++found;
        // The planned way's cost: away from where watchers walk and lamps shine.
        const float score = std::min(planner_.CostNear(w.at), len * 30.0f);
        if (score < bestLen) best = i, bestLen = score;
    }
    // Keep to the place chosen before while it is still worth it: a way
    // round a watcher moves the hero, and the nearest unseen place with it.
    if (best >= 0 && exploreGoal_ >= 0 && exploreGoal_ != best) {
        Waypoint& g = eyes_.waypoints[size_t(exploreGoal_)];
        float len = 0;
        // The old goal stays while its cost is below twice the best plus 10: with a best of 20 it
        // is kept up to 50. The margin stops the hero from turning back and forth between two
        // places of similar cost.
        if (!g.seen && g.retryAt <= now && planner_.Reachable(g.at, 0.7f, &len) && !eyes_.NearMonster(g.at) &&
            std::min(planner_.CostNear(g.at), len * 30.0f) < bestLen * 2.0f + 10.0f)
            best = exploreGoal_;
    }
    exploreGoal_ = best;
    if (best < 0) {
        if (waiting) return;  // the way on is where a monster walks: let it pass
        // The search limit was hit, so places further down are untested; the next decisions get to
        // them while the failed ones are paused.
        for (auto [d, i] : order)
            if (eyes_.waypoints[size_t(i)].retryAt > now && tried > 200) return;  // still looking
        // Nothing unseen within reach: forget what was given up on, look again.
        if (tasks_.AnyBlacklisted() || !opened_.empty()) {
            tasks_.ForgetBlacklist();
            opened_.clear();  // drawers may be opened again (one may have closed)
            return;
        }
        if (!stuckNoted_) {
            std::string doors;
            for (auto [id, o] : w_.Items()) {
                auto* it = o->GetComponent<ItemsScr>();
                if (!it->IsDoor || it->IsOpened) continue;
                float len = 0;
                // Marks after a door's name: "?" not known yet, "x" out of reach, "m" a monster
                // near. "Door4?x" is thus both unknown and unreachable.
                doors += " " + o->name() + (eyes_.Known(id) ? "" : "?") +
                         (planner_.ItemReachable(*o, &len) ? "" : "x") +
                         (eyes_.NearMonster(o->transform().position()) ? "m" : "");
            }
            report_.Note("stuck", "nothing left within reach; closed doors:" + doors);
            stuckNoted_ = true;
        }
        // gameOver_ stays unset, so the run goes on and a later decision may still find a way.
        reason_ = "nothing left within reach";
        return;
    }
    stuckNoted_ = false;
    tasks_.GoTo(best, Task::Walk, now, "explore");
}

}  // namespace bot

// The temporary bot lives until Run has returned, which covers every use of its callbacks.
int RunBot(Engine& engine, const BotOptions& options) {
    return bot::BotBehaviour(engine, options).Run();
}

}  // namespace karvoth
