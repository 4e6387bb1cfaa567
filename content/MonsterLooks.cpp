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
    MaterialPtr skin, dark, eye, glow, haze, claw, teeth, blood, stitch, hair;
};

Palette PaletteFor(const BodyPlan& plan) {
    Palette p;
    const bool ghost = plan.skinGlow > 0.0f;
    p.skin = MakeMaterial(ghost ? "ApparitionSkin" : "MonsterSkin", plan.skin, TextureKind::Flesh);
    // A tile of skin spans about a third of a unit: veins a finger long.
    p.skin->textureScale = plan.body == MonsterBody::Brute ? 2.4f : 3.0f;
    // Wet where it is stretched thin; the brute's hide is dry and dull.
    p.skin->smoothness = ghost ? 0.2f : plan.body == MonsterBody::Brute ? 0.06f : 0.38f;
    // The outline lifts toward the haze so the shape parts from the dark.
    p.skin->rim = ghost ? 0.0f : 2.5f;
    if (ghost) {
        p.skin->emissionColor = Color(0.55f, 0.6f, 0.65f, 1.0f);
        p.skin->emissionIntensity = plan.skinGlow;
    }
    p.dark = MakeMaterial("MonsterMouth", Color(0.02f, 0.0f, 0.0f, 1.0f));
    p.dark->unlit = true;
    p.claw = MakeMaterial("MonsterClaw", Color(0.24f, 0.21f, 0.17f, 1.0f));
    p.claw->smoothness = 0.7f;
    p.teeth = MakeMaterial("MonsterTeeth", Color(0.78f, 0.74f, 0.6f, 1.0f));
    p.teeth->smoothness = 0.6f;
    p.blood = MakeMaterial("MonsterBlood", Color(0.22f, 0.01f, 0.01f, 1.0f));
    p.blood->smoothness = 0.8f;
    p.stitch = MakeMaterial("MonsterStitch", Color(0.05f, 0.03f, 0.02f, 1.0f));
    // Black hair on the apparition, rotten rags on the others.
    p.hair = MakeMaterial(ghost ? "ApparitionHair" : "MonsterRags", Color(0.02f, 0.02f, 0.025f, 1.0f));
    p.hair->smoothness = 0.6f;
    // Eyes glow in the dark without any light, and being wet and polished
    // they flash back a highlight when the beam finds them.
    const Color eye = plan.eye;
    p.eye = MakeMaterial("MonsterEye", eye);
    p.eye->emissionColor = eye;
    p.eye->emissionIntensity = 1.4f;
    p.eye->smoothness = 0.95f;
    p.glow = MakeMaterial("MonsterEyeGlow", Color(eye.r * 0.4f, eye.g * 0.4f, eye.b * 0.4f, 1.0f));
    p.glow->blend = MaterialBlend::Additive;
    p.glow->renderQueue = 3000;
    p.glow->unlit = true;
    p.glow->emissionColor = eye;
    p.glow->emissionIntensity = 0.5f;
    p.glow->softEdge = 2.0f;
    // A faint wide haze: from across a hall the eyes are the first thing seen.
    p.haze = MakeMaterial("MonsterEyeHaze", Color(eye.r * 0.14f, eye.g * 0.14f, eye.b * 0.14f, 1.0f));
    p.haze->blend = MaterialBlend::Additive;
    p.haze->renderQueue = 3000;
    p.haze->unlit = true;
    p.haze->softEdge = 3.0f;
    return p;
}

// An empty joint with no mesh. No scale is set on it, so offsets of things hung below it stay in
// the parent's units, and turning it swings everything attached.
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

GameObject* NoShadow(GameObject* o) {
    o->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
    return o;
}

// Lets a part name just the angles it needs: pitch comes first, and a pure roll is written with
// two leading zeros.
Quaternion Tilt(float pitch, float yaw = 0.0f, float roll = 0.0f) {
    return Quaternion::Euler(pitch, yaw, roll);
}

