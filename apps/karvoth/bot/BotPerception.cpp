/*
 * Gives the bot its senses: which places and items it has seen, where monsters are and are
 * heading, how brightly a point is lit, and how soon a planned walk would be noticed. Look marks
 * places and items by raycasts from the hero's eye, while Watchers takes a fresh snapshot of the
 * monsters with predicted routes. FirstNotice then plays that snapshot forward against a path,
 * asking LightAt and Notices at each time step. LightAt reads the lamps gathered by CollectLights,
 * so without that call each point comes out at the darkest value. With knowsOnlySeen set,
 * NearMonster relies on the positions stored by the last Watchers call.
 */
#include "bot/BotPerception.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string_view>

#include "bot/BotReport.h"
#include "engine/core/Engine.h"
#include "engine/navigation/NavigationSystem.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterAiScr.h"
#include "player/HeroScr.h"
#include "world/ItemReachScr.h"
#include "world/ItemsScr.h"

namespace karvoth::bot {

namespace {

constexpr float kSightRange = 14.0f;  // how far the bot itself notices items
constexpr float kKeepAway = 9.0f;     // items and places this near a monster wait
// What the watchers do, as a player learns it (the monster's own sight test
// and the hero's noise): the bot keeps a margin on all of it.
constexpr float kRangeMargin = 1.2f;
// Flat units added after the 1.2 factor, so short ranges get a margin that matters too.
constexpr float kRangeSlack = 1.0f;
constexpr float kAngleMargin =
    12.0f;  // degrees: a turning watcher sweeps a little past its heading
constexpr float kReach = HeroScr::kMonsterReach + 1.0f;  // nearer than this a monster kills
constexpr float kStep = 0.2f;                            // time step of the checks ahead
constexpr float kSightOfWatchers = 24.0f;  // how far a watcher is made out in the dark
constexpr float kEarshot = 12.0f;          // its breath and steps, through walls
constexpr float kRemember = 8.0f;          // seconds a watcher out of sight is kept in mind

}  // namespace

// Adds one unseen place for each cell whose character is not in kSolidCells. Lines and columns
// count from 1, and lines may differ in length. It appends without clearing, so a second call
// would double the places and skew the planner's choices.
void BotPerception::ReadWaypoints() {
    const LevelMap& map = w_.map;
    for (int l = 1; l <= static_cast<int>(map.lines.size()); ++l)
        for (int c = 1; c <= static_cast<int>(map.lines[size_t(l - 1)].size()); ++c) {
            const char ch = map.At(l, c);
            if (std::string_view(kSolidCells).find(ch) != std::string_view::npos) continue;
            waypoints.push_back({map.CellCentre(l, c), false, -1.0f});
        }
}

// A point counts as seen when the ray towards it is clear or first meets `allow` or one of its
// children. With a null `allow`, anything hit blocks the view.
bool BotPerception::Sees(Vector3 point, const GameObject* allow) const {
    const Vector3 eye = w_.Eye();
    const Vector3 d = point - eye;
    const float dist = d.magnitude();
    if (dist < 0.3f) return true;
    if (dist > kSightRange) return false;
    RaycastHit hit;
    // Stopping 0.15 short keeps the surface the point lies on from blocking its own view.
    if (!Physics(w_.engine).Raycast(eye, d, hit, dist - 0.15f)) return true;
    if (!allow) return false;
    for (const Transform* t = hit.transform(); t; t = t->parent())
        if (&t->gameObject() == allow) return true;
    return false;
}

void BotPerception::Look() {
    for (auto& wp : waypoints)
        if (!wp.seen && Flat(wp.at, w_.HeroAt()) < 13.0f &&
            Sees(wp.at + Vector3(0, 0.6f, 0), nullptr))
            wp.seen = true;
    // Places are marked before items, so floor first seen in this pass can already reveal a door.
    // Once in known_, an item is skipped, which keeps its "spotted" note from repeating.
    for (auto [id, o] : w_.Items()) {
        if (known_.count(id)) continue;
        // A door is seen with the floor in front of it (its middle may hide behind its frame).
        if (auto* it = o->GetComponent<ItemsScr>(); it && it->IsDoor) {
            // One seen place within 2.2 units is enough. Without one, the door still gets the
            // ordinary ray test below.
            bool beside = false;
            for (const auto& wp : waypoints)
                if (wp.seen && Flat(wp.at, o->transform().position()) < 2.2f) beside = true;
            if (beside) {
                known_.insert(id);
                if (it->IsExit) report_.Note("saw", "spotted the exit");
                continue;
            }
        }
        if (Sees(ItemReachScr::AimPoint(*o), o)) {
            known_.insert(id);
            auto* it = o->GetComponent<ItemsScr>();
            if (it->IsKey) report_.Note("saw", "spotted " + KeyName(it->ItemIdx, it->ItemKey));
            if (it->IsExit) report_.Note("saw", "spotted the exit");
        }
    }
}

// Gathers the lamps for LightAt, leaving out those attached to the hero, at whatever depth. The
// cached light values were computed from the old list, so they are dropped with it.
void BotPerception::CollectLights() {
    lights_.clear();
    GameObject* h = w_.hero();
    for (Light* l : Rendering(w_.engine).lights()) {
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
float BotPerception::LightAt(Vector3 p) {
    const LevelMap& map = w_.map;
    const int l = int(std::floor(p.z / map.cellSize)) + 1,
              c = int(std::floor(p.x / map.cellSize)) + 1;
    const int key = l * 1000 + c;
    const float now = w_.now();
    if (auto f = lightCache_.find(key); f != lightCache_.end() && f->second.second > now)
        return f->second.first;
    // The most light anywhere about the cell's middle.
    const Vector3 mid = map.CellCentre(l, c);
    // Five points are tried and the brightest wins, so a dark middle does not hide a lit edge of
    // the cell.
    float power = 0.0f;
    GameObject* h = w_.hero();
    for (Vector3 off : {Vector3(0, 0, 0), Vector3(0.6f, 0, 0), Vector3(-0.6f, 0, 0),
                        Vector3(0, 0, 0.6f), Vector3(0, 0, -0.6f)}) {
        Vector3 q = mid + off;
        q.y = h->transform().position().y;
        float here = 0.0f;
        for (const Handle<GameObject>& lh : lights_) {
            GameObject* o = lh.get();
            if (!o) continue;
            // A lamp's light may be off at this moment in its flicker. Its parent's CeilLampScr
            // then decides, so that the bot does not count on a darkness that ends a moment later.
            bool on = o->activeInHierarchy();
            if (!on && o->transform().parent())
                if (auto* lamp = o->transform().parent()->gameObject().GetComponent<CeilLampScr>())
                    on = lamp->IsMig && lamp->gameObject().activeInHierarchy();
            if (!on) continue;
            const Vector3 lp = o->transform().position();
            const Vector3 from = lp - Vector3(0, 0.1f, 0);
            const Vector3 d = q - from;
            const float dist = d.magnitude();
            // A single lamp this far off would add about 50 / 640 = 0.08, less than the floor of
            // 0.1.
            if (dist > 25.3f) continue;
            RaycastHit hit;
            // The hero's body stands about its feet: what lies that near is behind it.
            if (dist > 1.2f && Physics(w_.engine).Raycast(from, d, hit, dist - 1.0f)) {
                // The hero and monsters cast no shadow here; anything else in the way cuts off
                // this lamp.
                GameObject* g = hit.gameObject();
                if (g != h && !(g && g->CompareTag("Monsters"))) continue;
            }
            // Lamps add up: one 10 units away gives 50 / 100 = 0.5, and two such reach the cap of
            // 1. The lower bound on the divisor avoids dividing by zero right at a lamp.
            here += 50.0f / std::max((q - lp).sqrMagnitude(), 1e-3f);
        }
        power = std::max(power, here);
    }
    power = std::clamp(power, 0.1f, 1.0f);
    lightCache_[key] = {power, now + 4.0f};
    return power;
}

// The path between two patrol points, searched once and then reused. The key rounds coordinates to
// 0.1 and keeps the direction, so the way back is a separate entry. When no path is found, the
// straight line is stored instead.
const Route& BotPerception::PatrolLeg(Vector3 a, Vector3 b) {
    char k[96];
    std::snprintf(k, sizeof k, "%.1f,%.1f>%.1f,%.1f", a.x, a.z, b.x, b.z);
    auto f = legs_.find(k);
    if (f != legs_.end()) return f->second;
    Route r;
    NavigationSystem& nav = Navigation(w_.engine);
    std::vector<Vector3> corners;
    r.Add(a);
    if (nav.FindPath(a, b, corners, true, nullptr))
        for (const Vector3& c : corners) r.Add(c);
    else
        r.Add(b);
    return legs_[k] = r;
}

// Nearer than 12 units a monster is perceived through walls; up to 24 it needs a clear line from
// the hero's eye to its chest, where hitting the monster itself counts as clear.
bool BotPerception::Perceives(GameObject& monster) const {
    const Vector3 m = monster.transform().position();
    const float d = Flat(m, w_.HeroAt());
    if (d < kEarshot) return true;
    if (d > kSightOfWatchers) return false;
    const Vector3 eye = w_.Eye();
    const Vector3 chest = m + Vector3(0, MonsterAiScr::kEyeRaise, 0);
    RaycastHit hit;
    if (!Physics(w_.engine).Raycast(eye, chest - eye, hit, (chest - eye).magnitude())) return true;
    for (const Transform* t = hit.transform(); t; t = t->parent())
        if (&t->gameObject() == &monster) return true;
    return false;
}

std::vector<Watcher> BotPerception::Watchers() {
    std::vector<Watcher> out;
    GameObject* h = w_.hero();
    const float now = w_.now();
    lastWatchers_.clear();
    for (GameObject* m : w_.engine.FindGameObjectsWithTag("Monsters")) {
        auto* ai = m->GetComponent<MonsterAiScr>();
        if (!ai || !m->activeInHierarchy()) continue;
        // A monster hunting the hero is known even out of sight. The extra test of `h` keeps a
        // missing hero from matching a monster without a target.
        if (knowsOnlySeen && !(ai->TargetTr.get() == h && h) && !Perceives(*m)) {
            // Out of sight and earshot: where it was, standing, for a while.
            auto f = met_.find(m);
            if (f == met_.end() || now - f->second.when > kRemember) continue;
            Watcher w;
            w.obj = m;
            w.ai = ai;
            w.at = f->second.at;
            w.facing = f->second.facing;
            w.keen = ai->SeeKoef;
            w.speed = ai->WalkSpeed;
            // A route of one point keeps the remembered monster where it was last perceived.
            w.route.Add(w.at);
            lastWatchers_.push_back(w.at);
            out.push_back(std::move(w));
            continue;
        }
        if (knowsOnlySeen) {
            // met_ entries are refreshed but not erased here, so the note and the learntWatcher
            // call come once per monster.
            const bool first = !met_.count(m);
            met_[m] = Memory{m->transform().position(), FlatDir(m->transform().forward()), now};
            if (first) {
                report_.Note("met", "met " + m->name() + " at " + w_.Cell(m->transform().position()));
                if (learntWatcher) learntWatcher(*m);
            }
        }
        lastWatchers_.push_back(m->transform().position());
        Watcher w;
        w.obj = m;
        w.ai = ai;
        w.at = m->transform().position();
        w.facing = FlatDir(m->transform().forward());
        w.keen = ai->SeeKoef;
        w.huntsMe = ai->TargetTr.get() == h && h;
        NavigationSystem& nav = Navigation(w_.engine);
        std::vector<Vector3> corners;
        w.route.Add(w.at);
        if (w.huntsMe) {
            w.speed = ai->RunSpeed;
            // A hunter runs to where it last saw the hero, which may not be where the hero is now.
            if (nav.FindPath(w.at, ai->LastSeenPosition, corners, true, nullptr))
                for (const Vector3& c : corners) w.route.Add(c);
        } else {
            w.speed = ai->WalkSpeed;
            // A zero target is read as having no goal; the route then stays at the monster's own
            // position.
            const bool goal = !(ai->TargetV3 == Vector3::zero());
            if (goal && nav.FindPath(w.at, ai->TargetV3, corners, true, nullptr))
                for (const Vector3& c : corners) w.route.Add(c);
            // Then on along its patrol, back and forth.
            std::vector<Vector3> list = ai->MonsterPointsList;
            int idx = ai->MonsterPointIdx;
            if (goal && !list.empty() && idx >= 0 && idx < int(list.size())) {
                Vector3 prev = list[size_t(idx)];
                // Three legs are added past the current target. With points A, B, C and the target
                // at C, stepping past the end reverses the list to C, B, A and goes on from index
                // 1, giving B, A, then B again. The list is a copy, so the monster's own patrol is
                // not disturbed.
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

// Whether a watcher standing at `m` would notice the hero at `p`. It errs towards yes, using the
// widened ranges and angle. The cheap distance and angle tests come first, so the raycast is spent
// just on what they cannot settle.
bool BotPerception::Notices(const Watcher& w, Vector3 m, Vector3 facing, Vector3 p, bool sit,
                            bool walking, float light, bool sweeping) const {
    // Walking upright in light 0.1 gives 9 * 0.1 = 0.9, while full light gives 9. With a keenness
    // of 1, the first leaves the range at its base value and the second makes it nine times as
    // long, before margins.
    const float noise = (sit ? 0.8f : 1.0f) * (walking ? 9.0f : 1.0f) * light;
    const float factor = noise * w.keen;
    const float range = MonsterAiScr::kViewRange * (sit ? 0.5f : 1.0f);
    const float far = std::max(range, range * factor) * kRangeMargin + kRangeSlack;
    // A fifth of the range, within which a watcher notices the hero even outside its view angle.
    const float near = std::max(range / 5.0f, range / 5.0f * factor) * kRangeMargin + kRangeSlack;
    const Vector3 to = p - m;
    const float d = Flat(p, m);
    // This near, neither walls nor facing are considered.
    if (d < kReach) return true;
    if (d > far) return false;
    const Vector3 flat(to.x, 0, to.z);
    const bool inCone =
        sweeping || Vector3::Angle(facing, flat) <= MonsterAiScr::kViewAngle + kAngleMargin;
    if (!inCone && d > near) return false;
    const Vector3 eye = m + Vector3(0, MonsterAiScr::kEyeRaise, 0);
    RaycastHit hit;
    // The direction runs from `m` to `p` but starts at eye height, so the ray ends as far above
    // `p` as the eye is above `m`.
    if (!Physics(w_.engine).Raycast(eye, to, hit, to.magnitude())) return true;
    // A hit within 0.6 of the end is not treated as cover.
    if (hit.distance >= to.magnitude() - 0.6f) return true;
    GameObject* o = hit.gameObject();
    if (o && (o->CompareTag("Heroes") || o->CompareTag("Monsters"))) return true;
    // The door given by doorInHand is no cover for a point within 3.5 units of it.
    if (const GameObject* door = doorInHand ? doorInHand() : nullptr;
        door && Flat(p, door->transform().position()) < 3.5f)
        for (const Transform* t = hit.transform(); t; t = t->parent())
            if (&t->gameObject() == door) return true;
    return false;
}

// Returns the first time at which a watcher other than `skip` would notice the hero moving along
// the path, or kNever if none does up to the horizon. `sit` is the pose on the way and `sitAtEnd`
// the pose after arriving. `lag` moves the watchers ahead, as if the hero set out that many
// seconds later.
float BotPerception::FirstNotice(const std::vector<Watcher>& ws, const Route& path, float speed,
                                 bool sit, float horizon, bool sitAtEnd, const Watcher* skip,
                                 float lag) {
    HeroScr* hs = w_.heroScr();
    // The small tolerance keeps rounding in the summed steps from dropping the last one: a horizon
    // of 6 seconds gives 31 checks, both ends included.
    for (float t = 0.0f; t <= horizon + 1e-3f; t += kStep) {
        const float s = speed * t;
        const bool walking = s < path.length() - 0.05f;
        const Vector3 p = path.points.empty() ? w_.HeroAt() : path.At(s);
        const bool crouched = walking ? sit : sitAtEnd;
        float light = LightAt(p);
        // At the start the hero's own light value is at hand, and the brighter of it and the
        // estimate counts.
        if (t == 0.0f && hs) light = std::max(light, hs->LightPower);
        for (const Watcher& w : ws) {
            if (&w == skip) continue;
            Vector3 heading;
            bool sweeping = false;
            const Vector3 m = w.At(t + lag, &heading, &sweeping);
            // Beyond 70 units a watcher is taken not to notice, whatever the light.
            if (Flat(m, p) > 70.0f) continue;
            if (Notices(w, m, heading, p, crouched, walking, light, sweeping)) return t;
        }
    }
    return kNever;
}

// The first hunter in list order, not the nearest. The pointer leads into `ws`, so it must not
// outlive that list or a change to it.
const Watcher* BotPerception::Hunter(const std::vector<Watcher>& ws) {
    for (const Watcher& w : ws)
        if (w.huntsMe) return &w;
    return nullptr;
}

bool BotPerception::NearMonster(Vector3 p) const {
    std::vector<Vector3> where;
    if (knowsOnlySeen) {
        where = lastWatchers_;
    } else {
        for (GameObject* m : w_.engine.FindGameObjectsWithTag("Monsters"))
            if (m->activeInHierarchy()) where.push_back(m->transform().position());
    }
    for (const Vector3& at : where) {
        if (Flat(at, p) >= kKeepAway) continue;
        // Beyond a wall it is only near when its own way round is short.
        std::vector<Vector3> corners;
        Route way;
        way.Add(at);
        if (Navigation(w_.engine).FindPath(at, p, corners, true, nullptr))
            for (const Vector3& c : corners) way.Add(c);
        // A monster 5 units off behind a wall is near when its way round is 13 units, but not at
        // 14, as the limit is 9 * 1.5 = 13.5. Fewer than two points means that no way was found,
        // which counts as near to stay cautious.
        if (way.points.size() < 2 || way.length() < kKeepAway * 1.5f) return true;
    }
    return false;
}

// Starts with a space because callers append it straight to the text of a note. Names too long for
// the buffer are cut off.
std::string BotPerception::HunterText(const Watcher& w) const {
    char b[96];
    std::snprintf(b, sizeof b, " (%s at %s, %.0f units away)", w.obj->name().c_str(),
                  w_.Cell(w.at).c_str(), Flat(w.at, w_.HeroAt()));
    return b;
}

// The share of places seen, rounded to three decimals: 1 of 3 gives 0.333. A map without places
// gives 0 rather than a division by zero.
double BotPerception::Explored() const {
    if (waypoints.empty()) return 0.0;
    size_t seen = 0;
    for (const auto& wp : waypoints) seen += wp.seen;
    return std::round(1000.0 * double(seen) / double(waypoints.size())) / 1000.0;
}

}  // namespace karvoth::bot
