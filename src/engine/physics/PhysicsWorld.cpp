/*
 * Runs 3D physics on Bullet: it mirrors enabled colliders, bodies and joints as Bullet objects,
 * answers ray and sphere queries and advances the simulation. Placement flows both ways: Sync
 * copies transforms into Bullet before a step or a frame's first query, and FixedStep writes the
 * poses of simulated bodies back. A registered collider is either a collision object of its own or
 * the shape of a body, and the registration code moves it between the two. Queries share one
 * filter and get from Bullet's objects to components through the user pointer, so a component must
 * be unregistered before it dies.
 */
#include "engine/physics/PhysicsWorld.h"

#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Joint.h"
#include "engine/physics/PhysicsInternal.h"
#include "engine/physics/Rigidbody.h"

namespace karvoth {

namespace {

// Rays are finite in Bullet; this is far beyond any level.
constexpr float kMaxRayLength = 100000.0f;

// The pointer is stored as a Collider* by MakeStandalone and BuildBody, and must be read back as
// exactly that type. The temporary probe of SphereTouching has none and gives null.
Collider* ColliderOf(const btCollisionObject* o) {
    return o ? static_cast<Collider*>(o->getUserPointer()) : nullptr;
}

// The common filter of every query: layer in mask, triggers on request,
// live and enabled.
bool Accepts(const Collider* c, int layerMask, QueryTriggers triggers) {
    // Tested at query time on the component itself, so a changed layer or trigger setting counts
    // without touching Bullet's own filter groups.
    if (!c) return false;
    if (!LayerMask::Contains(layerMask, c->gameObject().layer())) return false;
    if (c->isTrigger() && triggers == QueryTriggers::Ignore) return false;
    return c->isActiveAndEnabled() && !c->isPendingDestroy();
}

// Positions from the network or a broken transform must not reach Bullet.
bool Finite(Vector3 v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vector3 AbsScale(Vector3 s) {
    return {std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)};
}

// Where the segment from..to enters the box, as a fraction of its length;
// 2 (beyond its end) when it misses. A start inside gives 0.
btScalar EntryFraction(const btVector3& from, const btVector3& to, const btVector3& lo,
                       const btVector3& hi) {
    // Narrows the range of the segment that lies inside the box, one axis at a time. From x = 0 to
    // x = 10 against a box spanning 4 to 6 the range becomes 0.4 to 0.6, and 0.4 is returned.
    btScalar t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        const btScalar d = to[i] - from[i];
        // A segment parallel to this pair of faces would divide by nearly zero. It misses if it
        // starts outside them; otherwise this axis puts no limit on the range.
        if (btFabs(d) < btScalar(1e-12)) {
            if (from[i] < lo[i] || from[i] > hi[i]) return 2;
            continue;
        }
        btScalar a = (lo[i] - from[i]) / d, b = (hi[i] - from[i]) / d;
        // Travelling in the negative direction meets the high face first, so the two fractions
        // trade places.
        if (a > b) std::swap(a, b);
        t0 = std::max(t0, a);
        t1 = std::min(t1, b);
        if (t0 > t1) return 2;
    }
    return t0;
}

// A ray against a box shape, exactly and without Bullet's general convex
// cast: the fraction of from..to where it enters the box and the face's
// world normal. A start inside the box or on its surface is no hit, as for
// every convex shape.
bool RayBox(const btVector3& from, const btVector3& to, const btTransform& box,
            const btVector3& half, btScalar& fraction, btVector3& normal) {
    // In the box's own frame its faces line up with the axes. Rotation and translation keep
    // proportions along the segment, so a fraction found here also holds in the world.
    const btTransform inv = box.inverse();
    const btVector3 a = inv(from), b = inv(to), d = b - a;
    if (btFabs(a.x()) <= half.x() && btFabs(a.y()) <= half.y() && btFabs(a.z()) <= half.z())
        return false;
    btScalar t0 = 0, t1 = 1;
    // Remembers which axis was entered last; the ray is inside the box only once it has passed the
    // near face on all three, so that face is the one it hits.
    int axis = -1;
    btScalar side = 0;
    for (int i = 0; i < 3; ++i) {
        if (btFabs(d[i]) < btScalar(1e-12)) {
            if (btFabs(a[i]) > half[i]) return false;
            continue;
        }
        btScalar lo = (-half[i] - a[i]) / d[i], hi = (half[i] - a[i]) / d[i];
        // Entering through the low face means travelling in the positive direction, so the normal
        // points to the negative side. With half size 1, a ray from x = -5 to 5 enters at 0.4 with
        // normal -x.
        btScalar s = -1;
        if (lo > hi) {
            std::swap(lo, hi);
            s = 1;
        }
        if (lo > t0) {
            t0 = lo;
            axis = i;
            side = s;
        }
        t1 = std::min(t1, hi);
        if (t0 > t1) return false;
    }
    // No near face lies ahead of the start, so there is no entry to report and no axis for a
    // normal.
    if (axis < 0) return false;
    fraction = t0;
    btVector3 n(0, 0, 0);
    n[axis] = side;
    normal = box.getBasis() * n;
    return true;
}

struct FirstRayHit : btCollisionWorld::ClosestRayResultCallback {
    FirstRayHit(const btVector3& from, const btVector3& to, int mask, QueryTriggers t)
        : ClosestRayResultCallback(from, to), mask(mask), triggers(t) {}
    // Called for every object whose bounds the ray crosses, before its exact
    // test. Long rays cross many: an object entered beyond the nearest hit so
    // far is skipped, and boxes (most of a level) are tested here exactly,
    // far cheaper than the general convex cast.
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // The bounds enclose the shape, so an object whose bounds start beyond the nearest hit
        // can't hold a nearer one. Before the first hit the fraction is 1 and this test is
        // skipped.
        if (m_closestHitFraction < 1 &&
            EntryFraction(m_rayFromWorld, m_rayToWorld, proxy->m_aabbMin, proxy->m_aabbMax) >
                m_closestHitFraction)
            return false;
        auto* obj = static_cast<btCollisionObject*>(proxy->m_clientObject);
        if (!Accepts(ColliderOf(obj), mask, triggers)) return false;
        const btCollisionShape* shape = obj->getCollisionShape();
        // Other shapes, including the compounds and meshes of level geometry, go on to Bullet's
        // exact test.
        if (!shape || shape->getShapeType() != BOX_SHAPE_PROXYTYPE) return true;
        const auto* box = static_cast<const btBoxShape*>(shape);
        btScalar f;
        btVector3 n;
        if (RayBox(m_rayFromWorld, m_rayToWorld, obj->getWorldTransform(),
                   box->getHalfExtentsWithMargin(), f, n) &&
            f < m_closestHitFraction) {
            // Bullet calls this test on a const callback; the result is ours.
            auto* self = const_cast<FirstRayHit*>(this);
            // Feeding the hit through addSingleResult lowers m_closestHitFraction just as Bullet's
            // own hits do, so later objects are measured against it. The normal is already in
            // world space, hence the true.
            btCollisionWorld::LocalRayResult r(obj, nullptr, n, f);
            self->addSingleResult(r, true);
        }
        // The box is fully dealt with, hit or not; returning true would have Bullet test it a
        // second time.
        return false;
    }
    int mask;
    QueryTriggers triggers;
};