// A limb segment of `length` hanging down from its pivot: `thickness` across
// at the joint it hangs from, half that at its far end (a limb's scale is its
// diameter across and half its length along).
GameObject* Bone(Engine& e, GameObject& pivot, const char* name, const MaterialPtr& mat,
                 float length, float thickness, Vector3 offset = Vector3()) {
    return Part(e, pivot, name, PrimitiveType::Limb, mat,
                offset + Vector3(0.0f, -length * 0.5f, 0.0f),
                Vector3(thickness, length * 0.5f, thickness));
}

// The knob of bone at a joint, standing out of the thin end of the segment
// above it.
void Knuckle(Engine& e, GameObject& joint, const char* name, const MaterialPtr& mat, float size) {
    Part(e, joint, name, PrimitiveType::Sphere, mat, Vector3(0.0f, 0.0f, -size * 0.12f),
         Vector3(size, size * 0.9f, size));
}

// Shoulder, upper arm, elbow joint ("Elbow"), forearm, wrist ("Hand") and
// long fingers; the joints bend in the motions.
void Arm(Engine& e, GameObject& hips, const char* name, float side, const BodyPlan& b,
         const Palette& p) {
    const float t = b.armThickness;
    GameObject* arm = Pivot(e, hips, name, Vector3(b.shoulderX * side, b.shoulderY, 0.04f));
    const float ball = b.body == MonsterBody::Brute ? 1.35f : 1.7f;
    Part(e, *arm, "Shoulder", PrimitiveType::Sphere, p.skin, Vector3(0.02f * side, 0.02f, 0.0f),
         Vector3(t * ball, t * ball * 0.9f, t * ball));
    const bool brute = b.body == MonsterBody::Brute;
    Bone(e, *arm, "Upper", p.skin, b.upperArm, brute ? t : t * 1.15f);
    GameObject* elbow = Pivot(e, *arm, "Elbow", Vector3(0.0f, -b.upperArm, 0.0f));
    Knuckle(e, *elbow, "ElbowKnob", p.skin, brute ? t * 0.6f : t * 0.75f);
    // The brute's forearms are short clubs of muscle; the others' are sticks.
    const float fore = brute ? t * 1.2f : t * 0.8f;
    Bone(e, *elbow, "Fore", p.skin, b.foreArm, fore);
    GameObject* hand = Pivot(e, *elbow, "Hand", Vector3(0.0f, -b.foreArm, 0.0f));
    Part(e, *hand, "Palm", PrimitiveType::Limb, p.skin, Vector3(0.0f, -b.hand * 0.5f, 0.0f),
         Vector3(fore * 0.95f, b.hand * 0.55f, fore * 0.5f));
    // Long, jointless fingers narrowing to hooked points.
    const float spread = fore * 0.8f / static_cast<float>(std::max(1, b.fingers - 1));
    for (int k = 0; k < b.fingers; ++k) {
        const float u = static_cast<float>(k) - 0.5f * static_cast<float>(b.fingers - 1);
        Part(e, *hand, "Finger", PrimitiveType::Claw, p.claw,
             Vector3(spread * u, -b.hand - b.finger * 0.4f, 0.01f),
             Vector3(fore * 0.26f, b.finger * 0.55f, fore * 0.26f), Tilt(-14.0f, 0.0f, u * 6.0f * side));
    }
}

// Thigh, knee joint ("Knee"), shin and a clawed foot.
void Leg(Engine& e, GameObject& model, const char* name, float side, const BodyPlan& b,
         const Palette& p) {
    const float t = b.legThickness;
    GameObject* leg = Pivot(e, model, name, Vector3(b.pelvisWidth * 0.36f * side, b.hipsY, 0.0f));
    Bone(e, *leg, "Thigh", p.skin, b.thigh, t * 1.25f);
    GameObject* knee = Pivot(e, *leg, "Knee", Vector3(0.0f, -b.thigh, 0.0f));
    Knuckle(e, *knee, "KneeCap", p.skin, b.body == MonsterBody::Brute ? t * 0.6f : t * 0.8f);
    Bone(e, *knee, "Shin", p.skin, b.shin, t * 0.85f);
    // A long narrow foot, heel thick, thrust forward (a limb laid flat).
    Part(e, *knee, "Foot", PrimitiveType::Limb, p.skin, Vector3(0.0f, -b.shin - 0.02f, 0.1f),
         Vector3(t * 0.9f, 0.16f, 0.09f), Tilt(-90.0f));
    for (int k = 0; k < 2; ++k)
        Part(e, *knee, "Toe", PrimitiveType::Claw, p.claw,
             Vector3(t * 0.25f * (k ? 1.0f : -1.0f), -b.shin - 0.04f, 0.28f),
             Vector3(0.035f, 0.07f, 0.035f), Tilt(-100.0f));
}

