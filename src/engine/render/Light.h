#pragma once
#include "engine/core/Component.h"
#include "engine/math/Color.h"

namespace karvoth {

enum class LightType { Spot, Point, Directional };
enum class LightShadows { None, Hard, Soft };
// A pattern a point light casts on what it lights: None, or the shadow of a
// wire guard around its bulb (a caged lamp's bars on the floor and walls).
enum class LightCookie { None, Cage };

// A light at its object's placement; spot and directional lights shine
// along the object's +z. Put the flashlight's spot on a child of the camera
// so it follows the view. Only spot lights cast shadows (one shadow map per
// frame, for the brightest shadowed spot: the local flashlight).
class Light : public Component {
public:
    Light() = default;
    explicit Light(LightType type) : type(type) {}

    LightType type = LightType::Point;
    Color color = Color::white();
    float intensity = 1.0f;
    // Distance at which the light has faded to nothing (spot and point).
    float range = 10.0f;
    // Full cone angle in degrees (spot).
    float spotAngle = 40.0f;
    // Inner cone, as a fraction of the full cone, inside which light is full.
    float innerSpotFraction = 0.6f;
    LightShadows shadows = LightShadows::None;
    LightCookie cookie = LightCookie::None;  // point lights
    float shadowStrength = 1.0f;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool registered_ = false;
};

}  // namespace karvoth
