#pragma once
#include <memory>
#include <vector>

#include "content/MonsterBodies.h"
#include "engine/audio/AudioClip.h"
#include "engine/render/Material.h"

namespace karvoth {

class Engine;
class GameObject;

// The roaming monsters' bodies and the screamers' apparition: primitives
// under a "MonsterModel" pivot at the feet, posed by the monster motions
// through these child paths (all under "MonsterModel/"):
//   Hips, Hips/Torso, Hips/Neck, Hips/Neck/Head (with EyeL, EyeR and the
//   "Jaw"), Hips/ArmL and Hips/ArmR (each with "Elbow", "Elbow/Hand"),
//   LegL and LegR (each with "Knee").
// Each body has its own build and colours (MonsterBodies.h); the tallest
// stands about 2.8 units hunched, well over a hero's 1.8.
inline constexpr float kMonsterHeight = 2.8f;

// Builds the model under `parent`; returns the "MonsterModel" pivot. The
// first renderer is the skin.
GameObject* BuildMonsterModel(Engine& engine, GameObject& parent, MonsterBody body);

// The look of a spotted monster hidden behind a wall: a glowing silhouette
// drawn through walls.
MaterialPtr MonsterSpottedMaterial();
// A lamp's dark bulb (flickering lamps and burst fake lamps).
MaterialPtr DarkLampMaterial();

// A ceiling lamp's shade and cord (up to the ceiling `toCeiling` above it),
// with a wire guard round the bulb when `caged`, under `mount`: an object of
// their own at the lamp, apart from the lamp (whose bulb darkens when it
// flickers or bursts), so the level may merge them with its structure. The
// glow around the bulb goes under its light, so that it goes dark with the
// light, and takes the light's colour.
void AddLampFixture(Engine& engine, GameObject& mount, GameObject& light, float toCeiling,
                    Color glowColor = Color(1.0f, 0.86f, 0.62f, 1.0f), bool caged = false);

// Builds the spark particles under a fake lamp's "Sparks" object.
void BuildSparks(Engine& engine, GameObject& sparks);

// Scare sounds: the screamers' shrieks and the sound traps' whispers, knocks
// and moans (synthesised, the same on every machine).
std::vector<AudioClipPtr> MakeScreamerClips();
std::vector<AudioClipPtr> MakeScareTrapClips();

}  // namespace karvoth
