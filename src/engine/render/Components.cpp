// Registration of the render components with their engine's RenderSystem and
// the small amount of geometry they answer themselves.
#include <algorithm>
#include <cmath>

#include "engine/core/Engine.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/RenderSystem.h"
#include "engine/render/TextMesh.h"

namespace karvoth {

namespace {

// Adds on enable; removes through GetSystem so that a teardown never
// creates a system just to unregister from it.
template <class T>
void Join(T* self, bool& registered) {
    // Repeated enables must not add the component twice, so the flag is set only after Add and
    // checked here first.
    if (registered) return;
    Rendering(self->engine()).Add(self);
    registered = true;
}

// OnDisable and OnDestroy both call this. Whichever comes first clears the flag, so the second
// call does nothing. The flag is also cleared when no RenderSystem exists, which lets a later
// enable join again.
template <class T>
void Leave(T* self, bool& registered) {
    if (!registered) return;
    if (auto* rs = self->engine().template GetSystem<RenderSystem>()) rs->Remove(self);
    registered = false;
}

// Half sizes of each primitive before the transform's scale, so a capsule is 1 wide and 2 tall.
// Plane and Quad are flat along one axis. bounds() relies on these values enclosing the mesh.
Vector3 UnitExtents(PrimitiveType p) {
    switch (p) {
        case PrimitiveType::Box:
            return {0.5f, 0.5f, 0.5f};
        case PrimitiveType::Plane:
            return {0.5f, 0.0f, 0.5f};
        case PrimitiveType::Quad:
            return {0.5f, 0.5f, 0.0f};
        case PrimitiveType::Sphere:
            return {0.5f, 0.5f, 0.5f};
        case PrimitiveType::Capsule:
        case PrimitiveType::Cylinder:
        case PrimitiveType::Limb:
        case PrimitiveType::Claw:
            return {0.5f, 1.0f, 0.5f};
        case PrimitiveType::RibCage:
            return {0.53f, 0.53f, 0.53f};
    }
    return {0.5f, 0.5f, 0.5f};
}

}  // namespace

// ------------------------------------------------------------ MeshRenderer

Material& MeshRenderer::material() {
    // Only the first call copies. Later calls return that same instance, so edits accumulate on it
    // and other renderers keep the material they shared. A renderer with no material gets a new
    // "Default" one instead of a null dereference.
    if (!ownsInstance_) {
        sharedMaterial_ = sharedMaterial_ ? std::make_shared<Material>(*sharedMaterial_)
                                          : std::make_shared<Material>("Default");
        ownsInstance_ = true;
    }
    return *sharedMaterial_;
}

// Takes the world-space box around the eight transformed corners, so it stays axis-aligned and
// grows as the object turns: a unit Box rotated 45 degrees about y reaches about 0.707 in x and z
// instead of 0.5.
Bounds MeshRenderer::bounds() const {
    const Transform& t = transform();
    Matrix4x4 world = Matrix4x4::TRS(t.position(), t.rotation(), t.lossyScale());
    Vector3 e = UnitExtents(mesh);
    // Starts inside out so that the first corner replaces both limits.
    Vector3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
    for (int i = 0; i < 8; ++i) {
        // Each bit of i picks the sign on one axis; i = 5 (binary 101) gives +x, -y, +z.
        Vector3 corner{center.x + ((i & 1) ? e.x : -e.x), center.y + ((i & 2) ? e.y : -e.y),
                       center.z + ((i & 4) ? e.z : -e.z)};
        Vector3 w = world.MultiplyPoint3x4(corner);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y), std::min(lo.z, w.z)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y), std::max(hi.z, w.z)};
    }
    return {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

void MeshRenderer::OnEnable() {
    Join(this, registered_);
}
void MeshRenderer::OnDisable() {
    Leave(this, registered_);
}
void MeshRenderer::OnDestroy() {
    Leave(this, registered_);
}

// ------------------------------------------------------------------ Camera

int Camera::pixelWidth() const {
    auto* rs = engine().GetSystem<RenderSystem>();
    int w = rs ? rs->screenWidth() : engine().platform().screenWidth;
    // At least one pixel, because aspect() and the screen conversions divide by this size.
    return std::max(1, static_cast<int>(std::lround(w * rectWidth)));
}

int Camera::pixelHeight() const {
    auto* rs = engine().GetSystem<RenderSystem>();
    int h = rs ? rs->screenHeight() : engine().platform().screenHeight;
    return std::max(1, static_cast<int>(std::lround(h * rectHeight)));
}

float Camera::aspect() const {
    // Uses the viewport's shape, not the screen's: the left half of 1920x1080 gives 960 / 1080,
    // about 0.89.
    return static_cast<float>(pixelWidth()) / static_cast<float>(pixelHeight());
}

Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::View(transform().position(), transform().rotation());
}

