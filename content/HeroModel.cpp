// The hero: its template (controller, first-person camera with the
// flashlight, the body other players see), the body's animations and the
// death body ("HeroDie"), a ragdoll made of the same limbs.
#include <cmath>
#include <functional>
#include <map>
#include <string>

#include "content/GameContent.h"
#include "engine/animation/Animator.h"
#include "engine/animation/AnimatorController.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/input/InputAction.h"
#include "engine/input/InputSystem.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"
#include "player/GetAnimationEventScr.h"
#include "player/HeroDieScr.h"
#include "player/HeroScr.h"
#include "player/LookWithMouse.h"
#include "player/PlayerMovement.h"

namespace karvoth {

namespace {

// One part of the body: the bone object (named so that the ragdoll finds it),
// where it sits on its parent, and the box that draws it below the pivot.
struct Limb {
    const char* name;
    const char* parent;  // "" for the root of the armature
    Vector3 pivot;       // in the parent bone's space
    Vector3 size;        // the box drawn, hanging from the pivot (or standing on it)
    Vector3 centre;      // of the box, in the bone's space
    float mass;
    bool sphere;
};

// Standing, facing +z, origin at the feet; x is the body's right.
constexpr Limb kLimbs[] = {
    {"Hips", "", {0.0f, 0.95f, 0.0f}, {0.34f, 0.2f, 0.2f}, {0.0f, 0.0f, 0.0f}, 10.0f, false},
    {"Spine", "Hips", {0.0f, 0.1f, 0.0f}, {0.42f, 0.5f, 0.24f}, {0.0f, 0.25f, 0.0f}, 14.0f, false},
    {"HeroHead", "Spine", {0.0f, 0.52f, 0.0f}, {0.26f, 0.28f, 0.26f}, {0.0f, 0.14f, 0.0f}, 5.0f,
     true},
    {"LeftArm", "Spine", {-0.27f, 0.46f, 0.0f}, {0.11f, 0.3f, 0.11f}, {0.0f, -0.15f, 0.0f}, 2.5f,
     false},
    {"LeftForeArm", "LeftArm", {0.0f, -0.3f, 0.0f}, {0.09f, 0.3f, 0.09f}, {0.0f, -0.15f, 0.0f},
     1.5f, false},
    {"RightArm", "Spine", {0.27f, 0.46f, 0.0f}, {0.11f, 0.3f, 0.11f}, {0.0f, -0.15f, 0.0f}, 2.5f,
     false},
    {"RightForeArm", "RightArm", {0.0f, -0.3f, 0.0f}, {0.09f, 0.3f, 0.09f}, {0.0f, -0.15f, 0.0f},
     1.5f, false},
    {"LeftUpLeg", "Hips", {-0.1f, -0.05f, 0.0f}, {0.15f, 0.45f, 0.15f}, {0.0f, -0.225f, 0.0f},
     7.0f, false},
    {"LeftLeg", "LeftUpLeg", {0.0f, -0.45f, 0.0f}, {0.12f, 0.45f, 0.12f}, {0.0f, -0.225f, 0.02f},
     4.0f, false},
    {"RightUpLeg", "Hips", {0.1f, -0.05f, 0.0f}, {0.15f, 0.45f, 0.15f}, {0.0f, -0.225f, 0.0f},
     7.0f, false},
    {"RightLeg", "RightUpLeg", {0.0f, -0.45f, 0.0f}, {0.12f, 0.45f, 0.12f}, {0.0f, -0.225f, 0.02f},
     4.0f, false},
};

const Limb* FindLimb(const std::string& name) {
    for (const Limb& l : kLimbs)
        if (name == l.name) return &l;
    return nullptr;
}

// Path of a bone from the animated model ("Armature/Hips/Spine/LeftArm").
std::string PathOf(const std::string& name) {
    const Limb* l = FindLimb(name);
    if (!l) return "";
    std::string up = l->parent[0] ? PathOf(l->parent) : "Armature";
    return up + "/" + name;
}

// World placement of a bone's pivot in the rest pose, relative to the model.
Vector3 RestPivot(const std::string& name) {
    const Limb* l = FindLimb(name);
    if (!l) return Vector3::zero();
    return (l->parent[0] ? RestPivot(l->parent) : Vector3::zero()) + l->pivot;
}

struct Looks {
    MaterialPtr jacket, trousers, skin, skinLit, hair;
};

Looks MakeLooks() {
    Looks k;
    k.jacket = MakeMaterial("HeroJacket", Color(0.22f, 0.26f, 0.3f), TextureKind::Fabric);
    k.trousers = MakeMaterial("HeroTrousers", Color(0.16f, 0.15f, 0.14f), TextureKind::Fabric);
    k.skin = MakeMaterial("HeroSkin", Color(0.78f, 0.62f, 0.52f));
    // A lit flashlight lights its holder's face for the other players.
    k.skinLit = MakeMaterial("HeroSkinLit", Color(0.85f, 0.7f, 0.6f));
    k.skinLit->emissionColor = Color(1.0f, 0.9f, 0.75f);
    k.skinLit->emissionIntensity = 0.08f;
    k.hair = MakeMaterial("HeroHair", Color(0.12f, 0.08f, 0.05f), TextureKind::Fabric);
    return k;
}

MaterialPtr LookOf(const Looks& k, const std::string& name) {
    if (name == "HeroHead" || name.find("ForeArm") != std::string::npos) return k.skin;
    if (name.find("Leg") != std::string::npos || name == "Hips") return k.trousers;
    return k.jacket;
}

// The drawn box of a limb, on a child object "Skin" (a name no bone word is in).
GameObject* AddSkin(Engine& engine, GameObject& bone, const Limb& limb, MaterialPtr look) {
    GameObject* skin = engine.CreateGameObject("Skin", &bone.transform());
    skin->transform().SetLocalPosition(limb.centre);
    skin->transform().SetLocalScale(limb.size);
    skin->AddComponent<MeshRenderer>(limb.sphere ? PrimitiveType::Sphere : PrimitiveType::Box,
                                     std::move(look));
    return skin;
}

// --- Animation: transform tracks on the bones.

constexpr float kRunPeriod = 0.7f;   // one stride of each foot, standing
constexpr float kSitPeriod = 1.0f;   // crouched
constexpr int kKeys = 8;             // keys per cycle

Quaternion Pitch(float degrees) {
    return Quaternion::Euler(degrees, 0.0f, 0.0f);
}

// The joint angles of one pose (degrees; pitch positive swings a hanging limb backward).
struct Pose {
    float leftThigh = 0, rightThigh = 0, leftShin = 0, rightShin = 0;
    float leftThighRoll = 0, rightThighRoll = 0;
    float leftArm = 0, rightArm = 0, foreArm = -15.0f;
    float spine = 0, hipsBob = 0;
};

// Crouched base pose: thighs raised forward, shins back, body leaning in.
Pose Crouch() {
    Pose p;
    p.leftThigh = p.rightThigh = -80.0f;
    p.leftShin = p.rightShin = 100.0f;
    p.spine = 25.0f;
    p.foreArm = -40.0f;
    p.leftArm = p.rightArm = -20.0f;
    return p;
}

enum class Gait { Idle, Forward, Back, Right, Left };

Pose PoseAt(Gait gait, bool crouched, float phase /* 0..1 */) {
    Pose p = crouched ? Crouch() : Pose{};
    const float s = std::sin(phase * 2.0f * Mathf::PI);
    const float c = std::cos(phase * 2.0f * Mathf::PI);
    const float swing = crouched ? 20.0f : 40.0f;
    switch (gait) {
        case Gait::Idle:
            p.spine += 2.0f * (0.5f - 0.5f * c);  // breathing
            p.leftArm += 2.0f * s;
            p.rightArm -= 2.0f * s;
            break;
        case Gait::Forward:
        case Gait::Back: {
            const float dir = gait == Gait::Forward ? 1.0f : -1.0f;
            p.leftThigh -= dir * swing * s;
            p.rightThigh += dir * swing * s;
            // The knee bends while its leg swings through.
            p.leftShin += (crouched ? 20.0f : 55.0f) * std::max(0.0f, dir * s);
            p.rightShin += (crouched ? 20.0f : 55.0f) * std::max(0.0f, -dir * s);
            p.leftArm += dir * swing * 0.8f * s;
            p.rightArm -= dir * swing * 0.8f * s;
            p.spine += crouched ? 0.0f : 8.0f * dir;
            p.hipsBob = (crouched ? 0.02f : 0.05f) * std::fabs(c);
            break;
        }
        case Gait::Right:
        case Gait::Left: {
            const float dir = gait == Gait::Right ? 1.0f : -1.0f;
            p.leftThighRoll = -dir * 18.0f * std::max(0.0f, s);
            p.rightThighRoll = dir * 18.0f * std::max(0.0f, -s);
            p.leftShin += 20.0f * std::max(0.0f, s);
            p.rightShin += 20.0f * std::max(0.0f, -s);
            p.leftArm += 10.0f * s;
            p.rightArm -= 10.0f * s;
            p.hipsBob = 0.03f * std::fabs(c);
            break;
        }
    }
    return p;
}

void AddPoseTracks(AnimationClip& clip, Gait gait, bool crouched) {
    auto rot = [&](const char* bone) -> std::vector<RotationKey>& {
        return clip.TrackFor(PathOf(bone)).rotation;
    };
    for (int i = 0; i <= kKeys; ++i) {
        const float phase = static_cast<float>(i) / kKeys;
        const float t = phase * clip.length;
        const Pose p = PoseAt(gait, crouched, phase);
        rot("LeftUpLeg").push_back({t, Quaternion::Euler(p.leftThigh, 0.0f, p.leftThighRoll)});
        rot("RightUpLeg").push_back({t, Quaternion::Euler(p.rightThigh, 0.0f, p.rightThighRoll)});
        rot("LeftLeg").push_back({t, Pitch(p.leftShin)});
        rot("RightLeg").push_back({t, Pitch(p.rightShin)});
        rot("LeftArm").push_back({t, Quaternion::Euler(p.leftArm, 0.0f, -6.0f)});
        rot("RightArm").push_back({t, Quaternion::Euler(p.rightArm, 0.0f, 6.0f)});
        rot("LeftForeArm").push_back({t, Pitch(p.foreArm)});
        rot("RightForeArm").push_back({t, Pitch(p.foreArm)});
        rot("Spine").push_back({t, Pitch(p.spine)});
        clip.TrackFor(PathOf("Hips")).position.push_back(
            {t, RestPivot("Hips") + Vector3(0.0f, p.hipsBob, 0.0f)});
    }
    // Crouching lowers the whole model so the bent legs still reach the floor.
    if (crouched)
        clip.TrackFor("").position = {{0.0f, Vector3(0.0f, -0.4f, -0.15f)},
                                      {clip.length, Vector3(0.0f, -0.4f, -0.15f)}};
}

const char* kHeroLayerName = "Heroes";
const char* kRagdollName = "HeroDie";

// The hero's own layer (its ground test must not find its own capsule) and
// the ragdoll's (never pushed by the capsule it is made in, never blocks a
// line of sight).
void SetUpHeroLayers(Engine& engine) {
    PhysicsWorld& physics = Physics(engine);
    physics.SetLayerName(kHeroLayer, kHeroLayerName);
    physics.IgnoreLayerCollision(kHeroLayer, kRagdollLayer);
}

}  // namespace

std::shared_ptr<const AnimatorController> MakeHeroAnimations() {
    auto c = std::make_shared<AnimatorController>("Hero");
    struct StateDef {
        const char* name;
        Gait gait;
        bool crouched;
    } states[] = {
        {"HeroIdle", Gait::Idle, false},         {"HeroRunRight", Gait::Right, false},
        {"HeroRunLeft", Gait::Left, false},      {"HeroRunForw", Gait::Forward, false},
        {"HeroRunBack", Gait::Back, false},      {"HeroSitIdle", Gait::Idle, true},
        {"HeroSitWalkRight", Gait::Right, true}, {"HeroSitWalkLeft", Gait::Left, true},
        {"HeroSitWalkForw", Gait::Forward, true}, {"HeroSitWalkBack", Gait::Back, true},
    };
    for (const StateDef& s : states) {
        const float length =
            s.gait == Gait::Idle ? 3.0f : (s.crouched ? kSitPeriod : kRunPeriod);
        AnimationClip& clip = c->AddState(s.name, length, true);
        AddPoseTracks(clip, s.gait, s.crouched);
        // A foot lands twice a cycle.
        if (s.gait != Gait::Idle) clip.AddEvent(length * 0.25f, "FootSteps").AddEvent(length * 0.75f, "FootSteps");
    }
    c->SetDefaultState(0, "HeroIdle");
    return c;
}

GameObject* BuildHero(Engine& engine, const GameAnimations& animations) {
    SetUpHeroLayers(engine);
    const Looks looks = MakeLooks();
    auto actions = Input(engine).CreateDefaultActions();

    GameObject* hero = engine.CreateGameObject("Hero");
    hero->SetTag("Heroes");
    hero->SetLayer(kHeroLayer);
    auto* h = hero->AddComponent<HeroScr>();
    // The origin is at the feet; the capsule stands on it.
    auto* cc = hero->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.4f);
    cc->SetCenter(Vector3(0.0f, 0.9f, 0.0f));
    cc->collisionMask = ~LayerMask::Of(kRagdollLayer);
    auto* mover = hero->AddComponent<PlayerMovement>();
    // The ground sphere (radius 0.4) reaches 0.1 below the soles: a jump
    // leaves the ground in its first frame instead of being started again
    // while the feet are still near the floor.
    GameObject* feet = engine.CreateGameObject("GroundCheck", &hero->transform());
    feet->transform().SetLocalPosition(Vector3(0.0f, 0.3f, 0.0f));
    mover->controller = cc;
    mover->groundCheck = feet;
    mover->groundMask = LayerMask::DefaultRaycastLayers & ~LayerMask::Of(kHeroLayer);
    mover->_InputActions = actions;

