#include "content/MonsterLooks.h"

#include "engine/core/Engine.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "monsters/SparksScr.h"

namespace karvoth {

namespace {

struct Palette {
    MaterialPtr skin, dark, eye, claw;
};

Palette PaletteFor(MonsterKind kind) {
    Palette p;
    if (kind == MonsterKind::Roaming) {
        // Grey-green wet skin: dull in the dark, a sheen in the flashlight.
        p.skin = MakeMaterial("MonsterSkin", Color(0.23f, 0.25f, 0.21f, 1.0f), TextureKind::Noise);
        p.skin->textureScale = 3.0f;
        p.skin->smoothness = 0.55f;
    } else {
        // The apparition is pale, almost white.
        p.skin = MakeMaterial("ApparitionSkin", Color(0.78f, 0.78f, 0.74f, 1.0f),
                              TextureKind::Noise);
        p.skin->textureScale = 3.0f;
        p.skin->emissionColor = Color(0.55f, 0.6f, 0.65f, 1.0f);
        p.skin->emissionIntensity = 0.25f;
    }
    p.dark = MakeMaterial("MonsterMouth", Color(0.05f, 0.0f, 0.0f, 1.0f));
    p.claw = MakeMaterial("MonsterClaw", Color(0.55f, 0.5f, 0.4f, 1.0f));
    p.claw->smoothness = 0.7f;
    // Eyes that glow in the dark and do not need light to be seen.
    p.eye = MakeMaterial("MonsterEye", kind == MonsterKind::Roaming
                                           ? Color(1.0f, 0.15f, 0.05f, 1.0f)
                                           : Color(0.6f, 0.9f, 1.0f, 1.0f));
    p.eye->emissionColor = p.eye->color;
    p.eye->emissionIntensity = 3.0f;
    p.eye->unlit = true;
    return p;
}

GameObject* Pivot(Engine& e, GameObject& parent, const char* name, Vector3 local) {
    GameObject* o = e.CreateGameObject(name, &parent.transform());
    o->transform().SetLocalPosition(local);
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

void Arm(Engine& e, GameObject& hips, const char* name, float side, const Palette& p) {
    // Shoulder pivot; the arm hangs to below the knee.
    GameObject* arm = Pivot(e, hips, name, Vector3(0.36f * side, 1.08f, 0.0f));
    Part(e, *arm, "Upper", PrimitiveType::Capsule, p.skin, Vector3(0.04f * side, -0.38f, 0.0f),
         Vector3(0.13f, 0.4f, 0.13f));
    Part(e, *arm, "Fore", PrimitiveType::Capsule, p.skin, Vector3(0.06f * side, -1.0f, 0.06f),
         Vector3(0.1f, 0.36f, 0.1f));
    for (int k = 0; k < 3; ++k)
        Part(e, *arm, "Claw", PrimitiveType::Box, p.claw,
             Vector3(0.06f * side + 0.04f * static_cast<float>(k - 1), -1.42f, 0.1f),
             Vector3(0.025f, 0.18f, 0.025f), Quaternion::Euler(20.0f, 0.0f, 0.0f));
}

void Leg(Engine& e, GameObject& model, const char* name, float side, const Palette& p) {
    GameObject* leg = Pivot(e, model, name, Vector3(0.15f * side, 1.2f, 0.0f));
    Part(e, *leg, "Thigh", PrimitiveType::Capsule, p.skin, Vector3(0.0f, -0.33f, 0.0f),
         Vector3(0.17f, 0.34f, 0.17f));
    Part(e, *leg, "Shin", PrimitiveType::Capsule, p.skin, Vector3(0.0f, -0.88f, -0.03f),
         Vector3(0.12f, 0.3f, 0.12f));
    Part(e, *leg, "Foot", PrimitiveType::Box, p.skin, Vector3(0.0f, -1.17f, 0.08f),
         Vector3(0.14f, 0.06f, 0.3f));
}

}  // namespace

GameObject* BuildMonsterModel(Engine& e, GameObject& parent, MonsterKind kind) {
    const Palette p = PaletteFor(kind);
    GameObject* model = Pivot(e, parent, "MonsterModel", Vector3());
    GameObject* hips = Pivot(e, *model, "Hips", Vector3(0.0f, 1.2f, 0.0f));
    // A gaunt, hunched trunk with a ridge of spine.
    Part(e, *hips, "Torso", PrimitiveType::Capsule, p.skin, Vector3(0.0f, 0.6f, 0.0f),
         Vector3(0.56f, 0.6f, 0.34f), Quaternion::Euler(8.0f, 0.0f, 0.0f));
    Part(e, *hips, "Spine", PrimitiveType::Box, p.skin, Vector3(0.0f, 0.75f, -0.17f),
         Vector3(0.08f, 0.8f, 0.08f), Quaternion::Euler(8.0f, 0.0f, 0.0f));
    GameObject* neck = Pivot(e, *hips, "Neck", Vector3(0.0f, 1.2f, 0.08f));
    Part(e, *neck, "Head", PrimitiveType::Sphere, p.skin, Vector3(0.0f, 0.16f, 0.04f),
         Vector3(0.36f, 0.46f, 0.4f));
    // A jaw hanging open, dark inside.
    Part(e, *neck, "Jaw", PrimitiveType::Box, p.dark, Vector3(0.0f, 0.0f, 0.17f),
         Vector3(0.2f, 0.12f, 0.1f), Quaternion::Euler(25.0f, 0.0f, 0.0f));
    Part(e, *neck, "EyeL", PrimitiveType::Sphere, p.eye, Vector3(-0.085f, 0.22f, 0.2f),
         Vector3(0.075f, 0.05f, 0.05f));
    Part(e, *neck, "EyeR", PrimitiveType::Sphere, p.eye, Vector3(0.085f, 0.22f, 0.2f),
         Vector3(0.075f, 0.05f, 0.05f));
    Arm(e, *hips, "ArmL", -1.0f, p);
    Arm(e, *hips, "ArmR", 1.0f, p);
    Leg(e, *model, "LegL", -1.0f, p);
    Leg(e, *model, "LegR", 1.0f, p);
    // Shadows of the long limbs are part of the fright; the eyes cast none.
    for (const char* eye : {"Hips/Neck/EyeL", "Hips/Neck/EyeR"})
        if (Transform* t = model->transform().Find(eye))
            t->gameObject().GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::Off;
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
    for (int i = 0; i < 24; ++i) {
        GameObject* s = e.CreateGameObject("Spark", &sparks.transform());
        s->transform().SetLocalScale(Vector3(0.05f, 0.05f, 0.05f));
        auto* r = s->AddComponent<MeshRenderer>(PrimitiveType::Sphere, hot);
        r->shadowCastingMode = ShadowCastingMode::Off;
    }
}

std::vector<AudioClipPtr> MakeScreamerClips() {
    return {ToneGenerator::Sweep("ScreamerShriek1", 1500.0f, 380.0f, 1.1f, 0.7f),
            ToneGenerator::Sweep("ScreamerShriek2", 1800.0f, 600.0f, 0.9f, 0.7f),
            ToneGenerator::Sweep("ScreamerShriek3", 1100.0f, 250.0f, 1.3f, 0.7f)};
}

std::vector<AudioClipPtr> MakeScareTrapClips() {
    return {ToneGenerator::Noise("TrapWhisper", 0.9f, 0.25f, 77u),
            ToneGenerator::Sweep("TrapMoan", 160.0f, 90.0f, 1.4f, 0.45f),
            ToneGenerator::Noise("TrapKnock", 0.15f, 0.6f, 91u)};
}

}  // namespace karvoth
