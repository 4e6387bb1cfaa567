/*
 * Turns points, angles and Transforms into facings, field-of-view answers, movement steps, lookup
 * tables and random picks. The field tests take x-y positions, get the bearing from seer to target
 * through AngleBetween2, and let IsAngleInDelta judge it against the facing before the distance is
 * compared. Turning and moving scale their speed by the frame time of the object's own engine, so
 * they are meant to run once per frame. Random helpers draw from the generator of the engine
 * passed in. The only state kept here is the two function-local static tables.
 */
#include "util/UniScrsMath.h"

#include <cmath>
#include <numeric>

#include "engine/core/Engine.h"
#include "engine/physics2d/BoxCollider2D.h"

namespace karvoth::UniScrs {

namespace {
float Deg(float radians) {
    return radians * Mathf::Rad2Deg;
}
float Rad(float degrees) {
    return degrees * Mathf::Deg2Rad;
}

float FacingOf(const Transform& t) {
    return t.eulerAngles().z;
}

// fieldAngle is the full width of the view, half on each side: facing 90 with 60 covers 60..120.
// When both points coincide the bearing is 0, so the result then depends on whether the arc
// contains 0 degrees.
bool InField(Vector2 seer, float facing, Vector2 other, float fieldAngle) {
    return IsAngleInDelta(facing, fieldAngle, AngleBetween2(seer, other));
}
}  // namespace

// ------------------------------------------------------------ distances and angles

float SqrtDistance2(Vector3 a, Vector3 b) {
    // The root is not taken: (0,0) to (3,4) gives 25, so callers must compare with a squared
    // limit.
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
float SqrtDistance2(Vector2 a, Vector2 b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}
float SqrtMagnitude2(Vector3 v) {
    return v.x * v.x + v.y * v.y;
}
float SqrtMagnitude2(Vector2 v) {
    return v.x * v.x + v.y * v.y;
}
float DistanceV2Calc(Vector2 a, Vector2 b) {
    return std::sqrt(SqrtDistance2(a, b));
}
float V2ToAngle(Vector2 v) {
    return Deg(std::atan2(v.y, v.x));
}

float FindDegree(Vector3 v3) {
    float a = Deg(std::atan2(v3.y, v3.x));
    return a < 0.0f ? a + 360.0f : a;
}

Vector2 FindVector2FromDegree(float angle) {
    return {std::cos(Rad(angle)), std::sin(Rad(angle))};
}

Vector3 AngleToVector3(float angle) {
    return {std::cos(Rad(angle)), std::sin(Rad(angle)), 0.0f};
}

Vector3 QuaternToVector3(const Quaternion& q) {
    return AngleToVector3(q.eulerAngles().z);
}

// acos yields only 0..180, so the sign comes from comparing y. A point straight below gives -90,
// while one exactly to the left gives +180.
float AngleBetween2S(Vector2 a, Vector2 b) {
    Vector2 d = b - a;
    float len = d.magnitude();
    // Avoids dividing by a zero length when the points coincide.
    if (len < 1e-15f) return 0.0f;
    // Rounding can push the ratio slightly past 1, where acos would return NaN; the clamp prevents
    // that.
    float angle = Deg(std::acos(Mathf::Clamp(d.x / len, -1.0f, 1.0f)));
    return b.y < a.y ? -angle : angle;
}

float AngleBetween2(Vector2 a, Vector2 b) {
    return From180To360(AngleBetween2S(a, b));
}

// Here z plays the part that y has in AngleBetween2S; height is ignored.
float AngleBetween3(Vector3 a, Vector3 b) {
    Vector2 d{b.x - a.x, b.z - a.z};
    float len = d.magnitude();
    if (len < 1e-15f) return 0.0f;
    float angle = Deg(std::acos(Mathf::Clamp(d.x / len, -1.0f, 1.0f)));
    return From180To360(b.z < a.z ? -angle : angle);
}

// Adds one turn at most: -90 becomes 270, but -400 stays negative and 400 is returned as it is.
float From180To360(float a) {
    return a < 0.0f ? a + 360.0f : a;
}

// Computes angle1 minus angle2 the short way round: 350 and 10 give 340, then -20. Only one turn
// is corrected, so both inputs should lie within the same 0..360 or -180..180 range.
float AnglesDifferenceSigned(float angle1, float angle2) {
    float d = angle1 - angle2;
    if (d > 180.0f) d -= 360.0f;
    if (d < -180.0f) d += 360.0f;
    return d;
}

// The sign is opposite to AnglesDifferenceSigned, as this is angle2 minus angle1. fmod removes any
// number of turns but keeps the sign of its input, hence the final correction: 350 to 10 gives
// -160, then -340, then 20.
float AngleDifference(float angle1, float angle2) {
    float d = std::fmod(angle2 - angle1 + 180.0f, 360.0f) - 180.0f;
    return d < -180.0f ? d + 360.0f : d;
}

// The % operator keeps the sign of x, so -30 leaves -30 and becomes 330. The result always fits as
// an index into the 360-entry tables of CosSin.
int modN(int x) {
    int r = x % 360;
    return r < 0 ? r + 360 : r;
}

bool IsAngleInRange(float targetAngle, float min, float max) {
    // Zero itself becomes 2π, so a max of 0 means the end of the circle: with min 3 and max 0, a
    // target of -1 is lifted to about 5.28 and accepted.
    auto lift = [](float v) { return v <= 0.0f ? v + 2.0f * Mathf::PI : v; };
    targetAngle = lift(targetAngle);
    min = lift(min);
    max = lift(max);
    return min <= targetAngle && targetAngle <= max;
}

bool IsAngleInDelta(float angle, float delta, float check_angle) {
    // Whole degrees, truncated toward 0, as the bounds have always been taken.
    long lo = static_cast<long>(std::trunc(angle - delta / 2.0f));
    long hi = static_cast<long>(std::trunc(angle + delta / 2.0f));
    long c = static_cast<long>(std::trunc(check_angle));
    long width = hi - lo;
    // A negative delta can turn the bounds round; such an arc holds nothing.
    if (width < 0) return false;
    if (width >= 360) return true;
    // Measured round the circle from the low bound, so an arc over 0 degrees works.
    long offset = ((c - lo) % 360 + 360) % 360;
    // Both ends count as inside. For angle 10 and delta 40 the bounds are -10 and 30; a check of
    // 355 has offset 365 % 360 = 5, within the width of 40.
    return offset <= width;
}

// For example 0.125 becomes 12.5, rounds to the even 12 and returns 0.12, while 0.375 returns
// 0.38.
float FloatTo2DP(float number) {
    return Mathf::RoundHalfEven(number * 100.0f) / 100.0f;
}

// ------------------------------------------------------------ field of view

bool IsObjectInField(const GameObject& ObjSee, float AngleSee, const GameObject& ObjInField,
                     float FieldAngle, float FieldDistance) {
    return IsObjectInField(ObjSee.transform(), AngleSee, ObjInField, FieldAngle, FieldDistance);
}

bool IsObjectInField(const Transform& ObjSee, float AngleSee, const GameObject& ObjInField,
                     float FieldAngle, float FieldDistance) {
    Vector2 a = PositionXY(ObjSee), b = PositionXY(ObjInField);
    // Comparing squares saves a root, which requires FieldDistance not to be negative.
    return InField(a, AngleSee, b, FieldAngle) &&
           SqrtDistance2(a, b) <= FieldDistance * FieldDistance;
}

bool IsObjectInField(const GameObject& ObjSee, const GameObject& ObjInField, float FieldAngle,
                     float FieldDistance) {
    return IsObjectInField(ObjSee.transform(), FacingOf(ObjSee.transform()), ObjInField, FieldAngle,
                           FieldDistance);
}

// ObjSee_AnglePlus is added to the z angle, for objects whose front does not lie along their own x
// axis.
bool IsObjectInField(const GameObject& ObjSee, const GameObject& ObjInField, float FieldAngle,
                     float FieldDistance, float ObjSee_AnglePlus) {
    Vector2 a = PositionXY(ObjSee), b = PositionXY(ObjInField);
    return InField(a, FacingOf(ObjSee.transform()) + ObjSee_AnglePlus, b, FieldAngle) &&
           DistanceV2Calc(a, b) <= FieldDistance;
}

bool IsPointInField(const GameObject& ObjSee, Vector2 ObjInField, float FieldAngle,
                    float FieldDistance) {
    return IsPointInField(ObjSee, ObjInField, FieldAngle, FieldDistance, 0.0f);
}

bool IsPointInField(const GameObject& ObjSee, Vector2 ObjInField, float FieldAngle,
                    float FieldDistance, float ObjSee_AnglePlus) {
    Vector2 a = PositionXY(ObjSee);
    return InField(a, FacingOf(ObjSee.transform()) + ObjSee_AnglePlus, ObjInField, FieldAngle) &&
           DistanceV2Calc(a, ObjInField) <= FieldDistance;
}

// ------------------------------------------------------------ turning and moving

void RotateToPoint(Transform& RotObj, Vector2 TargPoint, float speed, float RotObj_AnglePlus) {
    float dt = RotObj.gameObject().engine().time().deltaTime();
    // The offset is subtracted because the front points at z plus RotObj_AnglePlus. With a target
    // straight above and an offset of 90, the wanted z is 0.
    float target = AngleBetween2(PositionXY(RotObj), TargPoint) - RotObj_AnglePlus;
    float next = Mathf::MoveTowardsAngle(FacingOf(RotObj), target, speed * dt);
    // The x and y Euler angles are overwritten with 0, so any tilt the object had is lost.
    RotObj.SetEulerAngles({0.0f, 0.0f, next});
}

void RotateToPoint(GameObject& RotObj, Vector2 TargPoint, float speed, float RotObj_AnglePlus) {
    RotateToPoint(RotObj.transform(), TargPoint, speed, RotObj_AnglePlus);
}

// Speed is in world units per second. The step has a z of 0, so the depth of the object is kept.
void MoveToAngle(Transform& MoveObj, float angle, float speed, float MoveObj_AnglePlus) {
    float dt = MoveObj.gameObject().engine().time().deltaTime();
    MoveObj.SetPosition(MoveObj.position() +
                        AngleToVector3(angle + MoveObj_AnglePlus) * (dt * speed));
}

void MoveToAngle(GameObject& MoveObj, float angle, float speed, float MoveObj_AnglePlus) {
    MoveToAngle(MoveObj.transform(), angle, speed, MoveObj_AnglePlus);
}

// Flipping mirrors the direction left to right: 30 becomes 150, and 90 stays 90.
Quaternion AngleFlipX(float angle, bool isFlipX) {
    return Quaternion::Euler(0.0f, 0.0f, isFlipX ? 180.0f - angle : angle);
}

// Moves the pivot to the origin, rotates, then moves back. Point (2,0) about pivot (1,0) by 90
// degrees around z ends at (1,1).
Vector2 RotatePointAroundPivot(Vector2 point, Vector2 pivot, const Quaternion& angles) {
    return pivot + (angles * Vector3(point - pivot)).xy();
}

// ------------------------------------------------------------ pointer and 2D physics

RaycastHit2D BoxCastNotObject(Engine& engine, const GameObject* ignoreObject, Vector2 origin,
                              Vector2 size, float angle, Vector2 direction, float distance) {
    for (const RaycastHit2D& h :
         Physics2D(engine).BoxCastAll(origin, size, angle, direction, distance))
        if (&h.collider->gameObject() != ignoreObject) return h;
    return {};
}

Vector2 PositionXY(const GameObject& obj) {
    return obj.transform().position().xy();
}
Vector2 PositionXY(const Transform& obj) {
    return obj.position().xy();
}
Vector2 V3ToV2(Vector3 v) {
    return v.xy();
}
Vector3 V2ToV3(Vector2 v) {
    return {v.x, v.y, 0.0f};
}
Vector3 Vector3Multiply(Vector3 a, Vector3 b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// ------------------------------------------------------------ tables

CosSinTables CalcCosSin() {
    CosSinTables t;
    for (int i = 0; i < 360; ++i) {
        float a = static_cast<float>(i) * 3.1415927f / 180.0f;
        t._Cos[static_cast<size_t>(i)] = std::cos(a);
        t._Sin[static_cast<size_t>(i)] = std::sin(a);
    }
    return t;
}

RotatedV3Tables CalcRotatedV3() {
    RotatedV3Tables t;
    // Runs to 180 inclusive, which is why the arrays hold 181 entries.
    for (int i = 0; i <= 180; ++i) {
        t.RotatedV3Plus[static_cast<size_t>(i)] =
            Quaternion::AngleAxis(static_cast<float>(i), Vector3::up());
        t.RotatedV3Minus[static_cast<size_t>(i)] =
            Quaternion::AngleAxis(-static_cast<float>(i), Vector3::up());
    }
    return t;
}

// The tables are built on the first call; C++ makes that initialisation run once even when threads
// race. The reference stays usable until static objects are destroyed at exit.
const CosSinTables& CosSin() {
    static const CosSinTables tables = CalcCosSin();  // immutable once built
    return tables;
}

const RotatedV3Tables& RotatedV3() {
    static const RotatedV3Tables tables = CalcRotatedV3();
    return tables;
}

// ------------------------------------------------------------ random values

bool RandomChance(Engine& engine, float percent) {
    // The comparison includes equality, so 100 always succeeds, and 0 succeeds only on a draw of
    // exactly 0.
    return percent >= engine.random().Range(0.0f, 100.0f);
}

// With weights 1, 2, 3 the intervals are [0,1), [1,3) and [3,6), so a draw of 2.5 picks index 1. A
// draw equal to the full sum lies in no interval and falls back to 0. A later entry of weight 0
// has an empty interval and is not picked.
int WeightedIndexForDraw(const std::vector<float>& weights, float r) {
    if (weights.empty()) return 0;
    if (0.0f <= r && r < weights[0]) return 0;
    float c = weights[0];
    for (size_t i = 1; i < weights.size(); ++i) {
        if (c <= r && r < c + weights[i]) return static_cast<int>(i);
        c += weights[i];
    }
    return 0;
}

int RandomWeightedChoose(Engine& engine, const std::vector<float>& weights) {
    float s = std::accumulate(weights.begin(), weights.end(), 0.0f);
    float r = engine.random().Range(0.0f, s);
    return WeightedIndexForDraw(weights, r);
}

// Converts to float so both overloads share one draw; integers above 2^24 may lose precision.
int RandomWeightedChoose(Engine& engine, const std::vector<int>& weights) {
    return RandomWeightedChoose(engine, std::vector<float>(weights.begin(), weights.end()));
}

Vector3 RandomVector3(Engine& engine, float MaxValue) {
    Random& r = engine.random();
    // Drawing x before y is part of the result: swapping them would change the vector obtained
    // from the same generator state.
    float x = r.Range(-MaxValue, MaxValue);
    float y = r.Range(-MaxValue, MaxValue);
    return {x, y, 0.0f};
}

Vector3 RandomVector3Full(Engine& engine, float MaxValue) {
    Random& r = engine.random();
    float x = r.Range(-MaxValue, MaxValue);
    float y = r.Range(-MaxValue, MaxValue);
    float z = r.Range(-MaxValue, MaxValue);
    return {x, y, z};
}

int RandomIndex(Engine& engine, size_t count) {
    // The 0 returned here is not a valid index, so callers must test for an empty array before
    // indexing, as RandomAudioClip does.
    if (count == 0) return 0;
    return engine.random().Range(0, static_cast<int>(count));
}

}  // namespace karvoth::UniScrs
