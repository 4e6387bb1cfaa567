#pragma once
// Scene-object helpers: copies of templates, finding, counting and
// destroying objects by name or tag, picking 2D objects at a point.
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace karvoth {
class Engine;
class GameObject;
class Transform;
struct Template;
}  // namespace karvoth

namespace karvoth::UniScrs {

// A copy of the template at Position, turned by Angle degrees about z; with
// isFlipX the x of its local scale is negated. Null when the template has no builder.
GameObject* CreateObject(Engine& engine, const Template& _Template, Vector3 Position, float Angle,
                         bool isFlipX);

// A copy under the object named "Canvas", keeping its world placement, then
// local position = Position, anchored position = (Position.x, Position.y)
// and local scale = Scale, or (1, 1, 1) when Scale.x is 0. Without a
// "Canvas" the copy stays at the top of the scene with the same values.
GameObject* CreateUIObject(Engine& engine, const Template& _Template, Vector3 Position, float Angle,
                           Vector3 Scale);
// As CreateUIObject, but parented to "Canvas" without keeping the world
// placement and then placed at the world (screen) position Position.
GameObject* CreateUIObject2(Engine& engine, const Template& _Template, Vector3 Position,
                            float Angle, Vector3 Scale);

// `parent` itself or its first descendant (depth first, inactive ones
// included) named `name`; null when none or when parent is null.
GameObject* FindObject(GameObject* parent, std::string_view name);

// Active objects named `obj` (objects destroyed this frame count until its end).
int CountObjects(Engine& engine, std::string_view obj);
int CountObjectsWithTag(Engine& engine, std::string_view tag);
// Destroys (at the end of the frame) every active object with the tag.
void DestroyObjectsWithTag(Engine& engine, std::string_view tag);
// Destroys the first active object with the tag that is not already being
// destroyed this frame, if any.
void DestroyObjectWithTag(Engine& engine, std::string_view tag);
// Placements of the active objects with that tag, in creation order.
std::vector<Transform*> FindTransformsWithTag(Engine& engine, std::string_view name);

// The object of the first 2D collider (creation order) containing pos.
GameObject* GetObjectByPointS(Engine& engine, Vector2 pos);
// The same, skipping objects whose tag is in tags_except (empty: no filter).
GameObject* GetObjectByPointS(Engine& engine, Vector2 pos,
                              const std::vector<std::string>& tags_except);
// The first one whose tag is in tags_need (empty: any).
GameObject* GetObjectByPointTag(Engine& engine, Vector2 pos,
                                const std::vector<std::string>& tags_need);

// The point probed next to this_object's box collider: along each axis, a
// positive pos component reaches that far beyond the collider's far edge, a
// negative one beyond its near edge, 0 probes the collider's centre. The
// corners are turned by the object's local rotation (scale is not applied).
// Null-safe: (the position) when the object has no BoxCollider2D.
Vector2 ProbePoint(const GameObject& this_object, Vector2 pos);
// The first object other than this_object whose 2D collider contains the
// probe point; null when none or when this_object has no BoxCollider2D.
GameObject* GetObjectByPoint(GameObject& this_object, Vector2 pos);
// The same, skipping objects whose name is in names_except (empty: no filter).
GameObject* GetObjectByPoint(GameObject& this_object, Vector2 pos,
                             const std::vector<std::string>& names_except);

}  // namespace karvoth::UniScrs
