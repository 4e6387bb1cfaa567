// The monster bodies' motions. Each track is sampled from a function of the
// clip time, so a motion can layer a slow breath, a sweep of the head and a
// sudden twitch, and still loop without a seam (every layer repeats a whole
// number of times per clip, every twitch has died down before the end).
#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "content/Animations.h"
#include "content/MonsterBodies.h"
#include "engine/animation/AnimatorController.h"

namespace karvoth {

namespace {

constexpr float kTau = 6.2831853f;
constexpr float kDeg = kTau / 360.0f;
constexpr float kKeysPerSecond = 30.0f;

const std::string kModel = "MonsterModel/";
const std::string kHips = kModel + "Hips";
const std::string kTorso = kHips + "/Torso";
const std::string kNeck = kHips + "/Neck";
const std::string kHead = kNeck + "/Head";
const std::string kJaw = kHead + "/Jaw";
const std::string kArm[2] = {kHips + "/ArmL", kHips + "/ArmR"};
const std::string kElbow[2] = {kArm[0] + "/Elbow", kArm[1] + "/Elbow"};
const std::string kHand[2] = {kElbow[0] + "/Hand", kElbow[1] + "/Hand"};
const std::string kLeg[2] = {kModel + "LegL", kModel + "LegR"};
const std::string kKnee[2] = {kLeg[0] + "/Knee", kLeg[1] + "/Knee"};
const float kSide[2] = {-1.0f, 1.0f};

using Curve = std::function<Vector3(float)>;

int KeyCount(const AnimationClip& clip) {
    return std::max(8, static_cast<int>(std::ceil(clip.length * kKeysPerSecond)));
}

// Fills a channel with keys sampled from `value` over the whole clip.
template <class Key, class Value>
void Sample(const AnimationClip& clip, std::vector<Key>& keys, const Value& value) {
    keys.clear();
    const int n = KeyCount(clip);
    for (int k = 0; k <= n; ++k) {
        const float at = clip.length * static_cast<float>(k) / static_cast<float>(n);
        keys.push_back({at, value(at)});
    }
}

void Turn(AnimationClip& clip, const std::string& path, const Curve& euler) {
    Sample(clip, clip.TrackFor(path).rotation, [&](float t) { return Quaternion::Euler(euler(t)); });
}

void Move(AnimationClip& clip, const std::string& path, const Curve& position) {
    Sample(clip, clip.TrackFor(path).position, position);
}

void Resize(AnimationClip& clip, const std::string& path, const Curve& scale) {
    Sample(clip, clip.TrackFor(path).scale, scale);
}

float Smooth(float x) {
    x = std::clamp(x, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// A value that holds at each key and eases to the next one over `ease`
// seconds before it; keys sorted by time, the last one held to the end.
float Held(float t, const std::vector<std::pair<float, float>>& keys, float ease) {
    float v = keys.front().second;
    for (size_t k = 1; k < keys.size(); ++k) {
        const float start = keys[k].first - ease;
        if (t < start) break;
        v = keys[k - 1].second + (keys[k].second - keys[k - 1].second) * Smooth((t - start) / ease);
    }
    return v;
}

// A jerk: up in 50 ms, then dying away over about `decay` seconds.
float Twitch(float t, float at, float decay) {
    const float d = t - at;
    if (d < 0.0f) return 0.0f;
    if (d < 0.05f) return d / 0.05f;
    return std::exp(-(d - 0.05f) * 3.0f / decay);
}

// Height of the hip joint over the floor when the thigh leans `thigh`
// degrees (negative: knee forward) and the knee bends `knee` degrees.
float StanceHeight(const BodyPlan& b, float thigh, float knee) {
    return b.thigh * std::cos(thigh * kDeg) + b.shin * std::cos((thigh + knee) * kDeg) + 0.05f;
}

// The hips and both leg joints share their height, so the legs stay on
// the body when it crouches or bobs.
void Height(AnimationClip& clip, const BodyPlan& b, const std::function<float(float)>& y) {
    Move(clip, kHips, [y](float t) { return Vector3(0.0f, y(t), 0.0f); });
    for (int s = 0; s < 2; ++s) {
        const float x = b.pelvisWidth * 0.36f * kSide[s];
        Move(clip, kLeg[s], [y, x](float t) { return Vector3(x, y(t), 0.0f); });
    }
}

// How one body moves in one gait. Angles in degrees: `lean` tips the trunk
// forward; `armAim` is where the arms point in the world (0 hanging, -90
// straight ahead); `headAim` the neck's lean in the world.
struct Gait {
    float stride;      // seconds per full stride (two footfalls)
    int strides;       // per clip
    float lean, legSwing, kneeLift, thighBias, kneeBias;
    float armAim, armSwing, armSpread, elbow, elbowSwing;
    bool forelegs;     // the arms walk too, in step with the opposite leg
    float hipsYaw, hipsRoll, bob, lift;
    float headAim, headSweep, headJitter, jaw;
};

void Walk(AnimationClip& clip, const BodyPlan& b, const Gait& g) {
    const float w = kTau / g.stride;
    const float L = clip.length;
    const float stance = StanceHeight(b, g.thighBias, g.kneeBias) + g.lift;
    Height(clip, b, [&](float t) {
        return stance + g.bob * (std::fabs(std::cos(w * t)) - 0.5f) +
               (g.lift > 0.0f ? 0.04f * std::sin(kTau * t / L) : 0.0f);
    });
    Turn(clip, kHips, [&](float t) {
        return Vector3(g.lean + 3.0f * std::sin(2.0f * w * t), g.hipsYaw * std::sin(w * t),
                       g.hipsRoll * std::sin(w * t));
    });
    Resize(clip, kTorso, [&](float t) {
        const float s = 1.0f + 0.02f * std::sin(2.0f * w * t);
        return Vector3(b.chestWidth * s, b.chestHeight, b.chestDepth * s);
    });
    for (int s = 0; s < 2; ++s) {
        const float phase = s == 0 ? 0.0f : 0.5f * kTau;
        Turn(clip, kLeg[s], [&](float t) {
            return Vector3(g.thighBias + g.legSwing * std::sin(w * t + phase), 0.0f,
                           3.0f * kSide[s]);
        });
        // The knee folds while the leg swings forward, straightens to land.
        Turn(clip, kKnee[s], [&](float t) {
            return Vector3(g.kneeBias + g.kneeLift * std::max(0.0f, -std::cos(w * t + phase)), 0, 0);
        });
        const float armPhase = phase + 0.5f * kTau;
        Turn(clip, kArm[s], [&](float t) {
            return Vector3(g.armAim - g.lean + g.armSwing * std::sin(w * t + armPhase), 0.0f,
                           g.armSpread * kSide[s]);
        });
        Turn(clip, kElbow[s], [&](float t) {
            const float swing = g.forelegs ? std::max(0.0f, -std::cos(w * t + armPhase))
                                           : 0.5f + 0.5f * std::sin(w * t + armPhase);
            return Vector3(g.elbow - g.elbowSwing * swing, 0.0f, 0.0f);
        });
        Turn(clip, kHand[s], [&](float t) {
            return Vector3(-12.0f + 6.0f * std::sin(w * t + armPhase), 0.0f, 0.0f);
        });
    }
    // The head sweeps once to each side over the clip, searching; the
    // jitter is a fast, uneven shiver.
    Turn(clip, kNeck, [&](float t) {
        const float sweep = g.headSweep * std::sin(kTau * t / L);
        const float jitter = g.headJitter * (std::sin(kTau * 13.0f * t / L) +
                                             0.6f * std::sin(kTau * 29.0f * t / L));
        return Vector3(g.headAim - g.lean + 2.0f * std::sin(2.0f * w * t), sweep + jitter,
                       6.0f + jitter * 0.7f);
    });
    // The head tips back up against the neck's lean, so the face looks ahead.
    Turn(clip, kHead, [&](float t) { return Vector3(8.0f - g.headAim + 2.0f * std::sin(w * t), 0, 0); });
    Turn(clip, kJaw, [&](float t) { return Vector3(g.jaw + 3.0f * std::sin(2.0f * w * t), 0, 0); });
    const float footfall = g.stride * 0.5f;
    for (int k = 0; k < 2 * g.strides; ++k)
        clip.AddEvent(footfall * (static_cast<float>(k) + 0.5f), "OnAnimEvent");
}

// Standing: a slow, heavy breath that swells the chest, a head that turns
// to listen, holds, and snaps back; a cock of the head; fingers that curl.
struct Stand {
    float length;
    int breaths;
    float lean, armAim, headAim;
    std::vector<std::pair<float, float>> headYaw;  // held turns of the head
    float turnEase;
    std::vector<float> twitches;  // times of a sudden jerk of the head
    float twitch;                 // its size, degrees
    float shiver;                 // a constant fast tremble of the head
};

void Idle(AnimationClip& clip, const BodyPlan& b, const Stand& s) {
    const float L = s.length;
    auto breath = [&](float t) { return std::sin(kTau * static_cast<float>(s.breaths) * t / L); };
    const float stance = StanceHeight(b, b.thighRest, b.kneeRest);
    Height(clip, b, [&](float t) { return stance - 0.02f + 0.02f * breath(t); });
    Turn(clip, kHips, [&](float t) {
        return Vector3(s.lean - 2.5f * breath(t), 0.0f, 1.5f * std::sin(kTau * t / L));
    });
    Resize(clip, kTorso, [&](float t) {
        const float swell = 1.0f + 0.045f * breath(t);
        return Vector3(b.chestWidth * swell, b.chestHeight * (1.0f + 0.015f * breath(t)),
                       b.chestDepth * swell);
    });
    auto jerk = [&](float t) {
        float sum = 0.0f;
        for (float at : s.twitches) sum += Twitch(t, at, 0.35f);
        return sum;
    };
    Turn(clip, kNeck, [&](float t) {
        const float shiver = s.shiver * (std::sin(kTau * 17.0f * t / L) +
                                         0.5f * std::sin(kTau * 31.0f * t / L));
        return Vector3(s.headAim - s.lean + 3.0f * breath(t) - 0.4f * s.twitch * jerk(t),
                       Held(t, s.headYaw, s.turnEase) + shiver,
                       10.0f + s.twitch * jerk(t) + shiver);
    });
    Turn(clip, kHead, [&](float t) { return Vector3(8.0f - s.headAim + 0.3f * s.twitch * jerk(t), 0, 0); });
    Turn(clip, kJaw, [&](float t) { return Vector3(6.0f + 5.0f * (0.5f + 0.5f * breath(t)), 0, 0); });
    for (int side = 0; side < 2; ++side) {
        const float phase = side == 0 ? 0.0f : 0.37f;
        Turn(clip, kArm[side], [&](float t) {
            return Vector3(s.armAim - s.lean + 2.5f * breath(t) +
                               3.0f * std::sin(kTau * (t / L + phase)),
                           0.0f, 4.0f * kSide[side]);
        });
        Turn(clip, kElbow[side], [&](float t) {
            return Vector3(-10.0f - 4.0f * std::sin(kTau * (2.0f * t / L + phase)), 0, 0);
        });
        // Each hand curls its claws once a cycle, at its own moment.
        const float curlAt = L * (side == 0 ? 0.3f : 0.72f);
        Turn(clip, kHand[side], [&](float t) {
            return Vector3(-10.0f + 35.0f * Twitch(t, curlAt, 0.6f), 0.0f, 0.0f);
        });
        Turn(clip, kLeg[side], [&](float) { return Vector3(b.thighRest, 0.0f, 4.0f * kSide[side]); });
        Turn(clip, kKnee[side], [&](float) { return Vector3(b.kneeRest, 0.0f, 0.0f); });
    }
}

// The kill: arms flung up and forward, head thrust at the prey, jaw wide.
void Attack(AnimationClip& clip, const BodyPlan& b) {
    const float t[] = {0.0f, 0.25f, 0.45f, 0.9f};
    const float armPitch[] = {-10.0f, -150.0f, -80.0f, -70.0f};
    const float armSpread[] = {6.0f, 35.0f, 10.0f, 8.0f};
    const float neckPitch[] = {0.0f, -25.0f, 30.0f, 20.0f};
    const float jaw[] = {5.0f, 35.0f, 40.0f, 30.0f};
    auto at = [&](const float* v, float time) {
        int k = 0;
        while (k < 2 && time >= t[k + 1]) ++k;
        const float u = Smooth((time - t[k]) / (t[k + 1] - t[k]));
        return v[k] + (v[k + 1] - v[k]) * u;
    };
    const float lean = b.hunch;
    const float hips[] = {lean, lean - 15.0f, lean + 15.0f, lean + 10.0f};
    for (int s = 0; s < 2; ++s)
        Turn(clip, kArm[s], [&](float time) {
            return Vector3(at(armPitch, time), 0.0f, at(armSpread, time) * kSide[s]);
        });
    Turn(clip, kNeck, [&](float time) { return Vector3(at(neckPitch, time) - lean * 0.6f, 0, 0); });
    Turn(clip, kHips, [&](float time) { return Vector3(at(hips, time), 0, 0); });
    Turn(clip, kJaw, [&](float time) { return Vector3(at(jaw, time), 0, 0); });
}

struct Motions {
    Stand idle;
    Gait walk, run;
};

Motions MotionsOf(MonsterBody body) {
    const BodyPlan& b = PlanOf(body);
    const float h = b.hunch;
    switch (body) {
        case MonsterBody::Stalker:
            return {
                .idle = {.length = 6.4f, .breaths = 3, .lean = h, .armAim = 2.0f, .headAim = 62.0f,
                         .headYaw = {{0.0f, 0.0f}, {1.5f, 40.0f}, {2.9f, -6.0f}, {4.5f, -42.0f},
                                     {6.2f, 0.0f}},
                         .turnEase = 0.7f, .twitches = {2.75f, 5.1f}, .twitch = 22.0f,
                         .shiver = 0.6f},
                // A slow lope, the head sweeping the hall.
                .walk = {.stride = 1.25f, .strides = 2, .lean = h + 6.0f, .legSwing = 26.0f,
                         .kneeLift = 40.0f, .thighBias = b.thighRest, .kneeBias = b.kneeRest,
                         .armAim = 4.0f, .armSwing = 16.0f, .armSpread = 5.0f, .elbow = -12.0f,
                         .elbowSwing = 12.0f, .forelegs = false, .hipsYaw = 7.0f, .hipsRoll = 4.0f,
                         .bob = 0.07f, .lift = 0.0f, .headAim = 60.0f, .headSweep = 34.0f,
                         .headJitter = 0.0f, .jaw = 5.0f},
                // Bent low and fast, arms out for the prey, jaw open, head locked on.
                .run = {.stride = 0.6f, .strides = 1, .lean = h + 24.0f, .legSwing = 46.0f,
                        .kneeLift = 75.0f, .thighBias = -22.0f, .kneeBias = 34.0f,
                        .armAim = -42.0f, .armSwing = 14.0f, .armSpread = 16.0f, .elbow = -28.0f,
                        .elbowSwing = 10.0f, .forelegs = false, .hipsYaw = 5.0f, .hipsRoll = 3.0f,
                        .bob = 0.12f, .lift = 0.0f, .headAim = 50.0f, .headSweep = 0.0f,
                        .headJitter = 0.8f, .jaw = 26.0f},
            };
        case MonsterBody::Crawler:
            return {
                // Crouched on its haunches, knuckles on the floor; the head
                // darts from side to side and never stops trembling.
                .idle = {.length = 5.2f, .breaths = 4, .lean = h + 6.0f, .armAim = 6.0f, .headAim = 30.0f,
                         .headYaw = {{0.0f, 0.0f}, {0.9f, -30.0f}, {1.6f, 28.0f}, {2.8f, 28.0f},
                                     {3.4f, -12.0f}, {5.0f, 0.0f}},
                         .turnEase = 0.18f, .twitches = {1.2f, 2.2f, 3.9f}, .twitch = 30.0f,
                         .shiver = 1.6f},
                .walk = {.stride = 1.3f, .strides = 2, .lean = h + 12.0f, .legSwing = 22.0f,
                         .kneeLift = 35.0f, .thighBias = b.thighRest, .kneeBias = b.kneeRest,
                         .armAim = 4.0f, .armSwing = 22.0f, .armSpread = 8.0f, .elbow = -25.0f,
                         .elbowSwing = 30.0f, .forelegs = true, .hipsYaw = 10.0f, .hipsRoll = 6.0f,
                         .bob = 0.05f, .lift = 0.0f, .headAim = -20.0f, .headSweep = 30.0f,
                         .headJitter = 1.2f, .jaw = 10.0f},
                // On all fours, the trunk level, scuttling.
                .run = {.stride = 0.5f, .strides = 1, .lean = 78.0f, .legSwing = 38.0f,
                        .kneeLift = 60.0f, .thighBias = -48.0f, .kneeBias = 80.0f,
                        .armAim = 8.0f, .armSwing = 34.0f, .armSpread = 12.0f, .elbow = -30.0f,
                        .elbowSwing = 40.0f, .forelegs = true, .hipsYaw = 6.0f, .hipsRoll = 8.0f,
                        .bob = 0.08f, .lift = 0.0f, .headAim = 5.0f, .headSweep = 0.0f,
                        .headJitter = 2.0f, .jaw = 30.0f},
            };
        case MonsterBody::Brute:
            return {
                // Heavy breaths, a slow turn of the sunk head, one shudder.
                .idle = {.length = 7.2f, .breaths = 3, .lean = h, .armAim = 0.0f, .headAim = 30.0f,
                         .headYaw = {{0.0f, 0.0f}, {2.2f, 25.0f}, {4.0f, 25.0f}, {5.6f, -20.0f},
                                     {7.0f, 0.0f}},
                         .turnEase = 1.2f, .twitches = {4.4f}, .twitch = 14.0f, .shiver = 0.0f},
                // A lumbering walk that rolls the shoulders.
                .walk = {.stride = 1.6f, .strides = 2, .lean = h + 4.0f, .legSwing = 20.0f,
                         .kneeLift = 30.0f, .thighBias = b.thighRest, .kneeBias = b.kneeRest,
                         .armAim = 2.0f, .armSwing = 14.0f, .armSpread = 12.0f, .elbow = -10.0f,
                         .elbowSwing = 8.0f, .forelegs = false, .hipsYaw = 12.0f,
                         .hipsRoll = 7.0f, .bob = 0.09f, .lift = 0.0f, .headAim = 34.0f,
                         .headSweep = 24.0f, .headJitter = 0.0f, .jaw = 4.0f},
                // A charge: head down, arms spread to grab.
                .run = {.stride = 0.72f, .strides = 1, .lean = h + 20.0f, .legSwing = 40.0f,
                        .kneeLift = 60.0f, .thighBias = -18.0f, .kneeBias = 28.0f,
                        .armAim = -45.0f, .armSwing = 14.0f, .armSpread = 32.0f, .elbow = -30.0f,
                        .elbowSwing = 10.0f, .forelegs = false, .hipsYaw = 9.0f, .hipsRoll = 6.0f,
                        .bob = 0.14f, .lift = 0.0f, .headAim = 30.0f, .headSweep = 0.0f,
                        .headJitter = 0.5f, .jaw = 22.0f},
            };
        case MonsterBody::Apparition:
            break;
    }
    // The apparition floats off the floor, legs trailing, arms reaching
    // ahead, its head shuddering.
    const Gait rush = {.stride = 0.8f, .strides = 1, .lean = 18.0f, .legSwing = 5.0f,
                       .kneeLift = 10.0f, .thighBias = 16.0f, .kneeBias = 36.0f,
                       .armAim = -82.0f, .armSwing = 5.0f, .armSpread = 10.0f, .elbow = -6.0f,
                       .elbowSwing = 4.0f, .forelegs = false, .hipsYaw = 3.0f, .hipsRoll = 2.0f,
                       .bob = 0.0f, .lift = 0.18f, .headAim = 10.0f, .headSweep = 0.0f,
                       .headJitter = 3.5f, .jaw = 34.0f};
    return {
        .idle = {.length = 4.0f, .breaths = 2, .lean = h, .armAim = 0.0f, .headAim = 14.0f,
                 .headYaw = {{0.0f, 0.0f}, {1.4f, 20.0f}, {2.8f, -20.0f}, {3.9f, 0.0f}},
                 .turnEase = 0.3f, .twitches = {1.0f, 2.6f}, .twitch = 28.0f, .shiver = 2.0f},
        .walk = rush,
        .run = rush,
    };
}

}  // namespace

std::shared_ptr<const AnimatorController> MakeMonsterAnimations(MonsterBody body) {
    const BodyPlan& b = PlanOf(body);
    const Motions m = MotionsOf(body);
    auto c = std::make_shared<AnimatorController>(std::string("Monster") + BodyName(body));
    const auto clipLength = [](const Gait& g) { return g.stride * static_cast<float>(g.strides); };
    Idle(c->AddState("MonsterIdle", m.idle.length, true), b, m.idle);
    Walk(c->AddState("MonsterWalk", clipLength(m.walk), true), b, m.walk);
    Walk(c->AddState("MonsterRun", clipLength(m.run), true), b, m.run);
    Attack(c->AddState("MonsterAttack", 0.9f, false), b);
    c->SetDefaultState(0, "MonsterIdle");
    return c;
}

}  // namespace karvoth