struct AllRayHits : btCollisionWorld::RayResultCallback {
    AllRayHits(const btVector3& from, const btVector3& to, int mask, QueryTriggers t)
        : from(from), to(to), mask(mask), triggers(t) {
        // A mesh triangle struck from behind then reports the normal of its winding instead of one
        // turned towards the ray.
        m_flags |= btTriangleRaycastCallback::kF_KeepUnflippedNormal;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        return Accepts(ColliderOf(static_cast<btCollisionObject*>(proxy->m_clientObject)), mask,
                       triggers);
    }
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& r,
                             bool normalInWorldSpace) override {
        m_collisionObject = r.m_collisionObject;
        btVector3 n = normalInWorldSpace ? r.m_hitNormalLocal
                                         : r.m_collisionObject->getWorldTransform().getBasis() *
                                               r.m_hitNormalLocal;
        // A collider passed several times (a mesh) keeps its nearest hit.
        auto it = nearest.find(r.m_collisionObject);
        // One entry per object, so a ray passing through several triangles of one mesh gives a
        // single hit, the one with the smallest fraction.
        if (it == nearest.end() || r.m_hitFraction < it->second.fraction)
            nearest[r.m_collisionObject] = {r.m_hitFraction, n};
        // This value stays at 1 because nothing here lowers it. Returning the hit's own fraction
        // would shorten the ray and lose objects behind it.
        return m_closestHitFraction;  // keep looking past this hit
    }
    struct Hit {
        btScalar fraction;
        btVector3 normal;
    };
    btVector3 from, to;
    int mask;
    QueryTriggers triggers;
    // The map has no useful order, which is why RaycastAll sorts what it takes from here.
    std::unordered_map<const btCollisionObject*, Hit> nearest;
};

struct SphereContacts : btCollisionWorld::ContactResultCallback {
    SphereContacts(const btCollisionObject* probe, int mask, QueryTriggers t, bool firstOnly)
        : probe(probe), mask(mask), triggers(t), firstOnly(firstOnly) {}
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // Once something was found, a yes-or-no query turns down all further objects and spares
        // their exact tests.
        if (firstOnly && !found.empty()) return false;
        auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
        return o != probe && Accepts(ColliderOf(o), mask, triggers);
    }
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* a, int, int,
                             const btCollisionObjectWrapper* b, int, int) override {
        // Bullet also reports points of shapes that are close but still apart. Only a distance of
        // zero or less, touching or overlapping, counts here.
        if (cp.getDistance() > 0.0f) return 0;
        // Bullet may hand over the pair in either order, so the probe's side has to be looked up.
        const btCollisionObject* other =
            a->getCollisionObject() == probe ? b->getCollisionObject() : a->getCollisionObject();
        // One pair can produce several contact points, and the object must be listed once.
        if (std::find(found.begin(), found.end(), other) == found.end()) found.push_back(other);
        return 0;
    }
    const btCollisionObject* probe;
    int mask;
    QueryTriggers triggers;
    bool firstOnly;
    std::vector<const btCollisionObject*> found;
};

RaycastHit MakeHit(const btCollisionObject* o, Vector3 origin, Vector3 dir, float length,
                   float fraction, const btVector3& normal) {
    // The point is rebuilt from the caller's origin and unit direction: a fraction of 0.25 on a
    // ray of length 40 gives a distance of 10. A normal of zero length is passed on as it is,
    // since normalizing it would divide by zero.
    RaycastHit h;
    h.collider = ColliderOf(o);
    h.distance = fraction * length;
    h.point = origin + dir * h.distance;
    h.normal = FromBt(normal.length2() > 0 ? normal.normalized() : normal);
    return h;
}

}  // namespace

// ------------------------------------------------------------------ Impl

PhysicsWorld::Impl::Impl(PhysicsWorld& o) : owner(o) {
    // Runs while the owning PhysicsWorld is still being constructed, so whatever gravity() reads
    // must be initialized before impl_.
    world.setGravity(ToBt(o.gravity()));
    world.getPairCache()->setOverlapFilterCallback(&layerFilter);
}

bool PhysicsWorld::Impl::LayerFilter::needBroadphaseCollision(btBroadphaseProxy* a,
                                                              btBroadphaseProxy* b) const {
    // Bullet's own group test first.
    if (!(a->m_collisionFilterGroup & b->m_collisionFilterMask) ||
        !(b->m_collisionFilterGroup & a->m_collisionFilterMask))
        return false;
    // The table is linked by the first effective IgnoreLayerCollision; until then all layers
    // collide and the lookups below are skipped.
    if (!ignored) return true;
    Collider* ca = ColliderOf(static_cast<btCollisionObject*>(a->m_clientObject));
    Collider* cb = ColliderOf(static_cast<btCollisionObject*>(b->m_clientObject));
    if (!ca || !cb) return true;
    int la = ca->gameObject().layer(), lb = cb->gameObject().layer();
    // Layers outside 0..31 have no row in the table and would shift out of range, so such objects
    // collide normally.
    if (la < 0 || la > 31 || lb < 0 || lb > 31) return true;
    // Looking at one row is enough because IgnoreLayerCollision writes both directions.
    return (ignored[la] & (1u << lb)) == 0;
}

