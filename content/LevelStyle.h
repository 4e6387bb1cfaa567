#pragma once
#include <string>
#include <string_view>

#include "engine/math/Color.h"
#include "engine/render/Material.h"

namespace karvoth {

// A surface of a level's style: its colour, pattern and how often the
// pattern repeats per unit.
struct SurfaceStyle {
    Color color;
    TextureKind texture = TextureKind::None;
    float textureScale = 1.0f;
    float smoothness = 0.2f;
};

// Which dressing of furniture and fittings a level's style places
// (content/LevelDecor.h).
enum class LevelDressing { None, HoldingWing, Ward, PumpStation };

// How one level looks and is lit, whatever its map: each level is its own
// place (a holding wing, a hospital ward, a pump station), told by its
// palette, its materials, its lamps and its haze.
struct LevelStyle {
    std::string name;
    SurfaceStyle wall, floor, ceiling, door, wood, metal, fabric, trim;
    Color lampLight;      // ordinary ceiling lamps
    Color emergencyLight; // flickering lamps: the ones still on the emergency circuit
    float lampIntensity = 1.2f;
    Color ambient;
    Color fog;
    float fogDensity = 0.06f;
    Color tint;  // the colour cast of the whole picture
    // Door plates: a prefix before each door's number ("CELL 1", "WARD 2").
    std::string doorPlate;
    int firstDoorNumber = 1;
    Color stencil = Color::white();  // the paint of the door numbers
    LevelDressing dressing = LevelDressing::None;
    // Ceiling lamps in wire guards, whose bars the lamp casts on the room.
    bool cagedLamps = false;
};

// The style of the level of that name ("Level1"...); any other map (the
// menu's corridor, the lobby, a test map) gets the plain default.
const LevelStyle& StyleForLevel(std::string_view levelName);

}  // namespace karvoth
