/*
 * Runs a short particle burst on existing child objects instead of creating any. OnEnable resets
 * the age, gathers the children that have a renderer and gives each a random direction, speed and
 * life; Update then moves, shrinks and dims them until the age reaches Lifetime.
 */
#include "monsters/SparksScr.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"

namespace karvoth {

void SparksScr::OnEnable() {
    age_ = 0.0f;
    sparks_.clear();
    Random& rnd = engine().random();
    const Vector3 origin = transform().position();
    for (Transform* child : transform().children()) {
        auto* r = child->gameObject().GetComponent<MeshRenderer>();
        if (!r) continue;
        child->gameObject().SetActive(true);
        child->SetPosition(origin);
        // Mostly outward and down, as from a bulb that bursts overhead.
        const float yaw = rnd.Range(0.0f, 6.2831853f);
        const float up = rnd.Range(-0.9f, 0.35f);
        // Makes the direction unit length: with up = -0.9, flat is sqrt(1 - 0.81), about 0.44.
        const float flat = std::sqrt(std::max(0.0f, 1.0f - up * up));
        const Vector3 dir(std::cos(yaw) * flat, up, std::sin(yaw) * flat);
        // Lives fall between half and all of Lifetime, 0.6 to 1.2 s by default, so no spark
        // outlasts finished().
        Spark s{child, r, dir * (Speed * rnd.Range(0.4f, 1.0f)), child->localScale(),
                r->material().emissionIntensity, Lifetime * rnd.Range(0.5f, 1.0f)};
        sparks_.push_back(s);
    }
    flash_ = GetComponent<Light>();
    if (flash_) {
        flash_->intensity = FlashIntensity;
        flash_->SetEnabled(true);
    }
}

void SparksScr::Update() {
    if (finished()) return;
    const float dt = engine().time().deltaTime();
    age_ += dt;
    for (Spark& s : sparks_) {
        if (!s.tr->gameObject().activeSelf()) continue;
        if (age_ >= s.life) {
            s.tr->gameObject().SetActive(false);
            continue;
        }
        s.velocity.y -= Gravity * dt;
        Vector3 p = s.tr->position() + s.velocity * dt;
        // The test for downward motion keeps a rising spark from being turned back. A fall at 5
        // becomes a rise at 1.5.
        if (p.y < FloorY && s.velocity.y < 0.0f) {
            p.y = FloorY;
            s.velocity = Vector3(s.velocity.x * 0.4f, -s.velocity.y * 0.3f, s.velocity.z * 0.4f);
        }
        s.tr->SetPosition(p);
        // At half its life a spark has 65% of its size and 50% of its glow.
        const float left = 1.0f - age_ / s.life;
        s.tr->SetLocalScale(s.scale * (0.3f + 0.7f * left));
        s.renderer->material().emissionIntensity = s.emission * left;
    }
    if (flash_) {
        // The flash lasts 35% of Lifetime, 0.42 s by default; at 0.21 s left is 0.5 and the
        // intensity a quarter.
        const float left = std::max(0.0f, 1.0f - age_ / (Lifetime * 0.35f));
        flash_->intensity = FlashIntensity * left * left;
        if (left <= 0.0f) flash_->SetEnabled(false);
    }
}

}  // namespace karvoth