PhysicsWorld::Impl::~Impl() {
    // Bullet needs every constraint, body and object out of the world before
    // shapes go; components left registered forget their state.
    for (auto& j : joints) {
        // Constraints refer to bodies and bodies to shapes, so they go in that order. Clearing
        // each component's state keeps its later destructor from calling into a world that is
        // gone.
        if (j->constraint) world.removeConstraint(j->constraint.get());
        j->constraint.reset();
        if (j->joint) j->joint->SetState(nullptr);
    }
    for (auto& b : bodies) {
        if (b->body) world.removeRigidBody(b->body.get());
        b->body.reset();
        if (b->rb) b->rb->SetState(nullptr);
    }
    for (auto& c : colliders) {
        if (c->object) world.removeCollisionObject(c->object.get());
        c->object.reset();
        if (c->collider) c->collider->SetState(nullptr);
    }
    joints.clear();
    bodies.clear();
    colliders.clear();
}

ColliderState* PhysicsWorld::Impl::FindCollider(Collider* c) {
    // The component holds its own state pointer, so this is a plain read and not a search; null
    // means not registered.
    return c ? c->state() : nullptr;
}

BodyState* PhysicsWorld::Impl::FindBody(Rigidbody* rb) {
    return rb ? rb->state() : nullptr;
}

btTransform PhysicsWorld::Impl::ColliderWorldTransform(const ColliderState& s,
                                                       Vector3 scale) const {
    const Collider& c = *s.collider;
    const Transform& t = c.transform();
    Quaternion r = t.rotation();
    Vector3 p = t.position();
    // Runs for every standalone collider on each Sync, so it uses the cached controller flag and
    // the scale the caller already has, and skips the rotation when there is no offset.
    if (!(c.center() == Vector3::zero())) p += r * Vector3::Scale(c.center(), scale);
    // A controller stays upright whatever the object's rotation.
    return btTransform(s.isController ? btQuaternion::getIdentity() : ToBt(r), ToBt(p));
}

btTransform PhysicsWorld::Impl::ColliderWorldTransform(const Collider& c) const {
    const Transform& t = c.transform();
    Vector3 scale = t.lossyScale();
    if (dynamic_cast<const CharacterController*>(&c)) {
        // Always upright, whatever the object's rotation.
        Vector3 p = t.position() + t.rotation() * Vector3::Scale(c.center(), scale);
        return btTransform(btQuaternion::getIdentity(), ToBt(p));
    }
    Quaternion r = t.rotation();
    Vector3 p = t.position() + r * Vector3::Scale(c.center(), scale);
    return btTransform(ToBt(r), ToBt(p));
}

void PhysicsWorld::Impl::BuildShape(ColliderState& s) {
    Collider& c = *s.collider;
    // Sizes use the magnitude of the scale, offsets and mesh vertices the signed one. The signed
    // scale and the version are kept so that PlaceCollider can tell when this shape is out of
    // date.
    Vector3 sc = AbsScale(c.transform().lossyScale());
    s.scale = c.transform().lossyScale();
    s.shapeVersion = c.shapeVersion();
    s.children.clear();
    s.mesh.reset();
    auto box = [](Vector3 half) {
        // Flat boxes keep a half size of at least 0.001 on each axis, so neither the shape nor its
        // margin shrinks to nothing.
        half = {std::max(half.x, 1e-3f), std::max(half.y, 1e-3f), std::max(half.z, 1e-3f)};
        auto shape = std::make_unique<btBoxShape>(ToBt(half));
        // Thin boxes (doors, walls) keep their true size: the margin lives
        // inside the box and must stay below its half thickness.
        float minHalf = std::min({half.x, half.y, half.z});
        // A half thickness of 0.05 gives a margin of 0.025; from 0.08 upwards the margin is 0.04.
        shape->setMargin(std::min(0.04f, minHalf * 0.5f));
        return shape;
    };
    std::unique_ptr<btCollisionShape> shape;
    if (auto* cc = dynamic_cast<CharacterController*>(&c)) {
        float r = cc->radius() * std::max(sc.x, sc.z);
        float h = cc->height() * sc.y;
        // Bullet's capsule height is the distance between the cap centres. Height 2 with radius
        // 0.5 gives 1; a capsule shorter than its two caps gives 0, a sphere.
        shape = std::make_unique<btCapsuleShape>(r, std::max(0.0f, h - 2.0f * r));
    } else if (auto* b = dynamic_cast<BoxCollider*>(&c)) {
        shape = box(Vector3::Scale(b->size(), sc) * 0.5f);
    } else if (auto* sp = dynamic_cast<SphereCollider*>(&c)) {
        shape = std::make_unique<btSphereShape>(sp->radius() * std::max({sc.x, sc.y, sc.z}));
    } else if (auto* cap = dynamic_cast<CapsuleCollider*>(&c)) {
        int axis = cap->direction();
        // The length follows the scale of the capsule's own axis and the radius the larger of the
        // other two, as CapsuleCollider::bounds does.
        float along = axis == 0 ? sc.x : (axis == 2 ? sc.z : sc.y);
        float across = axis == 0 ? std::max(sc.y, sc.z)
                                 : (axis == 2 ? std::max(sc.x, sc.y) : std::max(sc.x, sc.z));
        float r = cap->radius() * across;
        float h = std::max(0.0f, cap->height() * along - 2.0f * r);
        if (axis == 0)
            shape = std::make_unique<btCapsuleShapeX>(r, h);
        else if (axis == 2)
            shape = std::make_unique<btCapsuleShapeZ>(r, h);
        else
            shape = std::make_unique<btCapsuleShape>(r, h);
    } else if (auto* g = dynamic_cast<StaticGeometry*>(&c)) {
        std::unique_ptr<btCollisionShape> meshShape;
        if (!g->indices().empty()) {
            s.mesh = std::make_unique<btTriangleMesh>();
            const auto& v = g->vertices();
            const auto& ix = g->indices();
            for (size_t i = 0; i + 2 < ix.size(); i += 3) {
                auto at = [&](int k) {
                    return ToBt(Vector3::Scale(v.at(static_cast<size_t>(k)), s.scale));
                };
                s.mesh->addTriangle(at(ix[i]), at(ix[i + 1]), at(ix[i + 2]), true);
            }
            // The mesh shape reads its triangles from s.mesh and takes no copy, so that mesh must
            // live as long as the shape.
            if (s.mesh->getNumTriangles() > 0)
                meshShape = std::make_unique<btBvhTriangleMeshShape>(s.mesh.get(), true);
        }
        // A mesh alone is used directly. Boxes need a compound, and so does geometry with nothing
        // in it, which becomes an empty compound that is never hit.
        if (g->boxes().empty() && meshShape) {
            shape = std::move(meshShape);
        } else {
            auto compound = std::make_unique<btCompoundShape>(true, int(g->boxes().size()) + 1);
            for (const auto& bx : g->boxes()) {
                auto child = box(Vector3::Scale(bx.size, sc) * 0.5f);
                btTransform local(btQuaternion::getIdentity(),
                                  ToBt(Vector3::Scale(bx.center, s.scale)));
                compound->addChildShape(local, child.get());
                // The compound keeps only raw pointers to its children; s.children owns them.
                // Moving the unique_ptr leaves the child's address unchanged.
                s.children.push_back(std::move(child));
            }
            if (meshShape) {
                compound->addChildShape(btTransform::getIdentity(), meshShape.get());
                s.children.push_back(std::move(meshShape));
            }
            shape = std::move(compound);
        }
    }
    // A collider class not listed above gets a cube of side 1, because the code that follows needs
    // some shape.
    if (!shape) shape = box({0.5f, 0.5f, 0.5f});
    s.shape = std::move(shape);
}