void Eye(Engine& e, GameObject& head, const char* name, const Palette& p, Vector3 at, Vector3 size,
         float slant, bool haze = true) {
    NoShadow(Part(e, head, name, PrimitiveType::Sphere, p.eye, at, size, Tilt(0.0f, 0.0f, slant)));
    // A halo wide enough to find the eyes from across a hall.
    NoShadow(Part(e, head, "EyeGlow", PrimitiveType::Sphere, p.glow, at + Vector3(0, 0, 0.015f),
                  Vector3(size.x * 2.3f, size.y * 3.4f, size.z * 2.0f)));
    if (haze)
        NoShadow(Part(e, head, "EyeHaze", PrimitiveType::Sphere, p.haze, at + Vector3(0, 0, 0.03f),
                      Vector3(0.3f, 0.24f, 0.1f)));
}

// A long skull thrust forward, a gaping mouth of teeth on a jaw that opens
// ("Jaw"), and the body's eyes.
void Head(Engine& e, GameObject& neck, const BodyPlan& b, const Palette& p) {
    const float w = b.skullWidth, h = b.skullHeight, l = b.skullLength;
    GameObject* head = Pivot(e, neck, "Head", Vector3(0.0f, b.neckLength, 0.08f), Tilt(-12.0f));
    Part(e, *head, "Skull", PrimitiveType::Sphere, p.skin, Vector3(0.0f, h * 0.2f, 0.0f),
         Vector3(w, h, l));
    Part(e, *head, "Brow", PrimitiveType::Sphere, p.skin, Vector3(0.0f, h * 0.36f, l * 0.36f),
         Vector3(w * 0.95f, 0.07f, 0.12f), Tilt(-15.0f));
    const float front = l * 0.42f;
    Part(e, *head, "Mouth", PrimitiveType::Sphere, p.dark, Vector3(0.0f, -h * 0.14f, front - 0.03f),
         Vector3(w * 0.5f, h * 0.46f, 0.1f));
    for (int k = 0; k < 3; ++k)
        Part(e, *head, "Tooth", PrimitiveType::Claw, p.teeth,
             Vector3(w * (-0.16f + 0.16f * static_cast<float>(k)), -h * 0.02f, front + 0.005f),
             Vector3(0.022f, 0.035f, 0.022f));
    // The jaw hinges at the back of the skull and reaches forward under the
    // face, so opening swings the chin down, not back into the throat.
    const float hinge = -l * 0.15f;
    const float jawY = -0.03f - b.jawDrop * 0.25f;
    GameObject* jaw = Pivot(e, *head, "Jaw", Vector3(0.0f, -h * 0.14f, hinge));
    // A jaw bone laid forward, wide at the hinge, narrowing to the chin.
    Part(e, *jaw, "Chin", PrimitiveType::Limb, p.skin, Vector3(0.0f, jawY, (front - hinge) * 0.55f),
         Vector3(w * 0.7f, (front - hinge) * 0.5f, 0.07f), Tilt(-90.0f));
    for (int k = 0; k < 3; ++k)
        Part(e, *jaw, "Tooth", PrimitiveType::Claw, p.teeth,
             Vector3(w * (-0.12f + 0.12f * static_cast<float>(k)), jawY + 0.05f, front - hinge - 0.01f),
             Vector3(0.022f, 0.035f, 0.022f), Tilt(180.0f));

    const float eyeY = h * 0.24f, eyeZ = front - 0.01f;
    switch (b.eyes) {
        case EyeStyle::Pair:
            for (float side : {-1.0f, 1.0f})
                Eye(e, *head, side < 0 ? "EyeL" : "EyeR", p, Vector3(w * 0.26f * side, eyeY, eyeZ),
                    Vector3(0.075f, 0.032f, 0.03f), -18.0f * side);
            break;
        case EyeStyle::Cluster:
            // A big pair low on the long face, a small pair above them.
            for (float side : {-1.0f, 1.0f}) {
                Eye(e, *head, side < 0 ? "EyeL" : "EyeR", p, Vector3(w * 0.3f * side, eyeY, eyeZ),
                    Vector3(0.06f, 0.045f, 0.03f), -10.0f * side);
                Eye(e, *head, side < 0 ? "EyeL2" : "EyeR2", p,
                    Vector3(w * 0.17f * side, eyeY + 0.07f, eyeZ - 0.02f),
                    Vector3(0.03f, 0.025f, 0.02f), 0.0f, false);
            }
            break;
        case EyeStyle::OneSewn: {
            // The left eye sewn shut, a slit crossed with stitches; the right
            // one wide, milky and staring.
            Part(e, *head, "EyeL", PrimitiveType::Box, p.stitch,
                 Vector3(-w * 0.26f, eyeY, eyeZ + 0.01f), Vector3(0.09f, 0.012f, 0.02f),
                 Tilt(0.0f, 0.0f, 12.0f));
            Part(e, *head, "Stitches", PrimitiveType::Box, p.stitch,
                 Vector3(-w * 0.26f, eyeY, eyeZ + 0.02f), Vector3(0.07f, 0.05f, 0.006f),
                 Tilt(0.0f, 0.0f, 12.0f));
            Eye(e, *head, "EyeR", p, Vector3(w * 0.26f, eyeY + 0.01f, eyeZ),
                Vector3(0.075f, 0.07f, 0.04f), 0.0f);
            break;
        }
    }
    if (b.body == MonsterBody::Apparition) {
        // Long black hair hanging either side of the face and down its back.
        for (int k = 0; k < 5; ++k) {
            const float u = static_cast<float>(k) - 2.0f;
            const float len = 0.5f + 0.08f * static_cast<float>(k % 2);
            Part(e, *head, "Hair", PrimitiveType::Box, p.hair,
                 Vector3(w * 0.28f * u, h * 0.35f - len * 0.5f, (std::fabs(u) > 1.5f ? 0.0f : -l * 0.35f)),
                 Vector3(0.07f, len, 0.03f), Tilt(0.0f, 0.0f, u * 4.0f));
        }
    }
}