    // The body other players see (and its shadow), posed by the animator.
    GameObject* model = engine.CreateGameObject("HeroModel", &hero->transform());
    model->AddComponent<Animator>(animations.hero);
    model->AddComponent<GetAnimationEventScr>();
    GameObject* armature = engine.CreateGameObject("Armature", &model->transform());
    GameObject* head = nullptr;
    for (const Limb& l : kLimbs) {
        Transform* parent = &armature->transform();
        if (l.parent[0]) parent = armature->transform().Find(PathOf(l.parent).substr(9));
        GameObject* bone = engine.CreateGameObject(l.name, parent);
        bone->transform().SetLocalPosition(l.pivot);
        GameObject* skin = AddSkin(engine, *bone, l, LookOf(looks, l.name));
        if (std::string(l.name) == "HeroHead") {
            head = bone;
            // Hair over the crown and the back of the head shows which way it faces.
            GameObject* hair = engine.CreateGameObject("Hair", &bone->transform());
            hair->transform().SetLocalPosition(Vector3(0.0f, 0.2f, -0.04f));
            hair->transform().SetLocalScale(Vector3(0.27f, 0.12f, 0.25f));
            auto* hr = hair->AddComponent<MeshRenderer>(PrimitiveType::Box, looks.hair);
            hr->shadowCastingMode = ShadowCastingMode::ShadowsOnly;
            // The player's own head would fill the camera; it still casts its shadow.
            skin->GetComponent<MeshRenderer>()->shadowCastingMode = ShadowCastingMode::ShadowsOnly;
        }
    }

