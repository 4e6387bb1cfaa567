/*
 * Holds the fixed table of body proportions, colours and rest angles, and the lookups into it. A
 * monster type number goes through BodyOfType to become a MonsterBody, and PlanOf uses that value
 * directly as an index into the table. BuildMonsterModel reads the plan it gets back to size,
 * place and colour the parts. The table is constant after it is built, so callers share one copy.
 */
#include "content/MonsterBodies.h"

#include <algorithm>
#include <array>

namespace karvoth {

namespace {

// Built on the first call, so code that runs during static initialisation still finds it filled.
const std::array<BodyPlan, kMonsterBodyCount>& Plans() {
    // Rows must stay in the order of the MonsterBody enumerators, since lookup goes by position
    // and does not consult the body field. Keep thigh + shin close to hipsY, because Leg hangs
    // both from the hip: the Stalker's 0.70 + 0.64 = 1.34 under a hip at 1.38 puts the foot near
    // the model's origin. A skinGlow above zero also makes PaletteFor choose the ghost's skin and
    // hair.
    static const std::array<BodyPlan, kMonsterBodyCount> plans = {{
        {.body = MonsterBody::Stalker,
         // Dark, wet, bruised skin: lost in the dark, a sheen in the flashlight.
         .skin = Color(0.11f, 0.10f, 0.09f, 1.0f),
         .eye = Color(1.0f, 0.06f, 0.02f, 1.0f),
         .skinGlow = 0.0f,
         .eyes = EyeStyle::Pair,
         .hipsY = 1.38f, .pelvisWidth = 0.36f,
         .chestY = 0.86f, .chestWidth = 0.56f, .chestHeight = 0.62f, .chestDepth = 0.38f,
         .shoulderY = 1.12f, .shoulderX = 0.27f,
         .neckLength = 0.2f,
         .skullWidth = 0.28f, .skullHeight = 0.4f, .skullLength = 0.46f,
         .jawDrop = 0.16f,
         .upperArm = 0.8f, .foreArm = 0.78f, .hand = 0.18f, .finger = 0.3f, .armThickness = 0.1f,
         .fingers = 4,
         .thigh = 0.7f, .shin = 0.64f, .legThickness = 0.14f,
         .hunch = 30.0f, .thighRest = -16.0f, .kneeRest = 30.0f},
        {.body = MonsterBody::Crawler,
         // Waxy, bloodless skin that shows in the beam; eyes that shine back.
         .skin = Color(0.2f, 0.19f, 0.14f, 1.0f),
         .eye = Color(1.0f, 0.74f, 0.1f, 1.0f),
         .skinGlow = 0.0f,
         .eyes = EyeStyle::Cluster,
         .hipsY = 1.2f, .pelvisWidth = 0.28f,
         .chestY = 0.8f, .chestWidth = 0.4f, .chestHeight = 0.72f, .chestDepth = 0.28f,
         .shoulderY = 1.1f, .shoulderX = 0.21f,
         .neckLength = 0.42f,
         .skullWidth = 0.22f, .skullHeight = 0.3f, .skullLength = 0.56f,
         .jawDrop = 0.26f,
         .upperArm = 0.74f, .foreArm = 0.72f, .hand = 0.16f, .finger = 0.4f, .armThickness = 0.07f,
         .fingers = 4,
         .thigh = 0.62f, .shin = 0.58f, .legThickness = 0.1f,
         .hunch = 48.0f, .thighRest = -40.0f, .kneeRest = 70.0f},
        {.body = MonsterBody::Brute,
         // Raw, flayed red-brown hide, sewn up where it split.
         .skin = Color(0.15f, 0.062f, 0.048f, 1.0f),
         .eye = Color(0.86f, 0.95f, 0.8f, 1.0f),
         .skinGlow = 0.0f,
         .eyes = EyeStyle::OneSewn,
         .hipsY = 1.22f, .pelvisWidth = 0.56f,
         .chestY = 0.84f, .chestWidth = 1.02f, .chestHeight = 0.82f, .chestDepth = 0.58f,
         .shoulderY = 1.0f, .shoulderX = 0.52f,
         // A small head sunk between the shoulders, short forearms.
         .neckLength = 0.02f,
         .skullWidth = 0.27f, .skullHeight = 0.3f, .skullLength = 0.32f,
         .jawDrop = 0.12f,
         .upperArm = 0.62f, .foreArm = 0.5f, .hand = 0.26f, .finger = 0.17f, .armThickness = 0.24f,
         .fingers = 3,
         .thigh = 0.62f, .shin = 0.56f, .legThickness = 0.28f,
         .hunch = 18.0f, .thighRest = -10.0f, .kneeRest = 18.0f},
        {.body = MonsterBody::Apparition,
         // Pale, almost white, and faintly glowing.
         .skin = Color(0.72f, 0.72f, 0.68f, 1.0f),
         .eye = Color(0.55f, 0.85f, 1.0f, 1.0f),
         .skinGlow = 0.25f,
         .eyes = EyeStyle::Pair,
         .hipsY = 1.42f, .pelvisWidth = 0.3f,
         .chestY = 0.84f, .chestWidth = 0.46f, .chestHeight = 0.6f, .chestDepth = 0.3f,
         .shoulderY = 1.1f, .shoulderX = 0.23f,
         .neckLength = 0.24f,
         .skullWidth = 0.27f, .skullHeight = 0.4f, .skullLength = 0.38f,
         .jawDrop = 0.3f,
         .upperArm = 0.78f, .foreArm = 0.76f, .hand = 0.18f, .finger = 0.34f, .armThickness = 0.075f,
         .fingers = 4,
         .thigh = 0.72f, .shin = 0.66f, .legThickness = 0.1f,
         .hunch = 8.0f, .thighRest = -4.0f, .kneeRest = 8.0f},
    }};
    return plans;
}

}  // namespace

MonsterBody BodyOfType(int typeOfMonster) {
    // Clamping comes before the shift to zero-based: 0 becomes 1 and gives Stalker, 3 gives Brute,
    // 9 becomes 4 and gives Apparition.
    return static_cast<MonsterBody>(std::clamp(typeOfMonster, 1, kMonsterBodyCount) - 1);
}

const char* BodyName(MonsterBody body) {
    // Without a default case, compilers can warn when a new enumerator has no name here.
    switch (body) {
        case MonsterBody::Stalker: return "Stalker";
        case MonsterBody::Crawler: return "Crawler";
        case MonsterBody::Brute: return "Brute";
        case MonsterBody::Apparition: return "Apparition";
    }
    // Reached only by a value cast from outside the enumerators.
    return "Stalker";
}

// The reference stays valid until static objects are destroyed at exit, so callers may keep it.
// The index is not range-checked: pass one of the four enumerators, as BodyOfType does.
const BodyPlan& PlanOf(MonsterBody body) {
    return Plans()[static_cast<size_t>(body)];
}

}  // namespace karvoth