// Pelvis, waist and rib cage (the "Torso"), a ridge of spine, the marks of
// each body.
void Trunk(Engine& e, GameObject& hips, const BodyPlan& b, const Palette& p) {
    Part(e, hips, "Pelvis", PrimitiveType::Sphere, p.skin, Vector3(0.0f, 0.02f, 0.0f),
         Vector3(b.pelvisWidth, 0.22f, b.chestDepth * 0.62f));
    Part(e, hips, "Waist", PrimitiveType::Capsule, p.skin, Vector3(0.0f, b.chestY * 0.37f, 0.0f),
         Vector3(b.pelvisWidth * 0.6f, b.chestY * 0.26f, b.chestDepth * 0.45f));
    Part(e, hips, "Torso", PrimitiveType::RibCage, p.skin, Vector3(0.0f, b.chestY, 0.04f),
         Vector3(b.chestWidth, b.chestHeight, b.chestDepth), Tilt(12.0f));
    const float front = b.chestDepth * 0.5f;
    // Ribs that stand out of the starved chests under the skin.
    const int ribs = b.body == MonsterBody::Brute ? 0 : 2;
    for (int k = 0; k < ribs; ++k)
        Part(e, hips, "Rib", PrimitiveType::Box, p.skin,
             Vector3(0.0f, b.chestY - 0.2f + 0.12f * static_cast<float>(k), front + 0.02f),
             Vector3(b.chestWidth * (0.76f - 0.07f * static_cast<float>(k)), 0.025f, 0.04f),
             Tilt(12.0f));
    const int vertebrae = b.body == MonsterBody::Crawler ? 6 : 4;
    for (int k = 0; k < vertebrae; ++k) {
        const float u = static_cast<float>(k) / static_cast<float>(vertebrae - 1);
        Part(e, hips, "Vertebra", PrimitiveType::Sphere, p.skin,
             Vector3(0.0f, 0.35f + (b.shoulderY - 0.35f) * u, -front * 0.7f - 0.03f * u),
             Vector3(0.075f, 0.075f, 0.075f));
    }
    if (b.body == MonsterBody::Stalker || b.body == MonsterBody::Brute) {
        // Strips of rotten cloth hang from the hips and break the outline.
        const MaterialPtr& rag = p.hair;
        for (int k = 0; k < 3; ++k) {
            const float u = static_cast<float>(k) - 1.0f;
            Part(e, hips, "Rag", PrimitiveType::Box, rag,
                 Vector3(b.pelvisWidth * 0.32f * u, -0.2f - 0.05f * std::fabs(u),
                         b.chestDepth * 0.3f * (k == 1 ? -1.0f : 1.0f)),
                 Vector3(b.pelvisWidth * 0.28f, 0.42f + 0.1f * static_cast<float>(k % 2), 0.02f),
                 Tilt(4.0f * u, 0.0f, 6.0f * u));
        }
    }
    switch (b.body) {
        case MonsterBody::Stalker:
            // The bent back rises in a ridge above the shoulders.
            Part(e, hips, "Hunch", PrimitiveType::Sphere, p.skin,
                 Vector3(0.0f, b.shoulderY - 0.08f, -b.chestDepth * 0.3f),
                 Vector3(b.chestWidth * 0.5f, 0.26f, 0.2f), Tilt(20.0f));
            [[fallthrough]];
        case MonsterBody::Crawler:
            Part(e, hips, "Wound", PrimitiveType::Box, p.blood,
                 Vector3(-b.chestWidth * 0.2f, b.chestY + 0.09f, front - 0.01f),
                 Vector3(0.12f, 0.18f, 0.01f), Tilt(12.0f, 0.0f, 20.0f));
            break;
        case MonsterBody::Brute:
            // A hump of muscle between the shoulders, a seam of stitches
            // down the chest.
            Part(e, hips, "Hump", PrimitiveType::Sphere, p.skin,
                 Vector3(0.0f, b.shoulderY + 0.02f, -b.chestDepth * 0.22f),
                 Vector3(b.chestWidth * 0.82f, 0.52f, 0.56f), Tilt(15.0f));
            Part(e, hips, "Seam", PrimitiveType::Box, p.stitch,
                 Vector3(0.05f, b.chestY, front + 0.03f), Vector3(0.03f, b.chestHeight * 0.8f, 0.01f),
                 Tilt(12.0f, 0.0f, 6.0f));
            Part(e, hips, "Stitches", PrimitiveType::Box, p.stitch,
                 Vector3(0.05f, b.chestY, front + 0.035f), Vector3(0.12f, b.chestHeight * 0.7f, 0.004f),
                 Tilt(12.0f, 0.0f, 6.0f));
            break;
        case MonsterBody::Apparition:
            break;
    }
}

}  // namespace

