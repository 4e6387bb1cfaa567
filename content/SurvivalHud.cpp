/*
 * Drives the survival part of the HUD each frame from the state of the hub and the current hero.
 * Update first settles the air and battery warnings, then the death lines and the markers in the
 * world. Both halves work out afresh what should be visible and hide the rest, so nothing has to
 * be switched off when a hero dies, revives or changes level. Only the pulse, the sound timer and
 * the two "was low" flags carry over between frames, along with the caption text.
 */
#include "content/SurvivalHud.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "content/UiKit.h"
#include "core/GeneralScr.h"
#include "core/Seams.h"
#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderSystem.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "player/HeroScr.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

// Calls SetActive only on a real change, since this runs every frame; a null object is ignored.
void Show(GameObject* o, bool on) {
    if (o && o->activeSelf() != on) o->SetActive(on);
}

}  // namespace

// With the anchors on the parent's corners and no extra size or offset, the element follows the
// parent's rectangle when that changes. A null object or one without a RectTransform is left
// alone.
void FillParent(GameObject* o) {
    if (auto* rt = o ? o->GetComponent<RectTransform>() : nullptr) {
        rt->anchorMin = Vector2(0, 0);
        rt->anchorMax = Vector2(1, 1);
        rt->sizeDelta = Vector2(0, 0);
        rt->anchoredPosition = Vector2(0, 0);
    }
}

namespace {

std::string Metres(float d) {
    char b[32];
    std::snprintf(b, sizeof b, "%.0f m", d);
    return b;
}

}  // namespace

void SurvivalHudScr::Update() {
    GeneralScr* g = FindGeneralScr(engine());
    if (!g) return;
    UpdateWarnings(*g, engine().time().unscaledDeltaTime());
    UpdateDeath(*g);
}

void SurvivalHudScr::UpdateWarnings(GeneralScr& g, float dt) {
    GameObject* heroObj = g.CurrentHero.get();
    HeroScr* hero = heroObj ? heroObj->GetComponent<HeroScr>() : nullptr;
    const bool inLevel = hero && !hero->IsDie &&
                         engine().scenes().activeSceneName().find("Lobby") == std::string::npos;
    // A spare balloon or battery suppresses its warning, however low the gauge is.
    const bool lowOxygen = inLevel && g.OxygenBalloons <= 0 && g.Oxygen < kLowOxygen;
    // The EnergyMax test keeps an unset maximum from counting as low. With a maximum of 50 the
    // warning starts below 5.
    const bool lowBattery =
        inLevel && g.EnergyBatteries <= 0 && g.EnergyMax > 0 && g.Energy < g.EnergyMax * kLowBattery;
    if (lowOxygen) {
        char b[128];
        // Rounding up keeps the count at 1 until the air is really gone, and the max stops it from
        // going negative.
        std::snprintf(b, sizeof b, "Air running out: %d s. Find an oxygen balloon!",
                      static_cast<int>(std::ceil(std::max(g.Oxygen, 0.0f))));
        warning_ = b;
    } else if (lowBattery) {
        warning_ = "Flashlight battery low. Find a battery, or keep the light off.";
    } else {
        warning_.clear();
    }
    // A sound as each warning begins, then every few seconds while it lasts
    // (the battery only while the light burns it).
    nextSound_ -= dt;
    // Air outranks the battery. This flag is false during an air warning, so if the air is
    // refilled while the battery is still low and the light on, the battery counts as newly low
    // and sounds at once.
    const bool soundBattery = lowBattery && !lowOxygen && hero && hero->IsLight;
    if ((lowOxygen && !wasLowOxygen_) || (soundBattery && !wasLowBattery_)) nextSound_ = 0.0f;
    if ((lowOxygen || soundBattery) && nextSound_ <= 0.0f) {
        g.PlaySound(lowOxygen ? Snd::OxygenAlarm : Snd::LowBattery, 1.0f);
        // The repeat interval comes to 2 * 2.5 = 5 seconds.
        nextSound_ = kWarnEvery * 2.5f;
    }
    wasLowOxygen_ = lowOxygen;
    wasLowBattery_ = soundBattery;

    const bool on = !warning_.empty();
    Show(WarnEdge.get(), on);
    Show(WarnCaption.get(), on);
    if (!on) {
        pulse_ = 0.0f;
        return;
    }
    pulse_ += dt;
    // The beat swings between 0 and 1, 1.2 times a second for air and 0.6 for the battery, which
    // moves the edge's alpha between 0.25 and 0.8.
    const float beat = 0.5f + 0.5f * std::sin(pulse_ * 2.0f * 3.14159265f * (lowOxygen ? 1.2f : 0.6f));
    const Color edge = lowOxygen ? Color(1.0f, 0.12f, 0.08f, 1.0f) : Color(1.0f, 0.7f, 0.15f, 1.0f);
    if (GameObject* w = WarnEdge.get())
        for (Image* img : w->GetComponentsInChildren<Image>(true)) {
            img->color = edge;
            img->color.a = 0.25f + 0.55f * beat;
        }
    if (GameObject* c = WarnCaption.get())
        if (Text* t = c->GetComponentInChildren<Text>()) {
            t->SetText(warning_);
            t->color = lowOxygen ? Color(1.0f, 0.45f, 0.4f, 1.0f) : uikit::kAccent;
        }
}

