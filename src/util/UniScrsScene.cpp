/*
 * Copies templates into the scene, looks objects up by name or tag, and picks 2D objects at a
 * point. No state is kept between calls, so a result reflects the scene at that moment. Both
 * interface variants share one path: instantiate, attach to the canvas if there is one, then write
 * position and scale. Picking beside an object runs in two stages: ProbePoint turns a signed
 * offset into a world point, then GetObjectByPoint walks the colliders there and returns the first
 * that passes its filters.
 */
#include "util/UniScrsScene.h"

#include <algorithm>

#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"
#include "engine/physics2d/Physics2DWorld.h"
#include "engine/ui/RectTransform.h"

namespace karvoth::UniScrs {

namespace {

bool Contains(const std::vector<std::string>& list, const std::string& s) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

// Only x decides: (0, 2, 2) becomes (1, 1, 1), while (2, 0, 1) passes through unchanged.
Vector3 ScaleOrOne(Vector3 s) {
    return s.x == 0.0f ? Vector3::one() : s;
}

Quaternion AboutZ(float angle) {
    return Quaternion::Euler(0.0f, 0.0f, angle);
}

}  // namespace

GameObject* CreateObject(Engine& engine, const Template& _Template, Vector3 Position, float Angle,
                         bool isFlipX) {
    GameObject* obj = engine.Instantiate(_Template, Position, AboutZ(Angle));
    // The flip negates the scale the copy came with, so (2, 1, 1) becomes (-2, 1, 1) and a
    // template that is already mirrored turns back.
    if (obj && isFlipX) {
        Vector3 s = obj->transform().localScale();
        obj->transform().SetLocalScale({-s.x, s.y, s.z});
    }
    return obj;
}

GameObject* CreateUIObject(Engine& engine, const Template& _Template, Vector3 Position, float Angle,
                           Vector3 Scale) {
    GameObject* obj = engine.Instantiate(_Template, Position, AboutZ(Angle));
    if (!obj) return nullptr;
    Transform& t = obj->transform();
    if (GameObject* canvas = engine.Find("Canvas")) t.SetParent(&canvas->transform(), true);
    // Local values are measured from the parent, so they are written after parenting; a SetParent
    // that keeps the world placement would recompute anything set earlier. Without a canvas, local
    // and world position are the same.
    t.SetLocalPosition(Position);
    if (auto* rt = obj->GetComponent<RectTransform>()) rt->anchoredPosition = Position.xy();
    t.SetLocalScale(ScaleOrOne(Scale));
    return obj;
}

GameObject* CreateUIObject2(Engine& engine, const Template& _Template, Vector3 Position,
                            float Angle, Vector3 Scale) {
    GameObject* obj = engine.Instantiate(_Template, Position, AboutZ(Angle));
    if (!obj) return nullptr;
    Transform& t = obj->transform();
    if (GameObject* canvas = engine.Find("Canvas")) t.SetParent(&canvas->transform(), false);
    // This must follow SetParent, which here lets the canvas's own transform shift the copy.
    t.SetPosition(Position);
    t.SetLocalScale(ScaleOrOne(Scale));
    // Interface elements are placed by their RectTransform: a world position
    // on an overlay is a screen point, so put the element's pivot there.
    if (auto* rt = obj->GetComponent<RectTransform>()) rt->SetScreenPosition(Position.xy());
    return obj;
}

GameObject* FindObject(GameObject* parent, std::string_view name) {
    if (!parent) return nullptr;
    if (parent->name() == name) return parent;
    // A match deep below the first child wins over a direct second child, because each branch is
    // searched to its end before the next.
    for (Transform* child : parent->transform().children())
        if (GameObject* found = FindObject(&child->gameObject(), name)) return found;
    return nullptr;
}

int CountObjects(Engine& engine, std::string_view obj) {
    int n = 0;
    for (GameObject* o : engine.AllObjects())
        if (o->name() == obj && o->activeInHierarchy()) ++n;
    return n;
}

int CountObjectsWithTag(Engine& engine, std::string_view tag) {
    return static_cast<int>(engine.FindGameObjectsWithTag(tag).size());
}

void DestroyObjectsWithTag(Engine& engine, std::string_view tag) {
    for (GameObject* o : engine.FindGameObjectsWithTag(tag)) engine.Destroy(o);
}

void DestroyObjectWithTag(Engine& engine, std::string_view tag) {
    // Objects stay findable until the end of the frame; skip the ones already
    // going so that each call removes one more.
    for (GameObject* o : engine.FindGameObjectsWithTag(tag))
        if (!o->isPendingDestroy()) return engine.Destroy(o);
}

std::vector<Transform*> FindTransformsWithTag(Engine& engine, std::string_view name) {
    std::vector<Transform*> out;
    for (GameObject* o : engine.FindGameObjectsWithTag(name)) out.push_back(&o->transform());
    return out;
}

GameObject* GetObjectByPointS(Engine& engine, Vector2 pos) {
    BoxCollider2D* c = Physics2D(engine).OverlapPoint(pos);
    return c ? &c->gameObject() : nullptr;
}

GameObject* GetObjectByPointS(Engine& engine, Vector2 pos,
                              const std::vector<std::string>& tags_except) {
    // An empty exclusion list needs no special case: Contains finds nothing in it, so the first
    // hit passes.
    for (BoxCollider2D* c : Physics2D(engine).OverlapPointAll(pos))
        if (!Contains(tags_except, c->gameObject().tag())) return &c->gameObject();
    return nullptr;
}

GameObject* GetObjectByPointTag(Engine& engine, Vector2 pos,
                                const std::vector<std::string>& tags_need) {
    // The empty list is tested explicitly, since Contains on it is false and would reject every
    // hit.
    for (BoxCollider2D* c : Physics2D(engine).OverlapPointAll(pos))
        if (tags_need.empty() || Contains(tags_need, c->gameObject().tag()))
            return &c->gameObject();
    return nullptr;
}

// Worked example: a 2 by 1 box without offset, on an unturned object at (5, 3), with pos (0.5, 0)
// gives x = 5 + 1 + 0.5 = 6.5 and y = 3. Turned by 90 degrees, the box reaches only 0.5 along x,
// so x becomes 6.
Vector2 ProbePoint(const GameObject& this_object, Vector2 pos) {
    Vector3 p = this_object.transform().position();
    const auto* box = this_object.GetComponent<BoxCollider2D>();
    if (!box) return p.xy();
    Quaternion r = this_object.transform().localRotation();
    float w = box->size.x, h = box->size.y, ox = box->offset.x, oy = box->offset.y;
    const Vector2 corners[4] = {{ox - w / 2, oy + h / 2},
                                {ox + w / 2, oy + h / 2},
                                {ox - w / 2, oy - h / 2},
                                {ox + w / 2, oy - h / 2}};
    // The first corner replaces these zeros. Keeping them would stretch the range to the object's
    // position whenever the offset puts the box wholly to one side: corners from 2 to 4 must give
    // a minimum of 2, not 0.
    float minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        Vector2 c = (r * Vector3(corners[i])).xy();
        minX = i == 0 ? c.x : std::min(minX, c.x);
        maxX = i == 0 ? c.x : std::max(maxX, c.x);
        minY = i == 0 ? c.y : std::min(minY, c.y);
        maxY = i == 0 ? c.y : std::max(maxY, c.y);
    }
    Vector2 center = (r * Vector3(ox, oy, 0.0f)).xy();
    // The component d keeps its sign, so adding it moves outward from either edge.
    auto axis = [](float start, float mn, float mx, float mid, float d) {
        if (d > 0.0f) return start + mx + d;
        if (d < 0.0f) return start + mn + d;
        return start + mid;
    };
    return {axis(p.x, minX, maxX, center.x, pos.x), axis(p.y, minY, maxY, center.y, pos.y)};
}

GameObject* GetObjectByPoint(GameObject& this_object, Vector2 pos) {
    return GetObjectByPoint(this_object, pos, {});
}

GameObject* GetObjectByPoint(GameObject& this_object, Vector2 pos,
                             const std::vector<std::string>& names_except) {
    // Checked before probing, because ProbePoint falls back to the object's own position and would
    // then pick whatever lies there.
    if (!this_object.GetComponent<BoxCollider2D>()) return nullptr;
    Vector2 probe = ProbePoint(this_object, pos);
    for (BoxCollider2D* c : Physics2D(this_object.engine()).OverlapPointAll(probe)) {
        GameObject& o = c->gameObject();
        // With pos (0, 0) the probe is the centre of this object's own collider, so it would
        // otherwise find itself.
        if (&o == &this_object) continue;
        if (!names_except.empty() && Contains(names_except, o.name())) continue;
        return &o;
    }
    return nullptr;
}

}  // namespace karvoth::UniScrs
