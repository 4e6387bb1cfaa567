#pragma once
#include "engine/core/Component.h"
#include "engine/math/Bounds.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"
#include "engine/render/Material.h"

namespace karvoth {

// The shapes the level builder makes. Unit sizes, centred on the object:
// Box 1x1x1; Plane 1x1 in x/z facing +y; Quad 1x1 in x/y facing -z;
// Sphere diameter 1; Capsule height 2 and diameter 1 along y;
// Cylinder height 2 and diameter 1 along y. The transform's scale sizes them.
// The organic shapes of creatures fill the same box as the capsule, height 2
// along y: Limb, a limb segment diameter 1 at its top joint tapering to half
// that at the bottom, with a muscle swell below the top; Claw, a horn diameter
// 1 at the top narrowing to a point at the bottom. RibCage is a sphere of
// diameter 1 ridged with ribs (they stand out to 0.53 from the centre).
// Composite props are several objects, each with its own renderer.
enum class PrimitiveType { Box, Plane, Quad, Sphere, Capsule, Cylinder, Limb, Claw, RibCage };
inline constexpr int kPrimitiveTypeCount = 9;

enum class ShadowCastingMode {
    Off,          // seen, casts no shadow
    On,           // seen and casts a shadow
    ShadowsOnly,  // invisible, but its shadow is cast (a dead hero's body)
};

// Draws one primitive with one material at its object's placement.
// Registers with the engine's RenderSystem while enabled and active.
class MeshRenderer : public Component {
public:
    MeshRenderer() = default;
    explicit MeshRenderer(PrimitiveType mesh, MaterialPtr material = nullptr)
        : mesh(mesh), sharedMaterial_(std::move(material)) {}

    PrimitiveType mesh = PrimitiveType::Box;
    // Offset of the shape from the object's origin, in local units before scale.
    Vector3 center;
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    bool receiveShadows = true;
    // Drawing order among transparent surfaces of the same queue (higher later).
    int sortingOrder = 0;
    // A promise that this renderer never moves and keeps its look (walls,
    // floors, ceilings, fixed furniture): a back end may merge it with others
    // of the same look into one mesh at load. One that moves or changes
    // anyway is taken out of its batch and drawn alone from then on.
    bool isStatic = false;

    // The material shared with other renderers; nullptr draws a default grey.
    const MaterialPtr& sharedMaterial() const { return sharedMaterial_; }
    void SetSharedMaterial(MaterialPtr m) {
        sharedMaterial_ = std::move(m);
        ownsInstance_ = false;
    }
    // This renderer's own copy of its material, made on first use, so edits
    // affect only this renderer.
    Material& material();
    // Same as SetSharedMaterial: assigning a material replaces the look.
    void SetMaterial(MaterialPtr m) { SetSharedMaterial(std::move(m)); }

    bool isVisible() const {
        return isActiveAndEnabled() && shadowCastingMode != ShadowCastingMode::ShadowsOnly;
    }
    // World-space box around the shape.
    Bounds bounds() const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    MaterialPtr sharedMaterial_;
    bool ownsInstance_ = false;
    bool registered_ = false;
};

}  // namespace karvoth
