#pragma once
#include <memory>
#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class GameObject;
class Material;
struct LevelStyle;

// How level objects look: renderers, lights and labels. Kept apart from the
// builder so that the render model and the physics model are never needed in
// the same file.
enum class Look {
    Wall,
    Floor,
    Door,
    KeyCard,
    SafeKey,
    Battery,
    Oxygen,
    Note,
    Capsule,
    CapsuleGlow,  // a revival capsule's column of light
    Safe,
    SafeDoor,
    Drawer,
    Wardrobe,
    Monster,
    Lamp,
    FakeLamp,
    Screamer,
    Marker,
    Ceiling,
    Wood,
    Metal,
    Rust,
    Fabric,
    Paper,
    Cardboard,
    Crate,
    Dark,
    Red,
    Trim,  // door frames, skirting, signs' backs: the level's accent
    NightGlass,  // a window onto the night: dark, with a faint cold glow
    Decal,       // paint and grime on walls and floors, in the decal sheet's own colours
};

// Walls, floors, ceilings, doors and furniture take their colours and
// patterns from `style` (the plain default when null).
void AddLook(GameObject& obj, Look look, Vector3 size, Vector3 center = {},
             const LevelStyle* style = nullptr);
void AddLampLight(GameObject& obj, float range, float intensity,
                  Color color = Color(1.0f, 0.92f, 0.78f, 1.0f));
void AddLabel(GameObject& obj, const std::string& text);

// Surfaces an item swaps to, made from the look of `visual` (an object that
// got AddLook): lit up while the hero aims at it, or drawn over the walls (a
// revival capsule seen by a dead player). Null when `visual` has no look.
std::shared_ptr<Material> HighlightSurface(GameObject& visual);
std::shared_ptr<Material> ThroughWallsSurface(GameObject& visual);

}  // namespace karvoth
