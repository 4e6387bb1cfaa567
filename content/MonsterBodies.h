#pragma once
// The kinds of monster body: proportions, colours and eyes. One table
// serves the model (MonsterLooks), its motions (Animations) and the
// jump-scare face a kill shows (Pictures), so a monster and its face can
// never drift apart.
#include "engine/math/Color.h"

namespace karvoth {

// A roaming monster of type T wears body T - 1; the screamers' apparition
// is the fourth. A kill by type T shows scare picture T - 1: the face of
// the same body.
enum class MonsterBody {
    Stalker,     // type 1: tall, hunched, arms to the shins, two red eyes
    Crawler,     // type 2: gaunt, long-limbed, runs on all fours, four yellow eyes
    Brute,       // type 3: broad and heavy, one eye sewn shut, one milky eye
    Apparition,  // the screamers' pale ghost, blue eyes, hair over its face
};
inline constexpr int kMonsterBodyCount = 4;

// Types outside 1..4 take the nearest one.
MonsterBody BodyOfType(int typeOfMonster);
// The scare picture that shows this body's face (0 .. kMonsterBodyCount-1).
inline int ScarePictureOf(MonsterBody body) {
    return static_cast<int>(body);
}
const char* BodyName(MonsterBody body);

enum class EyeStyle {
    Pair,        // two slanted eyes
    Cluster,     // a big pair with a small pair above
    OneSewn,     // the left eye sewn shut, the right one milky and staring
};

// How a body looks; lengths in units, measured on the standing model.
struct BodyPlan {
    MonsterBody body;
    // Colours: the skin as lit by a lamp, the glow of the eyes.
    Color skin;
    Color eye;
    float skinGlow;  // the apparition's own faint light; 0 for the living
    EyeStyle eyes;
    // Trunk.
    float hipsY;          // hip joint above the feet, standing straight
    float pelvisWidth;
    float chestY;         // centre of the rib cage above the hips
    float chestWidth, chestHeight, chestDepth;
    float shoulderY, shoulderX;  // shoulder joints, from the hips
    // Neck and head.
    float neckLength;
    float skullWidth, skullHeight, skullLength;
    float jawDrop;        // how far the open jaw hangs
    // Limbs.
    float upperArm, foreArm, hand, finger, armThickness;
    int fingers;
    float thigh, shin, legThickness;
    // Rest stance of the motions (degrees): forward lean of the trunk,
    // thigh forward and knee bend when standing.
    float hunch, thighRest, kneeRest;
};

const BodyPlan& PlanOf(MonsterBody body);

}  // namespace karvoth