void PhysicsWorld::Impl::MakeStandalone(ColliderState& s) {
    // Calling this for a collider that already has its own object does nothing. The shape must
    // have been built before.
    if (s.object) return;
    Collider& c = *s.collider;
    s.object = std::make_unique<btCollisionObject>();
    s.object->setCollisionShape(s.shape.get());
    s.object->setUserPointer(&c);
    int flags = s.object->getCollisionFlags();
    if (dynamic_cast<CharacterController*>(&c)) {
        // Moved by the game: bodies are pushed by it, it is never pushed.
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        // A controller can be moved at any moment, so Bullet must not put it to sleep.
        s.object->setActivationState(DISABLE_DEACTIVATION);
    } else {
        flags |= btCollisionObject::CF_STATIC_OBJECT;
    }
    // Contacts and queries still find a trigger, but nothing is pushed by it.
    if (c.isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    s.object->setCollisionFlags(flags);
    btTransform t = ColliderWorldTransform(c);
    s.object->setWorldTransform(t);
    // Recording the placement here keeps the next Sync from taking the new object for one that
    // moved.
    s.pos = FromBt(t.getOrigin());
    s.rot = FromBt(t.getRotation());
    world.addCollisionObject(s.object.get());
}

void PhysicsWorld::Impl::DropStandalone(ColliderState& s) {
    if (!s.object) return;
    // The world holds a raw pointer to the object, so it has to be taken out before the object is
    // freed.
    world.removeCollisionObject(s.object.get());
    s.object.reset();
}

void PhysicsWorld::Impl::PlaceCollider(ColliderState& s, bool force) {
    // A collider that shapes a body is placed through that body in the second loop of Sync.
    if (!s.object || s.body) return;
    Collider& c = *s.collider;
    // Level geometry is placed once; Rebuild() re-reads it.
    if (s.isStaticGeometry && !force && s.shapeVersion == c.shapeVersion()) return;
    Vector3 scale = c.transform().lossyScale();
    // Scale is baked into the shape's sizes, so a new scale needs a new shape while a plain move
    // needs only a new transform.
    if (s.shapeVersion != c.shapeVersion() || !(scale == s.scale)) {
        // New shape: a fresh object keeps Bullet's caches consistent.
        DropStandalone(s);
        BuildShape(s);
        MakeStandalone(s);
        return;
    }
    btTransform t = ColliderWorldTransform(s, scale);
    Vector3 p = FromBt(t.getOrigin());
    Quaternion r = FromBt(t.getRotation());
    // Exact comparison works because both placements went through the same conversion to a matrix
    // and back, so an object that did not move gives identical numbers.
    if (!force && p == s.pos && r.x == s.rot.x && r.y == s.rot.y && r.z == s.rot.z &&
        r.w == s.rot.w)
        return;
    s.object->setWorldTransform(t);
    s.pos = p;
    s.rot = r;
    // Refreshes the broadphase box right away, so that a query before the next step already finds
    // the collider at its new place.
    world.updateSingleAabb(s.object.get());
}

void PhysicsWorld::Impl::AddCollider(Collider* c) {
    if (c->state()) return;
    auto s = std::make_unique<ColliderState>();
    s->collider = c;
    // A running number that fixes the order of query results, since Bullet's own order depends on
    // its internal tree.
    s->order = nextOrder++;
    s->isController = dynamic_cast<CharacterController*>(c) != nullptr;
    s->isStaticGeometry = dynamic_cast<StaticGeometry*>(c) != nullptr;
    // The component keeps a raw pointer to the state. It stays valid while the vector grows,
    // because only the unique_ptr moves.
    c->SetState(s.get());
    BuildShape(*s);
    ColliderState& ref = *s;
    colliders.push_back(std::move(s));
    dirty = true;
    // The first collider of an object with a body shapes that body.
    if (!dynamic_cast<CharacterController*>(c) && !dynamic_cast<StaticGeometry*>(c)) {
        if (Rigidbody* rb = c->GetComponent<Rigidbody>()) {
            BodyState* b = FindBody(rb);
            // Works together with AddBody so that collider and body may be enabled in either
            // order: whichever comes second builds the Bullet body. Further colliders of the
            // object stay standalone.
            if (b && !b->collider) {
                BuildBody(*b, ref);
                return;
            }
        }
    }
    MakeStandalone(ref);
}

void PhysicsWorld::Impl::RemoveCollider(Collider* c) {
    ColliderState* s = FindCollider(c);
    if (!s) return;
    // Destroying the body can turn the collider into a standalone object again, so DropStandalone
    // has to come after it, not before.
    if (s->body) {
        if (BodyState* b = FindBody(s->body)) DestroyBody(*b);
    }
    DropStandalone(*s);
    c->SetState(nullptr);
    colliders.erase(std::find_if(colliders.begin(), colliders.end(),
                                 [&](const auto& p) { return p.get() == s; }));
}

void PhysicsWorld::Impl::ColliderChanged(Collider* c) {
    ColliderState* s = FindCollider(c);
    if (!s) return;
    // Rebuilding replaces the btRigidBody itself, so its joints are released on the way and made
    // again by the next FixedStep.
    if (s->body) {
        // Rebuild the body around the new shape, keeping its motion.
        BodyState* b = FindBody(s->body);
        if (!b) return;
        btVector3 v = b->body ? b->body->getLinearVelocity() : btVector3(0, 0, 0);
        btVector3 w = b->body ? b->body->getAngularVelocity() : btVector3(0, 0, 0);
        DestroyBody(*b);
        BuildShape(*s);
        BuildBody(*b, *s);
        if (b->body) {
            b->body->setLinearVelocity(v);
            b->body->setAngularVelocity(w);
        }
        return;
    }
    // The old object points at the old shape, so it leaves the world before BuildShape frees that
    // shape.
    DropStandalone(*s);
    BuildShape(*s);
    MakeStandalone(*s);
}

void PhysicsWorld::Impl::BuildBody(BodyState& b, ColliderState& cs) {
    Rigidbody& rb = *b.rb;
    // Otherwise the collider would be in the world twice, once on its own and once as the body.
    DropStandalone(cs);
    cs.body = &rb;
    b.collider = cs.collider;
    const Transform& t = rb.transform();
    // Bullet's body sits at the collider's centre, the object at its own origin. Sync adds this
    // offset and FixedStep subtracts it.
    b.offset = Vector3::Scale(cs.collider->center(), t.lossyScale());
    // To Bullet a mass of 0 means immovable, so only kinematic bodies get it; a dynamic body is
    // raised to at least 0.001.
    float mass = rb.isKinematic() ? 0.0f : std::max(rb.mass(), 1e-3f);
    btVector3 inertia(0, 0, 0);
    if (mass > 0) cs.shape->calculateLocalInertia(mass, inertia);
    // The null motion state means Bullet does not move transforms by itself; Sync and FixedStep
    // carry the placements.
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, cs.shape.get(), inertia);
    info.m_startWorldTransform = ColliderWorldTransform(*cs.collider);
    info.m_linearDamping = std::clamp(rb.drag, 0.0f, 1.0f);
    info.m_angularDamping = std::clamp(rb.angularDrag, 0.0f, 1.0f);
    info.m_friction = 0.6f;
    b.body = std::make_unique<btRigidBody>(info);
    // Points at the collider and not at the Rigidbody, so query hits on bodies and on standalone
    // objects resolve the same way.
    b.body->setUserPointer(cs.collider);
    int flags = b.body->getCollisionFlags();
    if (rb.isKinematic()) {
        flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
        b.body->setActivationState(DISABLE_DEACTIVATION);
    }
    if (cs.collider->isTrigger()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    b.body->setCollisionFlags(flags);
    // Has to be set before the body is added, because adding a dynamic body gives it the world's
    // gravity unless this flag is there.
    if (!rb.useGravity()) b.body->setFlags(b.body->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    world.addRigidBody(b.body.get());
    if (!rb.useGravity()) b.body->setGravity(btVector3(0, 0, 0));
    // DestroyBody stores the velocities in these fields, so a body that is taken down and built
    // again goes on moving as before.
    b.body->setLinearVelocity(ToBt(rb.pendingVelocity_));
    b.body->setAngularVelocity(ToBt(rb.pendingAngular_));
    b.pos = t.position();
    b.rot = t.rotation();
}

void PhysicsWorld::Impl::ReleaseJointsOf(btRigidBody* body) {
    for (auto& j : joints) {
        if (!j->constraint) continue;
        btTypedConstraint* c = j->constraint.get();
        // The body may be on either side of a constraint. Only the constraint is dropped; the
        // joint stays registered.
        if (&c->getRigidBodyA() == body || &c->getRigidBodyB() == body) {
            world.removeConstraint(c);
            j->constraint.reset();  // made again once both bodies are back
        }
    }
}

void PhysicsWorld::Impl::DestroyBody(BodyState& b) {
    if (b.body) {
        // Order matters: velocities are read while the body exists, and constraints go before the
        // body they refer to.
        b.rb->pendingVelocity_ = FromBt(b.body->getLinearVelocity());
        b.rb->pendingAngular_ = FromBt(b.body->getAngularVelocity());
        ReleaseJointsOf(b.body.get());
        world.removeRigidBody(b.body.get());
        b.body.reset();
    }
    if (b.collider) {
        if (ColliderState* cs = FindCollider(b.collider)) {
            cs->body = nullptr;
            // The collider stays in the world, now following the transform.
            if (b.collider->isActiveAndEnabled()) MakeStandalone(*cs);
        }
    }
    // Leaves the body free to take another collider when one is registered later.
    b.collider = nullptr;
}

void PhysicsWorld::Impl::AddBody(Rigidbody* rb) {
    if (rb->state()) return;
    auto b = std::make_unique<BodyState>();
    b->rb = rb;
    rb->SetState(b.get());
    BodyState& ref = *b;
    bodies.push_back(std::move(b));
    // The first suitable collider in component order shapes the body. If none is registered yet,
    // the state waits without a Bullet body until AddCollider supplies one.
    for (Collider* c : rb->gameObject().GetComponents<Collider>()) {
        if (dynamic_cast<CharacterController*>(c) || dynamic_cast<StaticGeometry*>(c)) continue;
        if (ColliderState* cs = FindCollider(c); cs && !cs->body) {
            BuildBody(ref, *cs);
            break;
        }
    }
}

void PhysicsWorld::Impl::RemoveBody(Rigidbody* rb) {
    BodyState* b = FindBody(rb);
    if (!b) return;
    // Must run while the component still has its state; its collider, if still active, goes back
    // to following the transform on its own.
    DestroyBody(*b);
    rb->SetState(nullptr);
    bodies.erase(
        std::find_if(bodies.begin(), bodies.end(), [&](const auto& p) { return p.get() == b; }));
}

void PhysicsWorld::Impl::SetKinematic(Rigidbody* rb, bool on) {
    BodyState* b = FindBody(rb);
    // Without a Bullet body there is nothing to convert; BuildBody reads the kinematic setting
    // when it makes one.
    if (!b || !b->body) return;
    btRigidBody& body = *b->body;
    // Bullet only takes a new mass and kind cleanly while out of the world.
    world.removeRigidBody(&body);
    // The btRigidBody stays the same object through the switch, so joints that refer to it are
    // kept, unlike in a rebuild.
    if (on) {
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setActivationState(DISABLE_DEACTIVATION);
    } else {
        float mass = std::max(rb->mass(), 1e-3f);
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
        // Forced, because Bullet's ordinary call refuses to leave the never-sleep state that
        // kinematic bodies are given.
        body.forceActivationState(ACTIVE_TAG);
        body.setDeactivationTime(0);
    }
    body.updateInertiaTensor();
    // Adding the body again sorts it into Bullet's groups by its new kind and gives a dynamic one
    // the world's gravity, which the next line undoes for bodies that don't use it.
    world.addRigidBody(&body);
    if (!rb->useGravity()) body.setGravity(btVector3(0, 0, 0));
}

void PhysicsWorld::Impl::BodyPropsChanged(Rigidbody* rb) {
    BodyState* b = FindBody(rb);
    if (!b || !b->body) return;
    btRigidBody& body = *b->body;
    // A kinematic body must keep its mass of 0; SetKinematic applies the real mass when it becomes
    // dynamic.
    if (!rb->isKinematic()) {
        float mass = std::max(rb->mass(), 1e-3f);
        btVector3 inertia(0, 0, 0);
        body.getCollisionShape()->calculateLocalInertia(mass, inertia);
        body.setMassProps(mass, inertia);
        body.updateInertiaTensor();
    }
    if (rb->useGravity()) {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        // Each body carries its own copy of gravity, so clearing the flag alone would leave it at
        // zero.
        body.setGravity(world.getGravity());
    } else {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    }
    body.setDamping(std::clamp(rb->drag, 0.0f, 1.0f), std::clamp(rb->angularDrag, 0.0f, 1.0f));
    // A sleeping body would not show its new mass or gravity until something touched it.
    body.activate(true);
}

void PhysicsWorld::Impl::AddJoint(Joint* j) {
    if (j->state()) return;
    auto s = std::make_unique<JointState>();
    // Only registers the joint. The Bullet constraint needs both bodies, and TryCreateJoints makes
    // it in a fixed step.
    s->joint = j;
    j->SetState(s.get());
    joints.push_back(std::move(s));
}

void PhysicsWorld::Impl::RemoveJoint(Joint* j) {
    JointState* s = j->state();
    if (!s) return;
    // The world refers to the constraint by raw pointer, so it is removed before erasing the state
    // frees it.
    if (s->constraint) world.removeConstraint(s->constraint.get());
    j->SetState(nullptr);
    joints.erase(
        std::find_if(joints.begin(), joints.end(), [&](const auto& p) { return p.get() == s; }));
}

void PhysicsWorld::Impl::TryCreateJoints() {
    for (auto& js : joints) {
        // Runs in every FixedStep: finished joints are passed over, and those with a body still to
        // come are tried again next time. It follows Sync, so bodies already stand where their
        // transforms are.
        if (js->constraint) continue;
        Joint& j = *js->joint;
        if (!j.isActiveAndEnabled()) continue;
        BodyState* a = FindBody(j.GetComponent<Rigidbody>());
        if (!a || !a->body) continue;
        BodyState* b = nullptr;
        if (j.connectedBody) {
            b = FindBody(j.connectedBody);
            // A named partner without a Bullet body delays the joint instead of tying it to the
            // world by mistake.
            if (!b || !b->body) continue;
        }
        btRigidBody& ra = *a->body;
        // With no partner the other end is Bullet's shared fixed body, so the joint hangs in world
        // space.
        btRigidBody& rbB = b ? *b->body : btTypedConstraint::getFixedBody();
        const Transform& ta = j.transform();
        Vector3 worldAnchor = ta.TransformPoint(j.anchor);
        Vector3 worldAxis = (ta.rotation() * j.axis).normalized();
        // An axis of zero length gives no direction, so the object's own right axis takes its
        // place.
        if (worldAxis.sqrMagnitude() == 0.0f) worldAxis = ta.right();
        // Frame at the anchor whose x axis is the joint axis.
        Quaternion q = Quaternion::FromToRotation(Vector3::right(), worldAxis);
        btTransform worldFrame(ToBt(q), ToBt(worldAnchor));
        // Bodies are centred on their collider and not on the object, so the anchor goes through
        // world space into each body's frame. As both frames come from one world frame, the
        // present pose becomes the joint's rest pose.
        btTransform frameA = ra.getWorldTransform().inverse() * worldFrame;
        btTransform frameB = rbB.getWorldTransform().inverse() * worldFrame;
        std::unique_ptr<btTypedConstraint> c;
        switch (j.kind()) {
            case Joint::Kind::Fixed:
                c = std::make_unique<btFixedConstraint>(ra, rbB, frameA, frameB);
                break;
            case Joint::Kind::Hinge: {
                auto& hj = static_cast<HingeJoint&>(j);
                // Hinges turn about their frame's z axis.
                Quaternion qz = Quaternion::FromToRotation(Vector3::forward(), worldAxis);
                btTransform wf(ToBt(qz), ToBt(worldAnchor));
                auto h = std::make_unique<btHingeConstraint>(
                    ra, rbB, ra.getWorldTransform().inverse() * wf,
                    rbB.getWorldTransform().inverse() * wf);
                h->setLimit(hj.lowerLimit * Mathf::Deg2Rad, hj.upperLimit * Mathf::Deg2Rad);
                c = std::move(h);
                break;
            }
            case Joint::Kind::Character: {
                auto& cj = static_cast<CharacterJoint&>(j);
                auto ct = std::make_unique<btConeTwistConstraint>(ra, rbB, frameA, frameB);
                ct->setLimit(cj.swingLimit1 * Mathf::Deg2Rad, cj.swingLimit2 * Mathf::Deg2Rad,
                             cj.twistLimit * Mathf::Deg2Rad);
                c = std::move(ct);
                break;
            }
        }
        // The true turns off collisions between the two linked bodies, which often overlap at the
        // joint.
        world.addConstraint(c.get(), true);
        js->constraint = std::move(c);
    }
}

void PhysicsWorld::Impl::Sync() {
    // Standalone colliders first, then bodies. Both compare with the placement last written and
    // leave unmoved ones alone, so a call with nothing changed is cheap in Bullet.
    for (auto& s : colliders) PlaceCollider(*s, false);
    for (auto& b : bodies) {
        if (!b->body) continue;
        const Transform& t = b->rb->transform();
        Vector3 p = t.position();
        Quaternion r = t.rotation();
        bool moved = !(p == b->pos) || r.x != b->rot.x || r.y != b->rot.y || r.z != b->rot.z ||
                     r.w != b->rot.w;
        if (!moved) continue;
        // Kinematic bodies follow their transform; a dynamic one moved by the
        // game is teleported there.
        btTransform wt(ToBt(r), ToBt(p + r * b->offset));
        // Both transforms are set so that Bullet does not take the jump for a movement with speed.
        // A dynamic body keeps the velocity it had.
        b->body->setWorldTransform(wt);
        b->body->setInterpolationWorldTransform(wt);
        // A sleeping body put somewhere else has to wake, or it would hang there without falling.
        if (!b->rb->isKinematic()) b->body->activate(true);
        world.updateSingleAabb(b->body.get());
        b->pos = p;
        b->rot = r;
    }
    dirty = false;
    // Together with dirty this makes Sync run once for all queries of a frame.
    syncedFrame = owner.engine().time().frameCount();
}

void PhysicsWorld::Impl::EnsureSynced() {
    // A transform moved after the frame's first query is not seen by later queries of that frame
    // unless a collider is added, a fixed step runs or SyncTransforms is called.
    if (dirty || syncedFrame != owner.engine().time().frameCount()) Sync();
}

// ------------------------------------------------------------------ PhysicsWorld

PhysicsWorld::PhysicsWorld(Engine& engine) : engine_(engine), impl_(std::make_unique<Impl>(*this)) {
    layerNames_[0] = "Default";
    layerNames_[1] = "TransparentFX";
    // This index is the layer that LayerMask::IgnoreRaycast leaves out of the default ray mask.
    layerNames_[2] = "Ignore Raycast";
    layerNames_[4] = "Water";
    layerNames_[5] = "UI";
}

// Defined here because destroying impl_ needs the complete Impl type.
PhysicsWorld::~PhysicsWorld() = default;

void PhysicsWorld::SetGravity(Vector3 g) {
    gravity_ = g;
    impl_->world.setGravity(ToBt(g));
    // Bullet's own setGravity passes over sleeping bodies, so every body that uses gravity is
    // given the value here and woken.
    for (auto& b : impl_->bodies)
        if (b->body && b->rb->useGravity()) {
            b->body->setGravity(ToBt(g));
            b->body->activate(true);
        }
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hit, float maxDistance,
                           int layerMask, QueryTriggers triggers) {
    Vector3 dir = direction.normalized();
    // Written as "not greater than zero" so that a NaN distance is refused too. On a miss or bad
    // input, hit is left untouched.
    if (dir.sqrMagnitude() == 0.0f || !(maxDistance > 0.0f) || !Finite(origin)) return false;
    impl_->EnsureSynced();
    // An infinite distance is cut to a finite ray; otherwise the end point would not be a number
    // Bullet can use.
    float length = std::min(maxDistance, kMaxRayLength);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    FirstRayHit cb(from, to, layerMask, triggers);
    impl_->world.rayTest(from, to, cb);
    if (!cb.hasHit()) return false;
    // The fraction is measured along the shortened ray, so the same length has to turn it back
    // into a distance.
    hit = MakeHit(cb.m_collisionObject, origin, dir, length, cb.m_closestHitFraction,
                  cb.m_hitNormalWorld);
    return true;
}

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask,
                           QueryTriggers triggers) {
    RaycastHit h;
    return Raycast(origin, direction, h, maxDistance, layerMask, triggers);
}

std::vector<RaycastHit> PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction,
                                                 float maxDistance, int layerMask,
                                                 QueryTriggers triggers) {
    std::vector<RaycastHit> out;
    Vector3 dir = direction.normalized();
    if (dir.sqrMagnitude() == 0.0f || !(maxDistance > 0.0f) || !Finite(origin)) return out;
    impl_->EnsureSynced();
    float length = std::min(maxDistance, kMaxRayLength);
    btVector3 from = ToBt(origin), to = ToBt(origin + dir * length);
    // Works like Raycast, but its callback never shortens the ray, so each collider on the way is
    // reported once.
    AllRayHits cb(from, to, layerMask, triggers);
    impl_->world.rayTest(from, to, cb);
    out.reserve(cb.nearest.size());
    for (const auto& [obj, h] : cb.nearest)
        out.push_back(MakeHit(obj, origin, dir, length, h.fraction, h.normal));
    // Bullet reports in traversal order; ties fall back to registration order.
    std::sort(out.begin(), out.end(), [](const RaycastHit& a, const RaycastHit& b) {
        // Exact comparison keeps the ordering consistent for std::sort, which a tolerance would
        // not.
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.collider->state()->order < b.collider->state()->order;
    });
    return out;
}

