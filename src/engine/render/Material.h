#pragma once
#include <memory>
#include <string>

#include "engine/math/Color.h"

namespace karvoth {

// Surface patterns the renderer generates itself (levels ship no image files).
enum class TextureKind {
    None,      // plain colour
    Concrete,  // speckled grey noise (walls, floors)
    Bricks,
    Planks,  // wood boards (doors, drawers, wardrobes)
    Tiles,   // square floor tiles
    Metal,   // brushed streaks (safes, lamps)
    Fabric,  // fine weave
    Checker,
    Noise,
    PaintedConcrete,  // two-tone institutional paint, peeling to concrete, with stains
    WallTiles,        // small glazed tiles with grimy grout and water stains
    RustedMetal,      // plate steel with rust blooms and streaks
    Linoleum,         // speckled sheet floor, scuffed and stained
    TreadPlate,       // diamond-pattern steel floor of plant rooms
    CeilingPanels,    // suspended ceiling tiles in a grid, some stained
    Wood,             // fine-grained furniture wood
    // Decals, drawn only where the pattern covers (its alpha), in their own
    // colours: paint and grime laid over walls and floors. A tile is a 2 x 2
    // sheet: low, claw scratches and a dark splash; high, arrows to +u and -u.
    Decals,
    // Creature skin: blotches and bruises, veins standing up under it, fine
    // wrinkles and pores, so a body is not smooth plastic in the beam.
    Flesh,
};

// Patterns drawn as decals: the surface is left out where they do not cover.
inline bool IsDecal(TextureKind k) { return k == TextureKind::Decals; }

// How a surface is blended and depth tested.
enum class MaterialBlend {
    Opaque,
    Transparent,  // alpha blended, drawn after opaque surfaces
    Additive,     // glows, sparks
};

// A surface look shared by renderers. Renderers hold it through a shared
// pointer: changing a shared material changes every renderer that uses it
// (MeshRenderer::material() makes a private copy first).
class Material {
public:
    Material() = default;
    explicit Material(std::string name, Color color = Color::white(),
                      TextureKind texture = TextureKind::None)
        : name(std::move(name)), color(color), texture(texture) {}

    std::string name;
    Color color = Color::white();
    TextureKind texture = TextureKind::None;
    // Pattern repeats per world unit.
    float textureScale = 1.0f;
    // Added light; a lit lamp's bulb glows, a dark one does not.
    Color emissionColor = Color::black();
    float emissionIntensity = 0.0f;
    // 0 = matte, 1 = polished (specular highlight from the flashlight).
    float smoothness = 0.2f;
    MaterialBlend blend = MaterialBlend::Opaque;
    // Drawn over everything, ignoring walls (a revival capsule seen by a dead
    // player, a spotted monster behind a wall).
    bool seeThroughWalls = false;
    // Not lit: shows its colour as is (screens, labels).
    bool unlit = false;
    // Unlit only: above 0 the surface fades toward its outline, by the facing
    // to the eye raised to this power, so a sphere reads as a soft glow (a
    // lamp's halo, a glowing eye, a spark).
    float softEdge = 0.0f;
    // Lit only: how much the outline, where the surface turns away from the
    // eye, is lifted toward the haze's colour, so a dark body's shape reads
    // against the fog of an unlit hall (0 = none; about 1 a faint edge, not a
    // glow).
    float rim = 0.0f;
    // Drawing order bucket: lower first; 2000 opaque, 3000 transparent.
    int renderQueue = 2000;

    Color emission() const { return emissionColor * emissionIntensity; }
};

using MaterialPtr = std::shared_ptr<Material>;

inline MaterialPtr MakeMaterial(std::string name, Color color,
                                TextureKind texture = TextureKind::None) {
    return std::make_shared<Material>(std::move(name), color, texture);
}

}  // namespace karvoth
