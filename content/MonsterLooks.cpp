#include "content/MonsterLooks.h"

#include <algorithm>
#include <cmath>

#include "content/GameContent.h"
#include "content/SoundSynth.h"

#include "engine/core/Engine.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "monsters/SparksScr.h"

namespace karvoth {

namespace {

struct Palette {
    MaterialPtr skin, dark, eye, glow, claw, teeth, blood;
};

Palette PaletteFor(MonsterKind kind) {
    Palette p;
    if (kind == MonsterKind::Roaming) {
        // Dark, wet, bruised skin: lost in the dark, a sheen in the flashlight.
        p.skin = MakeMaterial("MonsterSkin", Color(0.11f, 0.10f, 0.09f, 1.0f), TextureKind::Noise);
        p.skin->textureScale = 4.0f;
        p.skin->smoothness = 0.5f;
    } else {
        // The apparition is pale, almost white, and faintly glows.
        p.skin = MakeMaterial("ApparitionSkin", Color(0.72f, 0.72f, 0.68f, 1.0f),
                              TextureKind::Noise);
        p.skin->textureScale = 4.0f;
        p.skin->emissionColor = Color(0.55f, 0.6f, 0.65f, 1.0f);
        p.skin->emissionIntensity = 0.25f;
    }
    p.dark = MakeMaterial("MonsterMouth", Color(0.02f, 0.0f, 0.0f, 1.0f));
    p.dark->unlit = true;
    p.claw = MakeMaterial("MonsterClaw", Color(0.42f, 0.38f, 0.30f, 1.0f));
    p.claw->smoothness = 0.7f;
    p.teeth = MakeMaterial("MonsterTeeth", Color(0.78f, 0.74f, 0.6f, 1.0f));
    p.teeth->smoothness = 0.6f;
    p.blood = MakeMaterial("MonsterBlood", Color(0.22f, 0.01f, 0.01f, 1.0f));
    p.blood->smoothness = 0.8f;
    // Eyes that glow in the dark and need no light to be seen, with a faint halo.
    const Color eye = kind == MonsterKind::Roaming ? Color(1.0f, 0.06f, 0.02f, 1.0f)
                                                   : Color(0.55f, 0.85f, 1.0f, 1.0f);
    p.eye = MakeMaterial("MonsterEye", eye);
    p.eye->emissionColor = eye;
    p.eye->emissionIntensity = 1.4f;
    p.eye->unlit = true;
    p.glow = MakeMaterial("MonsterEyeGlow", eye);
    p.glow->blend = MaterialBlend::Additive;
    p.glow->renderQueue = 3000;
    p.glow->unlit = true;
    p.glow->emissionColor = eye;
    p.glow->emissionIntensity = 0.5f;
    p.glow->color = Color(eye.r * 0.4f, eye.g * 0.4f, eye.b * 0.4f, 1.0f);
    p.glow->softEdge = 2.0f;
    return p;
}

GameObject* Pivot(Engine& e, GameObject& parent, const char* name, Vector3 local,
                  Quaternion rot = Quaternion::identity()) {
    GameObject* o = e.CreateGameObject(name, &parent.transform());
    o->transform().SetLocalPosition(local);
    o->transform().SetLocalRotation(rot);
    return o;
}

// A shape under a pivot; the shape object carries the scale so the pivot's
// children are not stretched with it.
GameObject* Part(Engine& e, GameObject& parent, const char* name, PrimitiveType mesh,
                 const MaterialPtr& mat, Vector3 local, Vector3 size,
                 Quaternion rot = Quaternion::identity()) {
    GameObject* o = e.CreateGameObject(name, &parent.transform());
    o->transform().SetLocalPosition(local);
    o->transform().SetLocalRotation(rot);
    o->transform().SetLocalScale(size);
    o->AddComponent<MeshRenderer>(mesh, mat);
    return o;
}

Quaternion Tilt(float pitch, float yaw = 0.0f, float roll = 0.0f) {
    return Quaternion::Euler(pitch, yaw, roll);
}

void Arm(Engine& e, GameObject& hips, const char* name, float side, const Palette& p) {
    // A bony shoulder, then an arm long enough to hang to the shins.
    GameObject* arm = Pivot(e, hips, name, Vector3(0.27f * side, 1.12f, 0.06f));
    Part(e, *arm, "Shoulder", PrimitiveType::Sphere, p.skin, Vector3(0.02f * side, 0.02f, 0.0f),
         Vector3(0.2f, 0.17f, 0.2f));
    Part(e, *arm, "Upper", PrimitiveType::Capsule, p.skin, Vector3(0.03f * side, -0.4f, 0.0f),
         Vector3(0.11f, 0.44f, 0.11f), Tilt(0.0f, 0.0f, 4.0f * side));
    Part(e, *arm, "Elbow", PrimitiveType::Sphere, p.skin, Vector3(0.05f * side, -0.82f, 0.0f),
         Vector3(0.1f, 0.1f, 0.1f));
    Part(e, *arm, "Fore", PrimitiveType::Capsule, p.skin, Vector3(0.05f * side, -1.2f, 0.05f),
         Vector3(0.085f, 0.4f, 0.085f), Tilt(-8.0f));
    Part(e, *arm, "Hand", PrimitiveType::Box, p.skin, Vector3(0.05f * side, -1.62f, 0.1f),
         Vector3(0.1f, 0.16f, 0.05f), Tilt(-10.0f));
    for (int k = 0; k < 4; ++k) {
        const float x = 0.05f * side + 0.028f * static_cast<float>(k) - 0.042f;
        Part(e, *arm, "Finger", PrimitiveType::Box, p.claw, Vector3(x, -1.84f, 0.15f),
             Vector3(0.016f, 0.3f, 0.016f), Tilt(-14.0f, 0.0f, (static_cast<float>(k) - 1.5f) * 5.0f));
    }
    Part(e, *arm, "Stain", PrimitiveType::Box, p.blood, Vector3(0.05f * side, -1.58f, 0.128f),
         Vector3(0.08f, 0.1f, 0.01f), Tilt(-10.0f));
}

void Leg(Engine& e, GameObject& model, const char* name, float side, const Palette& p) {
    GameObject* leg = Pivot(e, model, name, Vector3(0.13f * side, 1.35f, 0.0f));
    // Knees bent forward, shins raked back: a crouching, stalking stance.
    Part(e, *leg, "Thigh", PrimitiveType::Capsule, p.skin, Vector3(0.0f, -0.34f, 0.06f),
         Vector3(0.15f, 0.38f, 0.15f), Tilt(-12.0f));
    Part(e, *leg, "Knee", PrimitiveType::Sphere, p.skin, Vector3(0.0f, -0.7f, 0.12f),
         Vector3(0.12f, 0.12f, 0.12f));
    Part(e, *leg, "Shin", PrimitiveType::Capsule, p.skin, Vector3(0.0f, -1.02f, 0.04f),
         Vector3(0.095f, 0.34f, 0.095f), Tilt(14.0f));
    Part(e, *leg, "Foot", PrimitiveType::Box, p.skin, Vector3(0.0f, -1.32f, 0.1f),
         Vector3(0.13f, 0.06f, 0.34f));
    for (int k = 0; k < 3; ++k)
        Part(e, *leg, "Toe", PrimitiveType::Box, p.claw,
             Vector3(0.04f * static_cast<float>(k - 1), -1.33f, 0.3f),
             Vector3(0.02f, 0.025f, 0.12f));
}

void Head(Engine& e, GameObject& neck, const Palette& p) {
    // A long skull thrust forward, a gaping mouth of teeth, slanted eyes.
    GameObject* head = Pivot(e, neck, "Head", Vector3(0.0f, 0.18f, 0.1f), Tilt(-12.0f));
    Part(e, *head, "Skull", PrimitiveType::Sphere, p.skin, Vector3(0.0f, 0.08f, -0.02f),
         Vector3(0.3f, 0.42f, 0.42f));
    Part(e, *head, "Brow", PrimitiveType::Box, p.skin, Vector3(0.0f, 0.16f, 0.17f),
         Vector3(0.26f, 0.05f, 0.08f), Tilt(-15.0f));
    Part(e, *head, "Mouth", PrimitiveType::Box, p.dark, Vector3(0.0f, -0.08f, 0.16f),
         Vector3(0.15f, 0.2f, 0.08f));
    for (int k = 0; k < 4; ++k) {
        const float x = -0.054f + 0.036f * static_cast<float>(k);
        Part(e, *head, "Tooth", PrimitiveType::Box, p.teeth, Vector3(x, 0.005f, 0.2f),
             Vector3(0.018f, 0.05f, 0.012f));
        Part(e, *head, "Tooth", PrimitiveType::Box, p.teeth, Vector3(x + 0.018f, -0.165f, 0.2f),
             Vector3(0.018f, 0.05f, 0.012f));
    }
    for (float side : {-1.0f, 1.0f}) {
        const char* name = side < 0 ? "EyeL" : "EyeR";
        GameObject* eye = Part(e, *head, name, PrimitiveType::Sphere, p.eye,
                               Vector3(0.075f * side, 0.1f, 0.185f), Vector3(0.075f, 0.032f, 0.03f),
                               Tilt(0.0f, 0.0f, -18.0f * side));
        eye->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
        GameObject* glow = Part(e, *head, "EyeGlow", PrimitiveType::Sphere, p.glow,
                                Vector3(0.075f * side, 0.1f, 0.2f), Vector3(0.14f, 0.09f, 0.06f));
        glow->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    }
}

}  // namespace

GameObject* BuildMonsterModel(Engine& e, GameObject& parent, MonsterKind kind) {
    const Palette p = PaletteFor(kind);
    GameObject* model = Pivot(e, parent, "MonsterModel", Vector3());
    GameObject* hips = Pivot(e, *model, "Hips", Vector3(0.0f, 1.35f, 0.0f));
    // A gaunt trunk: narrow waist, a hunched cage of ribs, a ridge of spine.
    Part(e, *hips, "Pelvis", PrimitiveType::Sphere, p.skin, Vector3(0.0f, 0.02f, 0.0f),
         Vector3(0.36f, 0.22f, 0.24f));
    Part(e, *hips, "Waist", PrimitiveType::Capsule, p.skin, Vector3(0.0f, 0.32f, 0.0f),
         Vector3(0.22f, 0.22f, 0.18f));
    Part(e, *hips, "Torso", PrimitiveType::Sphere, p.skin, Vector3(0.0f, 0.86f, 0.04f),
         Vector3(0.58f, 0.62f, 0.4f), Tilt(12.0f));
    for (int k = 0; k < 3; ++k)
        Part(e, *hips, "Rib", PrimitiveType::Box, p.skin,
             Vector3(0.0f, 0.66f + 0.12f * static_cast<float>(k), 0.21f),
             Vector3(0.44f - 0.04f * static_cast<float>(k), 0.025f, 0.04f), Tilt(12.0f));
    for (int k = 0; k < 6; ++k)
        Part(e, *hips, "Vertebra", PrimitiveType::Sphere, p.skin,
             Vector3(0.0f, 0.35f + 0.15f * static_cast<float>(k),
                     -0.12f - 0.02f * static_cast<float>(k)),
             Vector3(0.07f, 0.07f, 0.07f));
    Part(e, *hips, "Wound", PrimitiveType::Box, p.blood, Vector3(-0.12f, 0.95f, 0.235f),
         Vector3(0.12f, 0.18f, 0.01f), Tilt(12.0f, 0.0f, 20.0f));
    GameObject* neck = Pivot(e, *hips, "Neck", Vector3(0.0f, 1.2f, 0.14f));
    Part(e, *neck, "NeckBone", PrimitiveType::Capsule, p.skin, Vector3(0.0f, 0.05f, 0.04f),
         Vector3(0.11f, 0.12f, 0.11f), Tilt(30.0f));
    Head(e, *neck, p);
    Arm(e, *hips, "ArmL", -1.0f, p);
    Arm(e, *hips, "ArmR", 1.0f, p);
    Leg(e, *model, "LegL", -1.0f, p);
    Leg(e, *model, "LegR", 1.0f, p);
    return model;
}

MaterialPtr MonsterSpottedMaterial() {
    auto m = MakeMaterial("MonsterSpotted", Color(1.0f, 0.12f, 0.08f, 0.55f));
    m->blend = MaterialBlend::Transparent;
    m->renderQueue = 3000;
    m->seeThroughWalls = true;
    m->unlit = true;
    m->emissionColor = Color(1.0f, 0.1f, 0.05f, 1.0f);
    m->emissionIntensity = 0.6f;
    return m;
}

MaterialPtr DarkLampMaterial() {
    auto m = MakeMaterial("LampDark", Color(0.22f, 0.21f, 0.2f, 1.0f));
    m->smoothness = 0.8f;
    return m;
}

void AddLampFixture(Engine& e, GameObject& lamp, GameObject& light, float toCeiling,
                    Color glowColor, bool caged) {
    auto metal = MakeMaterial("LampShade", Color(0.18f, 0.18f, 0.17f, 1.0f), TextureKind::Metal);
    metal->smoothness = 0.6f;
    Part(e, lamp, "LampShade", PrimitiveType::Cylinder, metal, Vector3(0.0f, 0.17f, 0.0f),
         Vector3(0.55f, 0.05f, 0.55f))
        ->GetComponent<MeshRenderer>()
        ->shadowCastingMode = ShadowCastingMode::Off;
    const float cord = std::max(0.05f, toCeiling - 0.2f);
    Part(e, lamp, "LampCord", PrimitiveType::Cylinder, metal,
         Vector3(0.0f, 0.2f + cord * 0.5f, 0.0f), Vector3(0.025f, cord * 0.5f, 0.025f))
        ->GetComponent<MeshRenderer>()
        ->shadowCastingMode = ShadowCastingMode::Off;
    if (caged) {
        // Four uprights, two square rings and a cross under the bulb.
        const float r = 0.19f, top = 0.15f, bottom = -0.2f;
        auto wire = [&](Vector3 size, Vector3 at) {
            Part(e, lamp, "CageWire", PrimitiveType::Box, metal, at, size)
                ->GetComponent<MeshRenderer>()
                ->shadowCastingMode = ShadowCastingMode::Off;
        };
        for (float x : {-r, r}) wire(Vector3(0.02f, top - bottom, 0.02f), Vector3(x, (top + bottom) * 0.5f, 0));
        for (float z : {-r, r}) wire(Vector3(0.02f, top - bottom, 0.02f), Vector3(0, (top + bottom) * 0.5f, z));
        for (float y : {bottom, -0.02f})
            for (float side : {-r, r}) {
                wire(Vector3(2 * r, 0.02f, 0.02f), Vector3(0, y, side));
                wire(Vector3(0.02f, 0.02f, 2 * r), Vector3(side, y, 0));
            }
        wire(Vector3(2 * r, 0.02f, 0.02f), Vector3(0, bottom, 0));
        wire(Vector3(0.02f, 0.02f, 2 * r), Vector3(0, bottom, 0));
    }
    // Two soft additive shells: a bright core and a wide faint halo.
    const float sizes[] = {0.55f, 1.4f};
    const float strength[] = {0.55f, 0.2f};
    for (int k = 0; k < 2; ++k) {
        auto glow = MakeMaterial("LampGlow", Color(strength[k] * glowColor.r,
                                                   strength[k] * glowColor.g,
                                                   strength[k] * glowColor.b, 1.0f));
        glow->blend = MaterialBlend::Additive;
        glow->renderQueue = 3000;
        glow->unlit = true;
        glow->softEdge = k == 0 ? 2.0f : 3.0f;
        GameObject* g = Part(e, light, "LampGlow", PrimitiveType::Sphere, glow, Vector3(),
                             Vector3(sizes[k], sizes[k], sizes[k]));
        g->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    }
}

void BuildSparks(Engine& e, GameObject& sparks) {
    auto* flash = sparks.AddComponent<Light>(LightType::Point);
    flash->color = Color(1.0f, 0.75f, 0.35f, 1.0f);
    flash->range = 9.0f;
    flash->intensity = 0.0f;
    flash->SetEnabled(false);
    sparks.AddComponent<SparksScr>();
    auto hot = MakeMaterial("Spark", Color(1.0f, 0.8f, 0.4f, 1.0f));
    hot->blend = MaterialBlend::Additive;
    hot->renderQueue = 3000;
    hot->unlit = true;
    hot->emissionColor = Color(1.0f, 0.7f, 0.3f, 1.0f);
    hot->emissionIntensity = 2.5f;
    hot->softEdge = 0.8f;
    for (int i = 0; i < 24; ++i) {
        GameObject* s = e.CreateGameObject("Spark", &sparks.transform());
        s->transform().SetLocalScale(Vector3(0.05f, 0.05f, 0.05f));
        auto* r = s->AddComponent<MeshRenderer>(PrimitiveType::Sphere, hot);
        r->shadowCastingMode = ShadowCastingMode::Off;
    }
}

std::vector<AudioClipPtr> MakeScreamerClips() {
    // The same shrieks a kill shows: a jump scare should sound like the monsters.
    return {MakeScreamSound(0), MakeScreamSound(1), MakeScreamSound(2)};
}

std::vector<AudioClipPtr> MakeScareTrapClips() {
    using namespace synth;
    std::vector<AudioClipPtr> out;
    {
        // A whisper close by: breathy noise through a moving vowel formant.
        Rng rng(7101);
        Buffer b = PinkNoise(1.4f, rng);
        SweepFilter(b, Band::BandPass, [](float t) { return 900.0f + 1400.0f * std::sin(t * 5.0f) * std::sin(t * 5.0f); }, 4.0f);
        Shape(b, [](float t) { return Ahr(t, 0.25f, 0.6f, 0.5f) * (0.6f + 0.4f * std::sin(t * 23.0f)); });
        Reverb(b, 0.35f, 0.6f, 0.5f, 0.6f);
        Normalize(b, 0.6f);
        out.push_back(ToClip("TrapWhisper", b));
    }
    {
        // Three slow knocks on wood behind a wall.
        Rng rng(7102);
        Buffer b;
        for (int k = 0; k < 3; ++k) {
            Buffer knock = Modes(0.35f, {110.0f, 187.0f, 263.0f}, {0.09f, 0.06f, 0.04f},
                                 {1.0f, 0.6f, 0.35f});
            Mix(b, knock, 0.55f * static_cast<float>(k), 1.0f);
        }
        Filter(b, Band::LowPass, 900.0f);
        Reverb(b, 0.4f, 0.9f, 0.6f, 0.8f);
        Normalize(b, 0.8f);
        out.push_back(ToClip("TrapKnock", b));
    }
    {
        // A low moan that bends down and breaks off.
        Rng rng(7103);
        Buffer b = Fm(1.8f, [](float t) { return 140.0f - 45.0f * t + 4.0f * std::sin(t * 31.0f); }, 1.5f,
                      [](float t) { return 1.2f + 0.6f * t; });
        Buffer air = PinkNoise(1.8f, rng);
        Filter(air, Band::BandPass, 500.0f, 1.5f);
        Mix(b, air, 0.0f, 0.25f);
        Shape(b, [](float t) { return Ahr(t, 0.4f, 0.9f, 0.5f); });
        Reverb(b, 0.45f, 1.0f, 0.5f, 1.0f);
        Normalize(b, 0.7f);
        out.push_back(ToClip("TrapMoan", b));
    }
    return out;
}

}  // namespace karvoth