bool PhysicsWorld::Linecast(Vector3 start, Vector3 end, RaycastHit* hit, int layerMask,
                            QueryTriggers triggers) {
    Vector3 d = end - start;
    float len = d.magnitude();
    // Equal end points leave no direction to cast along. Otherwise the segment's own length is the
    // limit, so nothing beyond the end is reported.
    if (len <= 0.0f) return false;
    RaycastHit h;
    bool any = Raycast(start, d, h, len, layerMask, triggers);
    if (any && hit) *hit = h;
    return any;
}

std::vector<const btCollisionObject*> PhysicsWorld::Impl::SphereTouching(
    Vector3 center, float radius, int layerMask, QueryTriggers triggers, bool firstOnly) {
    if (!(radius > 0.0f) || !std::isfinite(radius) || !Finite(center)) return {};
    EnsureSynced();
    btSphereShape sphere(radius);
    // The probe lives on the stack and is never added to the world; contactTest only compares it
    // with what is there.
    btCollisionObject probe;
    probe.setCollisionShape(&sphere);
    probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(center)));
    SphereContacts cb(&probe, layerMask, triggers, firstOnly);
    world.contactTest(&probe, cb);
    return std::move(cb.found);
}

bool PhysicsWorld::CheckSphere(Vector3 center, float radius, int layerMask,
                               QueryTriggers triggers) {
    // Asks for the first touching object only, which is enough for the answer and saves exact
    // tests.
    return !impl_->SphereTouching(center, radius, layerMask, triggers, true).empty();
}