GameObject* BuildMonsterModel(Engine& e, GameObject& parent, MonsterBody body) {
    const BodyPlan& b = PlanOf(body);
    const Palette p = PaletteFor(b);
    GameObject* model = Pivot(e, parent, "MonsterModel", Vector3());
    GameObject* hips = Pivot(e, *model, "Hips", Vector3(0.0f, b.hipsY, 0.0f));
    Trunk(e, *hips, b, p);
    // The neck leaves the chest low at the front, between the shoulders.
    GameObject* neck = Pivot(e, *hips, "Neck", Vector3(0.0f, b.shoulderY - 0.02f, b.chestDepth * 0.42f));
    Part(e, *neck, "NeckBone", PrimitiveType::Capsule, p.skin, Vector3(0.0f, b.neckLength * 0.45f, 0.04f),
         Vector3(b.armThickness * 1.1f, std::max(0.06f, b.neckLength * 0.6f), b.armThickness * 1.1f),
         Tilt(24.0f));
    Head(e, *neck, b, p);
    Arm(e, *hips, "ArmL", -1.0f, b, p);
    Arm(e, *hips, "ArmR", 1.0f, b, p);
    Leg(e, *model, "LegL", -1.0f, b, p);
    Leg(e, *model, "LegR", 1.0f, b, p);
    return model;
}