// Collects points and labels in step, one label for each point, and hands them to PlaceMarkers. A
// dead hero gets capsules, a living one gets fallen friends; dead with no lives, or while the
// caption waits, both lists stay empty and the markers vanish.
void SurvivalHudScr::UpdateDeath(GeneralScr& g) {
    GameObject* heroObj = g.CurrentHero.get();
    HeroScr* hero = heroObj ? heroObj->GetComponent<HeroScr>() : nullptr;
    std::vector<Vector3> points;
    std::vector<std::string> labels;
    const bool dead = hero && hero->IsDie;
    // While a monster's scare picture fills the screen the death caption
    // waits, and so do the lines and markers under it: drawn over the
    // picture they land on its face and blunt the jolt.
    const HudPort* port = PortOf<HudPort>(&gameObject());
    const GameObject* caption = port ? port->DeadCaption() : nullptr;
    const bool captionWaits = caption && !caption->activeSelf();
    std::string lines;
    if (dead && g.Lives > 0 && !captionWaits) {
        const Vector3 me = heroObj->transform().position();
        // Negative means no capsule found yet, and selects the "No revival capsule" text below.
        float nearest = -1.0f;
        for (GameObject* o : engine().FindGameObjectsWithTag("Items")) {
            auto* it = o->GetComponent<ItemsScr>();
            if (!it || !it->IsCapsula || !o->activeInHierarchy()) continue;
            const float d = Vector3::Distance(o->transform().position(), me);
            if (nearest < 0 || d < nearest) nearest = d;
            points.push_back(o->transform().position() + Vector3(0, 1.2f, 0));
            labels.push_back("Capsule " + Metres(d));
        }
        lines = nearest >= 0 ? "Find a revival capsule: " + Metres(nearest) : "No revival capsule in this level";
        lines += "\nReviving costs a life: " + std::to_string(g.Lives) + " left, " + std::to_string(g.Lives - 1) +
                 " after";
    } else if (hero && !dead) {
        // A friend who fell: where they lie, for the others to find or avoid.
        for (GameObject* o : engine().FindGameObjectsWithTag("Heroes")) {
            auto* h = o->GetComponent<HeroScr>();
            if (!h || o == heroObj || !h->IsDie) continue;
            points.push_back(o->transform().position() + Vector3(0, 0.8f, 0));
            labels.push_back(h->Nickname + " fell here, " +
                             Metres(Vector3::Distance(o->transform().position(), heroObj->transform().position())));
        }
    }
    if (GameObject* d = DeathLines.get()) {
        // Runs with empty lines too, which is what hides the text after a revival.
        Show(d, !lines.empty());
        if (Text* t = d->GetComponent<Text>()) t->SetText(lines);
    }
    PlaceMarkers(points, labels);
}

void SurvivalHudScr::PlaceMarkers(const std::vector<Vector3>& points, const std::vector<std::string>& labels) {
    GameObject* parent = Markers.get();
    if (!parent) return;
    Camera* cam = Rendering(engine()).mainCamera();
    using namespace uikit;
    Engine& e = engine();
    // The children of Markers are a pool: it grows to the largest number of points needed so far,
    // and spare ones are hidden below, not destroyed.
    while (parent->transform().childCount() < static_cast<int>(points.size())) {
        const std::string n = "Marker" + std::to_string(parent->transform().childCount());
        GameObject* m = Element(e, n, parent, Place::At({0.5f, 0.5f}, {0, 0}, {120, 120}));
        FillParent(Outline(e, "Frame", m, 6, Color(0.45f, 1.0f, 0.75f, 1.0f)));
        Box(e, "Icon", m, Place::Centre({0, 0}, {56, 56}), Color(0.45f, 1.0f, 0.75f, 0.9f), "UiHeart")
            ->GetComponent<Image>()
            ->raycastTarget = false;
        Label(e, "Distance", m, Place::Centre({0, -100}, {700, 60}), "", kBody, TextAnchor::MiddleCenter,
              Color(0.7f, 1.0f, 0.85f, 1.0f))
            ->raycastTarget = false;
        for (Image* img : m->GetComponentsInChildren<Image>(true)) img->raycastTarget = false;
    }
    for (int i = 0; i < parent->transform().childCount(); ++i) {
        GameObject* m = &parent->transform().GetChild(i)->gameObject();
        // Without a main camera nothing can be projected, so every marker is hidden.
        const bool used = cam && i < static_cast<int>(points.size());
        Show(m, used);
        if (!used) continue;
        Vector3 v = cam->WorldToViewportPoint(points[size_t(i)]);
        // Behind the camera: mirrored, and pushed to the edge.
        bool edge = v.z <= 0.0f || v.x < 0.05f || v.x > 0.95f || v.y < 0.08f || v.y > 0.92f;
        Vector2 at(v.x, v.y);
        if (v.z <= 0.0f) at = Vector2(1.0f - v.x, 1.0f - v.y);
        if (edge) {
            // Along the line from the middle of the screen, out to its edge.
            const Vector2 d(at.x - 0.5f, at.y - 0.5f);
            // Scales the offset until its larger side meets the border. A point at (1.2, 0.5) has
            // d = (0.7, 0), so k = 0.45 / 0.7 = 0.64 and the marker lands at (0.95, 0.5). The 1e-4
            // avoids dividing by zero for a point in the very middle.
            const float k = 1.0f / std::max({std::fabs(d.x) / 0.45f, std::fabs(d.y) / 0.42f, 1e-4f});
            at = Vector2(0.5f + d.x * k, 0.5f + d.y * k);
            at.x = std::clamp(at.x, 0.05f, 0.95f);
            at.y = std::clamp(at.y, 0.08f, 0.92f);
        }
        // Anchors are fractions of the parent, so viewport coordinates serve directly at any
        // resolution, provided Markers covers the whole screen.
        if (auto* rt = m->GetComponent<RectTransform>()) rt->anchorMin = rt->anchorMax = at;
        if (Transform* t = m->transform().Find("Distance"))
            if (Text* tx = t->gameObject().GetComponent<Text>()) tx->SetText(labels[size_t(i)]);
    }
}

}  // namespace karvoth