    GameObject* cam = engine.CreateGameObject("HeroCamera", &hero->transform());
    cam->SetTag("MainCamera");
    // The eye is just in front of the chest, so looking down shows the legs
    // and the floor rather than the inside of the body.
    cam->transform().SetLocalPosition(Vector3(0.0f, 1.6f, 0.25f));
    cam->AddComponent<Camera>();
    cam->AddComponent<AudioListener>();
    auto* look = cam->AddComponent<LookWithMouse>();
    look->playerBody = hero;
    look->_InputActions = actions;

    GameObject* flash = engine.CreateGameObject("FlashLight", &cam->transform());
    // Held out in front of the chest: the body's own shadow never covers the beam.
    flash->transform().SetLocalPosition(Vector3(0.2f, -0.15f, 0.2f));
    auto* light = flash->AddComponent<Light>(LightType::Spot);
    light->range = 18.0f;
    // The cookie shapes the beam (hotspot, falloff, rim); the cone only
    // closes it off softly.
    light->spotAngle = 56.0f;
    light->innerSpotFraction = 0.7f;
    light->color = Color(1.0f, 0.96f, 0.88f, 1.0f);
    light->intensity = 1.7f;
    light->shadows = LightShadows::Soft;

    GameObject* nick = engine.CreateGameObject("NickLabel", &hero->transform());
    nick->transform().SetLocalPosition(Vector3(0.0f, 2.1f, 0.0f));
    nick->AddComponent<TextMesh>();

