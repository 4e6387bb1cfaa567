/*
 * Turns a Look and a level style into what the renderer needs: a primitive mesh, a material, and
 * for lamps no shadow. AddLook joins the two lookups, MeshFor and MaterialFor, and puts the result
 * on an object. The style colours only the looks built through Styled; the others carry fixed
 * colours, so keys, safes or batteries look alike in every level. The last two functions work on
 * an object already dressed and return changed copies of its material without applying them.
 */
#include "content/LevelLooks.h"

#include "content/LevelStyle.h"

#include "engine/core/GameObject.h"
#include "engine/render/Light.h"
#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/TextMesh.h"

namespace karvoth {

namespace {
// `shade` scales the colour channels only, alpha stays 1. One style surface can so serve several
// looks: a wood red of 0.5 gives 0.6 on a drawer (1.2) and 0.425 on a wardrobe (0.85). Nothing is
// clamped here, so a channel above about 0.83 passes 1 on a drawer.
MaterialPtr Styled(const char* name, const SurfaceStyle& s, float shade = 1.0f) {
    auto m = MakeMaterial(name, Color(s.color.r * shade, s.color.g * shade, s.color.b * shade, 1.0f),
                          s.texture);
    m->textureScale = s.textureScale;
    m->smoothness = s.smoothness;
    return m;
}

// The switch has no default, which lets a compiler warn when a new Look lacks its case. A value
// that matches no case drops out of the switch and gets the plain white material at the end.
MaterialPtr MaterialFor(Look look, const LevelStyle& style) {
    switch (look) {
        case Look::Wall:
            return Styled("Wall", style.wall);
        case Look::Floor:
            return Styled("Floor", style.floor);
        case Look::Door:
            return Styled("Door", style.door);
        case Look::KeyCard:
            return MakeMaterial("KeyCard", Color(0.9f, 0.75f, 0.1f, 1.0f));
        case Look::SafeKey:
            return MakeMaterial("SafeKey", Color(0.75f, 0.75f, 0.8f, 1.0f), TextureKind::Metal);
        case Look::Battery:
            return MakeMaterial("Battery", Color(0.1f, 0.6f, 0.2f, 1.0f));
        case Look::Oxygen:
            return MakeMaterial("Oxygen", Color(0.2f, 0.4f, 0.9f, 1.0f), TextureKind::Metal);
        case Look::Note:
            return MakeMaterial("Note", Color(0.92f, 0.9f, 0.82f, 1.0f));
        case Look::Capsule:
            return MakeMaterial("Capsule", Color(0.6f, 0.9f, 0.9f, 1.0f), TextureKind::Metal);
        case Look::CapsuleGlow: {
            // A soft column of light: added over what is behind it, brightest
            // where it faces the eye and fading out at its outline.
            auto m = MakeMaterial("CapsuleGlow", Color(0.14f, 0.6f, 0.5f, 1.0f), TextureKind::Noise);
            m->textureScale = 3.0f;
            m->blend = MaterialBlend::Additive;
            m->renderQueue = 3000;
            m->unlit = true;
            m->softEdge = 2.5f;
            return m;
        }
        case Look::Safe:
            return MakeMaterial("Safe", Color(0.25f, 0.27f, 0.3f, 1.0f), TextureKind::Metal);
        case Look::SafeDoor:
            return MakeMaterial("SafeDoor", Color(0.3f, 0.32f, 0.36f, 1.0f), TextureKind::Metal);
        case Look::Drawer:
            return Styled("Drawer", style.wood, 1.2f);
        case Look::Wardrobe:
            return Styled("Wardrobe", style.wood, 0.85f);
        case Look::Monster:
            return MakeMaterial("Monster", Color(0.15f, 0.05f, 0.05f, 1.0f), TextureKind::Fabric);
        case Look::Lamp:
        // Real and fake lamps share this material, and also their mesh and shadow setting, so
        // nothing about the body tells them apart; only a light added separately can.
        case Look::FakeLamp: {
            auto m = MakeMaterial("Lamp", Color(1.0f, 0.95f, 0.8f, 1.0f));
            m->emissionColor = Color(1.0f, 0.9f, 0.7f, 1.0f);
            m->emissionIntensity = 1.5f;
            return m;
        }
        case Look::Screamer:
            return MakeMaterial("Screamer", Color(0.9f, 0.9f, 0.9f, 1.0f));
        case Look::Marker:
            return MakeMaterial("Marker", Color(1.0f, 0.0f, 1.0f, 1.0f));
        case Look::Ceiling:
            return Styled("Ceiling", style.ceiling);
        case Look::Wood:
            return Styled("Wood", style.wood);
        case Look::Metal:
            return Styled("Metal", style.metal);
        case Look::Rust: {
            auto m = MakeMaterial("Rust", Color(0.38f, 0.26f, 0.18f, 1.0f), TextureKind::RustedMetal);
            m->textureScale = 2.0f;
            return m;
        }
        case Look::Fabric:
            return Styled("Fabric", style.fabric);
        case Look::Trim:
            return Styled("Trim", style.trim);
        case Look::Paper:
            return MakeMaterial("Paper", Color(0.75f, 0.73f, 0.66f, 1.0f));
        case Look::Cardboard:
            return MakeMaterial("Cardboard", Color(0.55f, 0.42f, 0.26f, 1.0f), TextureKind::Noise);
        case Look::Crate:
            return MakeMaterial("Crate", Color(0.50f, 0.38f, 0.22f, 1.0f), TextureKind::Planks);
        case Look::Dark:
            return MakeMaterial("Dark", Color(0.08f, 0.08f, 0.09f, 1.0f));
        case Look::Red:
            return MakeMaterial("Red", Color(0.55f, 0.06f, 0.05f, 1.0f), TextureKind::Metal);
        case Look::Decal: {
            // Decals line up with the world: one sheet of motifs per 4 units,
            // a motif to each 2 x 2 quarter (a cell of the map). One material
            // for all of them, so a room's paint and grime merge into one draw.
            auto m = MakeMaterial("Decal", Color::white(), TextureKind::Decals);
            // 0.25 sheets per unit is one sheet per 4 units, so a 2-unit cell spans half a sheet
            // each way, exactly one motif. With another cell size the motifs would no longer fall
            // one to a cell.
            m->textureScale = 0.25f;
            m->smoothness = 0.3f;
            return m;
        }
        case Look::NightGlass: {
            auto m = MakeMaterial("NightGlass", Color(0.04f, 0.05f, 0.07f, 1.0f));
            m->emissionColor = Color(0.16f, 0.22f, 0.34f, 1.0f);
            m->emissionIntensity = 0.18f;
            m->smoothness = 0.9f;
            return m;
        }
    }
    return MakeMaterial("Default", Color::white());
}

// The shape follows from the look alone, so whatever is given Rust or Red becomes a cylinder. A
// new Look that is not listed here becomes a box without any warning.
PrimitiveType MeshFor(Look look) {
    switch (look) {
        case Look::Monster:
        case Look::Screamer:
        case Look::Oxygen:
            return PrimitiveType::Capsule;
        case Look::Battery:
        case Look::Rust:
        case Look::Red:
            return PrimitiveType::Cylinder;
        case Look::Lamp:
        case Look::FakeLamp:
            return PrimitiveType::Sphere;
        default:
            return PrimitiveType::Box;
    }
}
}  // namespace

// `size` replaces the object's local scale, so anything parented under the object is scaled with
// it. `center` moves only the drawn mesh and leaves the transform's position alone.
void AddLook(GameObject& obj, Look look, Vector3 size, Vector3 center, const LevelStyle* style) {
    const LevelStyle& s = style ? *style : StyleForLevel("");
    auto* r = obj.AddComponent<MeshRenderer>(MeshFor(look), MaterialFor(look, s));
    r->center = center;
    obj.transform().SetLocalScale(size);
    // A lamp's own sphere, if it cast shadows, would block a point light placed inside it.
    if (look == Look::Lamp || look == Look::FakeLamp) r->shadowCastingMode = ShadowCastingMode::Off;
}

void AddLampLight(GameObject& obj, float range, float intensity, Color color) {
    auto* l = obj.AddComponent<Light>(LightType::Point);
    l->color = color;
    l->range = range;
    l->intensity = intensity;
}

void AddLabel(GameObject& obj, const std::string& text) {
    auto* t = obj.AddComponent<TextMesh>();
    t->text = text;
    t->characterSize = 0.05f;
    t->bold = true;
}

// Works on a copy because other objects may hold the same material, and changing it in place would
// light them all up. The caller does the swap and needs to keep the old material to swap back.
std::shared_ptr<Material> HighlightSurface(GameObject& visual) {
    auto* r = visual.GetComponent<MeshRenderer>();
    if (!r || !r->sharedMaterial()) return nullptr;
    auto m = std::make_shared<Material>(*r->sharedMaterial());
    m->name += "Selected";
    // Replaces any glow the surface already had: a lamp's intensity of 1.5 becomes 0.6 in the
    // copy.
    m->emissionColor = Color(1.0f, 0.95f, 0.7f, 1.0f);
    m->emissionIntensity = 0.6f;
    return m;
}

// A copy for the same reason as in HighlightSurface. It is unlit so that the object keeps its
// colour where no lamp reaches it, and the glow settings are taken over unchanged.
std::shared_ptr<Material> ThroughWallsSurface(GameObject& visual) {
    auto* r = visual.GetComponent<MeshRenderer>();
    if (!r || !r->sharedMaterial()) return nullptr;
    auto m = std::make_shared<Material>(*r->sharedMaterial());
    m->name += "ThroughWalls";
    m->seeThroughWalls = true;
    m->unlit = true;
    return m;
}

}  // namespace karvoth