std::vector<Collider*> PhysicsWorld::OverlapSphere(Vector3 center, float radius, int layerMask,
                                                   QueryTriggers triggers) {
    std::vector<Collider*> out;
    for (const btCollisionObject* o :
         impl_->SphereTouching(center, radius, layerMask, triggers, false))
        out.push_back(ColliderOf(o));
    // Contacts arrive in Bullet's order, so sorting by registration makes the result repeatable.
    std::sort(out.begin(), out.end(),
              [](Collider* a, Collider* b) { return a->state()->order < b->state()->order; });
    return out;
}

void PhysicsWorld::SyncTransforms() {
    // Runs even if this frame was already synced, for game code that moves something and queries
    // it straight away.
    impl_->Sync();
}

void PhysicsWorld::SetLayerName(int layer, std::string name) {
    if (layer < 0 || layer >= 32) {
        engine_.log().Warning("SetLayerName: layer " + std::to_string(layer) + " out of 0..31");
        return;
    }
    layerNames_[layer] = std::move(name);
}

const std::string& PhysicsWorld::LayerToName(int layer) const {
    // Static, so that the returned reference stays valid for layers out of range as well.
    static const std::string kNone;
    return (layer >= 0 && layer < 32) ? layerNames_[layer] : kNone;
}

int PhysicsWorld::NameToLayer(std::string_view name) const {
    // Unnamed layers hold empty strings, so an empty name would otherwise match the first of them.
    if (name.empty()) return -1;
    for (int i = 0; i < 32; ++i)
        if (layerNames_[i] == name) return i;
    return -1;
}