Matrix4x4 Camera::projectionMatrix() const {
    return Matrix4x4::Perspective(fieldOfView, aspect(), nearClipPlane, farClipPlane);
}

Ray Camera::ViewportPointToRay(Vector2 v) const {
    float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    // A point on the plane one unit ahead, where tanHalf is half the view's height. With a 60
    // degree field of view, the top centre (0.5, 1) becomes (0, 0.577, 1).
    Vector3 local{(v.x * 2.0f - 1.0f) * tanHalf * aspect(), (v.y * 2.0f - 1.0f) * tanHalf, 1.0f};
    Quaternion rot = transform().rotation();
    // Starts on the near plane, as a pick through the screen should.
    Vector3 origin = transform().position() + rot * (local * nearClipPlane);
    return Ray(origin, rot * local);
}

Ray Camera::ScreenPointToRay(Vector2 p) const {
    // pixelWidth / rectWidth recovers the full screen width, so the subtracted term is the
    // viewport's left edge in pixels. With rectX and rectWidth 0.5 on 1920 pixels, x = 1440 gives
    // (1440 - 960) / 960 = 0.5.
    Vector2 v{(p.x - rectX * pixelWidth() / std::max(rectWidth, 1e-6f)) / pixelWidth(),
              (p.y - rectY * pixelHeight() / std::max(rectHeight, 1e-6f)) / pixelHeight()};
    return ViewportPointToRay(v);
}

Vector3 Camera::WorldToViewportPoint(Vector3 world) const {
    Vector3 local = worldToCameraMatrix().MultiplyPoint3x4(world);
    float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    float z = local.z;
    // Avoids dividing by zero in the eye's own plane; the returned z stays unmodified. Behind the
    // camera the negative divisor mirrors x and y, so callers need to check z's sign.
    float dz = std::fabs(z) < 1e-6f ? 1e-6f : z;
    float x = local.x / (dz * tanHalf * aspect());
    float y = local.y / (dz * tanHalf);
    return {x * 0.5f + 0.5f, y * 0.5f + 0.5f, z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 world) const {
    Vector3 v = WorldToViewportPoint(world);
    return {v.x * pixelWidth(), v.y * pixelHeight(), v.z};
}

Vector3 Camera::ScreenToWorldPoint(Vector3 p) const {
    float tanHalf = std::tan(fieldOfView * Mathf::Deg2Rad * 0.5f);
    float vx = p.x / pixelWidth() * 2.0f - 1.0f, vy = p.y / pixelHeight() * 2.0f - 1.0f;
    // The view widens linearly with depth, hence the factor p.z, which is measured along the
    // forward axis and not along the ray. A depth of 0 yields the camera's position.
    Vector3 local{vx * tanHalf * aspect() * p.z, vy * tanHalf * p.z, p.z};
    return transform().position() + transform().rotation() * local;
}

void Camera::OnEnable() {
    Join(this, registered_);
}
void Camera::OnDisable() {
    Leave(this, registered_);
}
void Camera::OnDestroy() {
    Leave(this, registered_);
}

// ------------------------------------------------------------------- Light

void Light::OnEnable() {
    Join(this, registered_);
}
void Light::OnDisable() {
    Leave(this, registered_);
}
void Light::OnDestroy() {
    Leave(this, registered_);
}

// ------------------------------------------------------- PostProcessVolume

float PostProcessVolume::effectiveWeight() const {
    // A disabled or inactive volume counts as 0 whatever its weight; otherwise a weight of 1.5
    // counts as 1.
    if (!isActiveAndEnabled()) return 0.0f;
    return std::clamp(weight, 0.0f, 1.0f);
}

void PostProcessVolume::OnEnable() {
    Join(this, registered_);
}
void PostProcessVolume::OnDisable() {
    Leave(this, registered_);
}
void PostProcessVolume::OnDestroy() {
    Leave(this, registered_);
}

// ---------------------------------------------------------------- TextMesh

void TextMesh::OnEnable() {
    Join(this, registered_);
}
void TextMesh::OnDisable() {
    Leave(this, registered_);
}
void TextMesh::OnDestroy() {
    // Add was given a raw pointer to this component, so it must be withdrawn before the component
    // is gone, even if OnDisable did not run.
    Leave(this, registered_);
}

}  // namespace karvoth
