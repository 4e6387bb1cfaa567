/*
 * Gives the playtest bot its picture of the level: ground-plane geometry, routes measured by
 * distance walked, a forecast of a watcher's position and gaze, and lookups of the hero, items and
 * keys. A route is built point by point with its running distance, and the forecast turns seconds
 * into a distance along it. The lookups ask the engine afresh on each call, so they follow scene
 * changes.
 */
#include "bot/BotWorld.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth::bot {

float Flat(Vector3 a, Vector3 b) {
    return std::hypot(a.x - b.x, a.z - b.z);
}

Vector3 FlatDir(Vector3 v) {
    v.y = 0;
    const float m = v.magnitude();
    // Too short a vector has no usable direction, so +Z stands in and the division never meets
    // zero.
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

std::string Seconds(double s) {
    char b[32];
    std::snprintf(b, sizeof b, "%.1f s", s);
    return b;
}

void Route::Add(Vector3 p) {
    // Dropping a point that repeats the last one on the ground gives each kept segment a length,
    // so along rises steadily and matches points index for index.
    if (!points.empty() && Flat(points.back(), p) < 1e-3f) return;
    along.push_back(points.empty() ? 0.0f : along.back() + Flat(points.back(), p));
    points.push_back(p);
}

Vector3 Route::At(float s, Vector3* heading) const {
    if (points.empty()) return Vector3();
    if (points.size() == 1 || s <= 0.0f) {
        if (heading && points.size() > 1) *heading = FlatDir(points[1] - points[0]);
        return points.front();
    }
    // With points at 0, 4 and 10 along, s = 7 stops at i = 2 and gives f = 3 / 6, halfway. s = 12
    // falls to the last segment and is clamped to its end.
    for (size_t i = 1; i < points.size(); ++i)
        if (s <= along[i] || i + 1 == points.size()) {
            const float seg = std::max(along[i] - along[i - 1], 1e-5f);
            const float f = std::clamp((s - along[i - 1]) / seg, 0.0f, 1.0f);
            if (heading) *heading = FlatDir(points[i] - points[i - 1]);
            return points[i - 1] + (points[i] - points[i - 1]) * f;
        }
    return points.back();
}

Vector3 Watcher::At(float t, Vector3* heading, bool* sweeping) const {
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
        // At speed 2 and t = 3, s is 6 and turnSpan 2: a sharp corner at 5 is still being turned,
        // one at 3 is done, and one at 6.2 counts already through the 0.3 lead.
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

float BotWorld::now() const {
    return static_cast<float>(engine.time().timeAsDouble());
}

GeneralScr* BotWorld::gm() const {
    return FindGeneralScr(engine);
}

GameObject* BotWorld::hero() const {
    GeneralScr* g = gm();
    return g ? g->CurrentHero.get() : nullptr;
}

HeroScr* BotWorld::heroScr() const {
    GameObject* h = hero();
    return h ? h->GetComponent<HeroScr>() : nullptr;
}

Vector3 BotWorld::HeroAt() const {
    return hero()->transform().position();
}

Vector3 BotWorld::Eye() const {
    HeroScr* h = heroScr();
    if (h && h->CameraObj) return h->CameraObj->transform().position();
    return hero()->transform().position() + Vector3(0, 1.6f, 0);
}

std::string BotWorld::Cell(Vector3 p) const {
    const int l = int(std::floor(p.z / map.cellSize)) + 1,
              c = int(std::floor(p.x / map.cellSize)) + 1;
    return std::to_string(l) + ":" + std::to_string(c);
}

std::map<int, GameObject*> BotWorld::Items() const {
    std::map<int, GameObject*> out;
    for (GameObject* o : engine.FindGameObjectsWithTag("Items"))
        if (auto* it = o->GetComponent<ItemsScr>(); it && it->ID > 0 && o->activeInHierarchy())
            out[it->ID] = o;
    return out;
}

bool BotWorld::Holds(int type, int key) const {
    GeneralScr* g = gm();
    return g && g->IsHasKey(type, key);
}

}  // namespace karvoth::bot