int PhysicsWorld::GetMask(std::initializer_list<std::string_view> names) const {
    int m = 0;
    // A name that belongs to no layer adds nothing to the mask and gives no warning.
    for (auto n : names)
        if (int l = NameToLayer(n); l >= 0) m |= LayerMask::Of(l);
    return m;
}

void PhysicsWorld::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return;
    // Setting what already holds returns early and spares the pass over all objects below.
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore) return;
    // Each pair is stored in both rows, so the filter and the getter may ask in either order.
    auto set = [&](int a, int b) {
        if (ignore)
            ignoredLayers_[a] |= 1u << b;
        else
            ignoredLayers_[a] &= ~(1u << b);
    };
    set(layer1, layer2);
    set(layer2, layer1);
    Impl& im = *impl_;
    im.layerFilter.ignored = ignoredLayers_;
    // Pairs already found keep colliding until the broadphase looks again.
    btOverlappingPairCache* pairs = im.world.getPairCache();
    btCollisionObjectArray& all = im.world.getCollisionObjectArray();
    for (int i = 0; i < all.size(); ++i)
        if (btBroadphaseProxy* proxy = all[i]->getBroadphaseHandle())
            pairs->cleanProxyFromPairs(proxy, &im.dispatcher);
}

bool PhysicsWorld::GetIgnoreLayerCollision(int layer1, int layer2) const {
    if (layer1 < 0 || layer1 > 31 || layer2 < 0 || layer2 > 31) return false;
    return (ignoredLayers_[layer1] & (1u << layer2)) != 0;
}

