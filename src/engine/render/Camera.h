#pragma once
#include "engine/core/Component.h"
#include "engine/math/Color.h"
#include "engine/math/Ray.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/render/Matrix4x4.h"

namespace karvoth {

// A perspective eye at its object's placement, looking along +z.
// Screen points are in pixels of the output, origin at the bottom-left,
// y up (as the input system reports the mouse and fingers).
// The main camera is the first enabled camera tagged "MainCamera", else the
// enabled camera with the highest depth.
class Camera : public Component {
public:
    // Vertical field of view in degrees.
    float fieldOfView = 60.0f;
    float nearClipPlane = 0.05f;
    float farClipPlane = 200.0f;
    // Cameras draw in increasing depth; the highest-depth camera wins main.
    int depth = 0;
    Color backgroundColor = Color(0.0f, 0.0f, 0.0f, 1.0f);
    // Viewport in 0..1 of the output (x, y from bottom-left, width, height).
    float rectX = 0.0f, rectY = 0.0f, rectWidth = 1.0f, rectHeight = 1.0f;

    int pixelWidth() const;
    int pixelHeight() const;
    float aspect() const;

    Matrix4x4 worldToCameraMatrix() const;
    Matrix4x4 projectionMatrix() const;

    Ray ScreenPointToRay(Vector2 screenPoint) const;
    Ray ScreenPointToRay(Vector3 screenPoint) const { return ScreenPointToRay(screenPoint.xy()); }
    Ray ViewportPointToRay(Vector2 viewportPoint) const;
    // x, y in pixels, z the distance in front of the camera (negative: behind).
    Vector3 WorldToScreenPoint(Vector3 world) const;
    Vector3 WorldToViewportPoint(Vector3 world) const;
    // z is the distance in front of the camera.
    Vector3 ScreenToWorldPoint(Vector3 screenPoint) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    bool registered_ = false;
};

}  // namespace karvoth