// Each call makes its own material. Unlit together with emission keeps the silhouette the same
// brightness in a dark room, and the 0.55 alpha lets the wall show through it.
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

// No emission is set, so the bulb shows only what light falls on it; the high smoothness leaves it
// a glassy glint.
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
    // Starts dark twice over, with zero intensity and disabled, so nothing lights up merely
    // because the fixture was built.
    flash->intensity = 0.0f;
    flash->SetEnabled(false);
    sparks.AddComponent<SparksScr>();
    // A single material serves all 24 sparks, so a change to it recolours the whole burst at once.
    auto hot = MakeMaterial("Spark", Color(1.0f, 0.8f, 0.4f, 1.0f));
    hot->blend = MaterialBlend::Additive;
    hot->renderQueue = 3000;
    hot->unlit = true;
    hot->emissionColor = Color(1.0f, 0.7f, 0.3f, 1.0f);
    hot->emissionIntensity = 2.5f;
    hot->softEdge = 0.8f;
    // The sparks get no position here and so begin together at the parent's origin. They cast no
    // shadows, being bright points themselves.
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

// Returns whisper, knock and moan in that order. Each block has its own fixed seed, so the noise
// comes out the same on every run and retuning one sound leaves the others untouched.
std::vector<AudioClipPtr> MakeScareTrapClips() {
    using namespace synth;
    std::vector<AudioClipPtr> out;
    {
        // A whisper close by: breathy noise through a moving vowel formant.
        Rng rng(7101);
        Buffer b = PinkNoise(1.4f, rng);
        // The squared sine moves the band centre between 900 and 2300 and back about every 0.63
        // seconds, a little over two sweeps in the 1.4 second clip, which is what suggests
        // syllables.
        SweepFilter(b, Band::BandPass, [](float t) { return 900.0f + 1400.0f * std::sin(t * 5.0f) * std::sin(t * 5.0f); }, 4.0f);
        // The second factor swings between 0.2 and 1.0 nearly four times a second, so the breath
        // flutters without falling fully silent between beats.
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
            // Knocks start at 0, 0.55 and 1.1 seconds. Each lasts 0.35, which leaves a 0.2 second
            // gap before the next.
            Mix(b, knock, 0.55f * static_cast<float>(k), 1.0f);
        }
        // Cutting the highs gives the muffling of the wall. It comes before the reverb so that the
        // echo is dull too.
        Filter(b, Band::LowPass, 900.0f);
        Reverb(b, 0.4f, 0.9f, 0.6f, 0.8f);
        Normalize(b, 0.8f);
        out.push_back(ToClip("TrapKnock", b));
    }
    {
        // A low moan that bends down and breaks off.
        Rng rng(7103);
        // The pitch falls from 140 to 59 over 1.8 seconds, with a wobble of 4 either way about
        // five times a second. The second function grows from 1.2 to 2.28, so the tone roughens as
        // it sinks.
        Buffer b = Fm(1.8f, [](float t) { return 140.0f - 45.0f * t + 4.0f * std::sin(t * 31.0f); }, 1.5f,
                      [](float t) { return 1.2f + 0.6f * t; });
        Buffer air = PinkNoise(1.8f, rng);
        Filter(air, Band::BandPass, 500.0f, 1.5f);
        Mix(b, air, 0.0f, 0.25f);
        // Shaped after the air is mixed in, so that voice and breath swell and fade as one.
        Shape(b, [](float t) { return Ahr(t, 0.4f, 0.9f, 0.5f); });
        Reverb(b, 0.45f, 1.0f, 0.5f, 1.0f);
        Normalize(b, 0.7f);
        out.push_back(ToClip("TrapMoan", b));
    }
    return out;
}

}  // namespace karvoth
