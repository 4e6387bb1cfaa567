#include "content/Animations.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"

namespace karvoth {

namespace {
Quaternion Yaw(float degrees) {
    return Quaternion::Euler(0.0f, degrees, 0.0f);
}

// A hinged part that swings open over `seconds` and stays open.
void Swing(AnimationClip& clip, const char* path, float degrees, float seconds) {
    auto& t = clip.AddTrack(path);
    t.rotation = {{0.0f, Yaw(0.0f)}, {seconds, Yaw(degrees)}};
}

// The resting state of a door, safe, drawer or wardrobe. It plays a clip
// (of no tracks) so that the layer reports a clip playing and a smooth
// cross-fade out of it is taken, and it is complete at once so a drawer
// can be used from the first frame.
void Rest(AnimatorController& c, const char* state) {
    c.AddState(state, 0.01f, false);
}

// A periodic motion sampled into keys: offset + amplitude * sin(2 pi (t / period + phase)).
constexpr int kCycleKeys = 12;
constexpr float kTau = 6.2831853f;

void Cycle(AnimationClip& clip, const std::string& path, Vector3 axisDegrees, Vector3 offset,
           float phase) {
    auto& t = clip.TrackFor(path);
    t.rotation.clear();
    for (int k = 0; k <= kCycleKeys; ++k) {
        const float u = static_cast<float>(k) / kCycleKeys;
        const float s = std::sin(kTau * (u + phase));
        t.rotation.push_back({u * clip.length, Quaternion::Euler(offset + axisDegrees * s)});
    }
}

void Bob(AnimationClip& clip, const std::string& path, Vector3 rest, float height, float cycles) {
    auto& t = clip.TrackFor(path);
    t.position.clear();
    for (int k = 0; k <= kCycleKeys; ++k) {
        const float u = static_cast<float>(k) / kCycleKeys;
        const float s = std::fabs(std::sin(kTau * 0.5f * cycles * u));
        t.position.push_back({u * clip.length, rest + Vector3(0.0f, height * s, 0.0f)});
    }
}

const std::string kModel = "MonsterModel/";
const std::string kHips = kModel + "Hips";
const std::string kNeck = kHips + "/Neck";
const std::string kArmL = kHips + "/ArmL", kArmR = kHips + "/ArmR";
const std::string kLegL = kModel + "LegL", kLegR = kModel + "LegR";
const Vector3 kHipsRest(0.0f, 1.35f, 0.0f);

// The monster's gait: legs and arms swing in opposition, the trunk hunched.
// `lean` tips the trunk forward, `reach` lifts the arms toward the prey.
void Gait(AnimationClip& clip, float legSwing, float armSwing, float lean, float reach,
          float bob) {
    Cycle(clip, kLegL, Vector3(legSwing, 0, 0), Vector3(), 0.0f);
    Cycle(clip, kLegR, Vector3(legSwing, 0, 0), Vector3(), 0.5f);
    Cycle(clip, kArmL, Vector3(armSwing, 0, 0), Vector3(-reach, 0, -6.0f), 0.5f);
    Cycle(clip, kArmR, Vector3(armSwing, 0, 0), Vector3(-reach, 0, 6.0f), 0.0f);
    Cycle(clip, kHips, Vector3(3.0f, 6.0f, 3.0f), Vector3(lean, 0, 0), 0.25f);
    Cycle(clip, kNeck, Vector3(4.0f, 10.0f, 0.0f), Vector3(-lean * 0.8f, 0, 8.0f), 0.1f);
    Bob(clip, kHips, kHipsRest, bob, 2.0f);
}

}  // namespace

std::shared_ptr<const AnimatorController> MakeMonsterAnimations() {
    auto c = std::make_shared<AnimatorController>("Monster");
    {
        // Standing: a slow, heavy breath and a head that twitches and listens.
        AnimationClip& idle = c->AddState("MonsterIdle", 2.4f, true);
        Cycle(idle, kHips, Vector3(2.5f, 0, 0), Vector3(16.0f, 0, 0), 0.0f);
        Cycle(idle, kNeck, Vector3(6.0f, 25.0f, 4.0f), Vector3(-14.0f, 0, 14.0f), 0.15f);
        Cycle(idle, kArmL, Vector3(4.0f, 0, 2.0f), Vector3(-8.0f, 0, -4.0f), 0.3f);
        Cycle(idle, kArmR, Vector3(4.0f, 0, -2.0f), Vector3(-8.0f, 0, 4.0f), 0.8f);
        Bob(idle, kHips, kHipsRest - Vector3(0.0f, 0.04f, 0.0f), 0.04f, 1.0f);
    }
    {
        AnimationClip& walk = c->AddState("MonsterWalk", 1.2f, true);
        Gait(walk, 24.0f, 16.0f, 20.0f, 10.0f, 0.05f);
        walk.AddEvent(0.3f, "OnAnimEvent").AddEvent(0.9f, "OnAnimEvent");
    }
    {
        AnimationClip& run = c->AddState("MonsterRun", 0.6f, true);
        Gait(run, 45.0f, 22.0f, 34.0f, 70.0f, 0.12f);
        run.AddEvent(0.15f, "OnAnimEvent").AddEvent(0.45f, "OnAnimEvent");
    }
    {
        // The kill: arms flung up and forward, head thrust at the prey.
        AnimationClip& attack = c->AddState("MonsterAttack", 0.9f, false);
        const float t[] = {0.0f, 0.25f, 0.45f, 0.9f};
        const float armPitch[] = {-10.0f, -150.0f, -80.0f, -70.0f};
        const float armSpread[] = {6.0f, 35.0f, 10.0f, 8.0f};
        const float neckPitch[] = {0.0f, -25.0f, 30.0f, 20.0f};
        const float hipsPitch[] = {10.0f, -5.0f, 35.0f, 30.0f};
        std::vector<RotationKey> armL, armR, neck, hips;
        for (int k = 0; k < 4; ++k) {
            armL.push_back({t[k], Quaternion::Euler(armPitch[k], 0, -armSpread[k])});
            armR.push_back({t[k], Quaternion::Euler(armPitch[k], 0, armSpread[k])});
            neck.push_back({t[k], Quaternion::Euler(neckPitch[k], 0, 0)});
            hips.push_back({t[k], Quaternion::Euler(hipsPitch[k], 0, 0)});
        }
        // One track at a time: adding a track may move the others.
        attack.TrackFor(kArmL).rotation = std::move(armL);
        attack.TrackFor(kArmR).rotation = std::move(armR);
        attack.TrackFor(kNeck).rotation = std::move(neck);
        attack.TrackFor(kHips).rotation = std::move(hips);
    }
    c->SetDefaultState(0, "MonsterIdle");
    return c;
}

GameAnimations MakeGameAnimations() {
    GameAnimations a;
    {
        auto c = std::make_shared<AnimatorController>("Door");
        Rest(*c, "DoorIdle");
        Swing(c->AddState("DoorOpen", 0.8f, false), "DoorHinge", -100.0f, 0.8f);
        c->SetDefaultState(0, "DoorIdle");
        a.door = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Seif");
        Rest(*c, "DoorIdle");
        Swing(c->AddState("DoorOpen", 0.8f, false), "SeifDoor", -110.0f, 0.8f);
        c->SetDefaultState(0, "DoorIdle");
        a.safe = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Tumba");
        Rest(*c, "DescIdle");
        const Vector3 in(0.0f, 0.55f, 0.05f), out(0.0f, 0.55f, 0.45f);
        c->AddState("DescOpen", 0.4f, false).AddTrack("TumbaDrawer").position = {{0.0f, in},
                                                                                 {0.4f, out}};
        c->AddState("DescClose", 0.4f, false).AddTrack("TumbaDrawer").position = {{0.0f, out},
                                                                                  {0.4f, in}};
        c->SetDefaultState(0, "DescIdle");
        a.drawer = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Shkaf");
        Rest(*c, "ShkafIdle");
        auto& t = c->AddState("OpenShkaf", 1.2f, false).AddTrack("ShkafDoor");
        t.rotation = {
            {0.0f, Yaw(0.0f)}, {0.4f, Yaw(-95.0f)}, {0.8f, Yaw(-95.0f)}, {1.2f, Yaw(0.0f)}};
        c->SetDefaultState(0, "ShkafIdle");
        a.wardrobe = c;
    }
    a.monster = MakeMonsterAnimations();
    a.hero = MakeHeroAnimations();
    return a;
}

}  // namespace karvoth