    h->HeroAnimatorObj = model;
    h->CameraObj = cam;
    h->FlashLight = flash;
    h->HeroHeadToHide = head;
    h->HeroNickToHide = nick;
    h->_InputActions = actions;
    h->HeadMats[0] = looks.skin;
    h->HeadMats[1] = looks.skinLit;
    h->HeroDieToCreateObj = kRagdollName;
    return hero;
}

GameObject* BuildHeroDie(Engine& engine) {
    SetUpHeroLayers(engine);
    const Looks looks = MakeLooks();
    GameObject* root = engine.CreateGameObject(kRagdollName);
    root->AddComponent<HeroDieScr>();
    // Limbs side by side under the root (each body moves its own object), laid
    // out as the rest pose; the hero lays them where its bones are.
    std::map<std::string, Rigidbody*> bodies;
    for (const Limb& l : kLimbs) {
        // The spine and the hips make one body: the torso.
        if (std::string(l.name) == "Spine") continue;
        const bool isHips = std::string(l.name) == "Hips";
        GameObject* limb = engine.CreateGameObject(l.name, &root->transform());
        limb->SetLayer(kRagdollLayer);
        limb->transform().SetLocalPosition(RestPivot(l.name));
        Vector3 size = l.size, centre = l.centre;
        if (isHips) {
            const Limb* spine = FindLimb("Spine");
            size = Vector3(spine->size.x, 0.7f, spine->size.z);
            centre = Vector3(0.0f, 0.25f, 0.0f);
        }
        if (l.sphere) {
            auto* s = limb->AddComponent<SphereCollider>();
            s->SetRadius(size.x * 0.5f);
            s->SetCenter(centre);
        } else {
            auto* b = limb->AddComponent<BoxCollider>();
            b->SetSize(size);
            b->SetCenter(centre);
        }
        auto* rb = limb->AddComponent<Rigidbody>();
        rb->SetMass(isHips ? l.mass + FindLimb("Spine")->mass : l.mass);
        rb->drag = 0.05f;
        rb->angularDrag = 0.3f;
        bodies[l.name] = rb;
        Limb drawn = l;
        drawn.size = size;
        drawn.centre = centre;
        AddSkin(engine, *limb, drawn, LookOf(looks, l.name));
        if (isHips) continue;
        // Joined at its pivot to the limb above it.
        std::string up = l.parent;
        if (up == "Spine") up = "Hips";
        auto* joint = limb->AddComponent<CharacterJoint>();
        joint->connectedBody = bodies[up];
        joint->anchor = Vector3::zero();
        joint->axis = Vector3(0.0f, -1.0f, 0.0f);
        const bool knee = std::string(l.name).find("Leg") != std::string::npos &&
                          std::string(l.name).find("UpLeg") == std::string::npos;
        const bool elbow = std::string(l.name).find("ForeArm") != std::string::npos;
        joint->swingLimit1 = knee || elbow ? 70.0f : 50.0f;
        joint->swingLimit2 = knee || elbow ? 10.0f : 40.0f;
        joint->twistLimit = std::string(l.name) == "HeroHead" ? 40.0f : 15.0f;
    }
    return root;
}

}  // namespace karvoth
