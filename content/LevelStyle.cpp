/*
 * Builds four complete level looks and picks one by level name. Each themed builder starts from a
 * copy of the plain style and overwrites its fields, so whatever it leaves alone keeps the plain
 * value. The finished styles are shared constants: StyleForLevel makes them once and hands out
 * references, so callers read them without owning a copy.
 */
#include "content/LevelStyle.h"

namespace karvoth {

namespace {

// Serves both as the fallback look and as the base of the themed ones. Fields not set here keep
// the struct's defaults, such as lamp intensity 1.2, fog density 0.06, no dressing and an empty
// door plate.
LevelStyle Plain() {
    LevelStyle s;
    s.name = "Plain";
    // The braces fill colour, pattern, repeats per unit and smoothness in that order. A missing
    // smoothness becomes 0.2.
    s.wall = {Color(0.42f, 0.40f, 0.38f), TextureKind::Concrete, 1.0f};
    s.floor = {Color(0.30f, 0.30f, 0.32f), TextureKind::Tiles, 1.0f};
    s.ceiling = {Color(0.28f, 0.29f, 0.28f), TextureKind::Concrete, 1.0f};
    s.door = {Color(0.45f, 0.30f, 0.18f), TextureKind::Planks, 1.0f};
    s.wood = {Color(0.40f, 0.27f, 0.16f), TextureKind::Wood, 1.0f};
    s.metal = {Color(0.45f, 0.46f, 0.48f), TextureKind::Metal, 1.0f, 0.6f};
    s.fabric = {Color(0.35f, 0.33f, 0.28f), TextureKind::Fabric, 1.0f};
    // Same colour and pattern as the wall, so trim does not stand out in the plain look.
    s.trim = {Color(0.42f, 0.40f, 0.38f), TextureKind::Concrete, 1.0f};
    s.lampLight = Color(1.0f, 0.92f, 0.78f);
    // Equal to the ordinary lamp colour, so flickering lamps differ here by their flicker and not
    // by their hue.
    s.emergencyLight = Color(1.0f, 0.92f, 0.78f);
    s.ambient = Color(0.02f, 0.02f, 0.025f);
    s.fog = Color(0.0f, 0.0f, 0.0f);
    s.tint = Color::white();
    return s;
}

// A holding wing: cells behind bars, green institutional paint flaking off
// concrete, steel doors, cold tubes that buzz, a red emergency circuit.
LevelStyle HoldingWing() {
    LevelStyle s = Plain();
    s.name = "Holding wing";
    // Each braced assignment replaces the whole surface, so an omitted smoothness goes back to 0.2
    // and does not come from Plain(). A scale of 0.25 makes one repeat span 1 / 0.25 = 4 units,
    // the default wall height of a LevelMap.
    s.wall = {Color(0.50f, 0.58f, 0.52f), TextureKind::PaintedConcrete, 0.25f};
    // At 0.5 one repeat spans 2 units, the width of a default map cell.
    s.floor = {Color(0.36f, 0.37f, 0.36f), TextureKind::Concrete, 0.5f};
    s.ceiling = {Color(0.30f, 0.33f, 0.32f), TextureKind::Concrete, 0.5f};
    s.door = {Color(0.34f, 0.44f, 0.46f), TextureKind::RustedMetal, 0.5f, 0.45f};
    s.wood = {Color(0.36f, 0.30f, 0.22f), TextureKind::Wood, 1.0f};
    s.metal = {Color(0.40f, 0.46f, 0.48f), TextureKind::RustedMetal, 1.0f, 0.5f};
    s.fabric = {Color(0.30f, 0.34f, 0.30f), TextureKind::Fabric, 1.0f};
    s.trim = {Color(0.24f, 0.32f, 0.30f), TextureKind::RustedMetal, 1.0f, 0.4f};
    s.lampLight = Color(0.70f, 0.92f, 1.0f);
    s.emergencyLight = Color(1.0f, 0.22f, 0.16f);
    s.lampIntensity = 1.3f;
    s.ambient = Color(0.012f, 0.024f, 0.03f);
    s.fog = Color(0.0f, 0.005f, 0.008f);
    s.fogDensity = 0.06f;
    // Tint channels may go above 1, as blue does here.
    s.tint = Color(0.86f, 1.0f, 1.06f);
    s.doorPlate = "CELL ";
    s.stencil = Color(0.85f, 0.82f, 0.62f);
    // Numbering starts at 101 with the prefix above, which ends in a space to keep the number
    // apart from the word.
    s.firstDoorNumber = 101;
    s.dressing = LevelDressing::HoldingWing;
    s.cagedLamps = true;
    return s;
}

// A hospital ward: cream tiles to shoulder height, stained plaster, green
// linoleum, a suspended ceiling, the yellow of old sodium tubes.
LevelStyle Ward() {
    LevelStyle s = Plain();
    s.name = "Ward";
    s.wall = {Color(0.74f, 0.72f, 0.56f), TextureKind::WallTiles, 0.25f, 0.45f};
    s.floor = {Color(0.44f, 0.52f, 0.40f), TextureKind::Linoleum, 0.5f, 0.35f};
    s.ceiling = {Color(0.62f, 0.60f, 0.50f), TextureKind::CeilingPanels, 0.5f};
    s.door = {Color(0.62f, 0.58f, 0.44f), TextureKind::Planks, 0.5f, 0.3f};
    s.wood = {Color(0.50f, 0.40f, 0.26f), TextureKind::Wood, 1.0f};
    s.metal = {Color(0.70f, 0.70f, 0.64f), TextureKind::RustedMetal, 1.0f, 0.55f};
    s.fabric = {Color(0.62f, 0.64f, 0.56f), TextureKind::Fabric, 1.0f};
    s.trim = {Color(0.40f, 0.48f, 0.36f), TextureKind::Linoleum, 1.0f};
    s.lampLight = Color(1.0f, 0.84f, 0.48f);
    s.emergencyLight = Color(0.55f, 1.0f, 0.45f);
    s.lampIntensity = 1.25f;
    s.ambient = Color(0.03f, 0.026f, 0.012f);
    s.fog = Color(0.008f, 0.006f, 0.002f);
    s.fogDensity = 0.065f;
    s.tint = Color(1.07f, 1.0f, 0.78f);
    s.doorPlate = "WARD ";
    s.stencil = Color(0.25f, 0.3f, 0.5f);
    s.firstDoorNumber = 1;
    // Caged lamps are not set in this style, so they stay off as in Plain().
    s.dressing = LevelDressing::Ward;
    return s;
}

// A pump station: cinder block and plate steel, rust everywhere, tread
// plate underfoot, the orange of sodium lamps and red emergency lights.
LevelStyle PumpStation() {
    LevelStyle s = Plain();
    s.name = "Pump station";
    s.wall = {Color(0.52f, 0.42f, 0.34f), TextureKind::Bricks, 0.5f};
    s.floor = {Color(0.40f, 0.35f, 0.31f), TextureKind::TreadPlate, 0.5f, 0.5f};
    s.ceiling = {Color(0.28f, 0.24f, 0.21f), TextureKind::RustedMetal, 0.5f};
    s.door = {Color(0.52f, 0.30f, 0.20f), TextureKind::RustedMetal, 0.5f, 0.4f};
    s.wood = {Color(0.38f, 0.26f, 0.16f), TextureKind::Wood, 1.0f};
    s.metal = {Color(0.46f, 0.40f, 0.34f), TextureKind::RustedMetal, 1.0f, 0.5f};
    s.fabric = {Color(0.34f, 0.28f, 0.22f), TextureKind::Fabric, 1.0f};
    s.trim = {Color(0.55f, 0.40f, 0.12f), TextureKind::RustedMetal, 1.0f, 0.4f};
    s.lampLight = Color(1.0f, 0.58f, 0.28f);
    s.emergencyLight = Color(1.0f, 0.12f, 0.06f);
    s.lampIntensity = 1.35f;
    s.ambient = Color(0.03f, 0.01f, 0.006f);
    s.fog = Color(0.009f, 0.0025f, 0.001f);
    // The densest haze of the four styles, paired with the strongest lamps.
    s.fogDensity = 0.07f;
    s.tint = Color(1.1f, 0.9f, 0.78f);
    s.doorPlate = "PUMP ";
    s.stencil = Color(0.95f, 0.78f, 0.2f);
    s.firstDoorNumber = 1;
    s.dressing = LevelDressing::PumpStation;
    s.cagedLamps = true;
    return s;
}

}  // namespace

const LevelStyle& StyleForLevel(std::string_view levelName) {
    // Function statics are built on the first call and live until the program ends, so a returned
    // reference stays valid however long a caller keeps it.
    static const LevelStyle plain = Plain(), wing = HoldingWing(), ward = Ward(),
                            pumps = PumpStation();
    // The match is exact and case-sensitive: "level1" or "Level10" falls through to the plain
    // style.
    if (levelName == "Level1") return wing;
    if (levelName == "Level2") return ward;
    if (levelName == "Level3") return pumps;
    return plain;
}

}  // namespace karvoth