size_t PhysicsWorld::colliderCount() const {
    return impl_->colliders.size();
}

void PhysicsWorld::FixedStep(float fixedDt) {
    Impl& im = *impl_;
    // Sync comes first so that moves made by the game reach Bullet, then joints are built from
    // those placements, and only then does the simulation advance.
    im.Sync();
    im.TryCreateJoints();
    // One simulation step of exactly the engine's fixed step.
    im.world.stepSimulation(fixedDt, 0, fixedDt);
    // Parents first: writing a parent limb moves its children, which are then
    // put where their own bodies are.
    std::vector<std::pair<int, BodyState*>>& moved = im.movedScratch;
    moved.clear();
    for (auto& b : im.bodies) {
        // Kinematic bodies are led by their transform and sleeping ones have not moved, so neither
        // is written back.
        if (!b->body || b->rb->isKinematic() || !b->body->isActive()) continue;
        int depth = 0;
        // Counts the ancestors: a root has depth 0, its child 1. The stable sort keeps
        // registration order among equals.
        for (const Transform* t = b->rb->transform().parent(); t; t = t->parent()) ++depth;
        moved.push_back({depth, b.get()});
    }
    std::stable_sort(moved.begin(), moved.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [depth, b] : moved) {
        const btTransform& wt = b->body->getWorldTransform();
        Quaternion r = FromBt(wt.getRotation());
        // The reverse of the placement in Sync: a body at height 3 with an unrotated offset of 1
        // upwards puts its object at height 2.
        Vector3 p = FromBt(wt.getOrigin()) - r * b->offset;
        b->rb->transform().SetPositionAndRotation(p, r);
    }
    // Read back what the transforms hold, so only a game move counts as one.
    if (!moved.empty())
        for (auto& b : im.bodies) {
            // Read back instead of reusing p and r, because going through a parent's space may
            // change the last digits, and Sync's exact comparison would take that for a teleport.
            b->pos = b->rb->transform().position();
            b->rot = b->rb->transform().rotation();
        }
    // The frame's first query re-reads transforms moved since (by bodies or game code).
    im.dirty = true;
}

PhysicsWorld& Physics(Engine& engine) {
    // The world is created by the first caller and registered with the engine, so later calls for
    // that engine return the same one.
    if (auto* w = engine.GetSystem<PhysicsWorld>()) return *w;
    return engine.AddSystem(std::make_unique<PhysicsWorld>(engine));
}

// ------------------------------------------------------------------ RaycastHit

GameObject* RaycastHit::gameObject() const {
    // A default hit has no collider, so this and the two accessors below give null instead of
    // failing.
    return collider ? &collider->gameObject() : nullptr;
}
Transform* RaycastHit::transform() const {
    return collider ? &collider->transform() : nullptr;
}
Rigidbody* RaycastHit::rigidbody() const {
    return collider ? collider->attachedRigidbody() : nullptr;
}

}  // namespace karvoth
