#pragma once
// Geometry, angle, pointer and random-value helpers. Angles are in degrees
// unless stated; the 2D position of an object is the x and y of its world
// position and its 2D facing is its world Euler angle about z.
#include <array>
#include <cstddef>
#include <vector>

#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "engine/physics2d/Physics2DWorld.h"

namespace karvoth {
class BoxCollider2D;
class Engine;
class GameObject;
class Transform;
}  // namespace karvoth

namespace karvoth::UniScrs {

// --- Distances and angles.
float SqrtDistance2(Vector3 vec1, Vector3 vec2);  // squared, x and y only
float SqrtDistance2(Vector2 vec1, Vector2 vec2);
float SqrtMagnitude2(Vector3 vec1);  // x² + y²
float SqrtMagnitude2(Vector2 vec1);
float DistanceV2Calc(Vector2 vec1, Vector2 vec2);
float V2ToAngle(Vector2 p_vector2);  // atan2(y, x) in -180..180
float FindDegree(Vector3 v3);        // atan2(y, x) in 0..360
Vector2 FindVector2FromDegree(float angle);
Vector3 AngleToVector3(float angle);  // the x axis turned by angle about z
Vector3 QuaternToVector3(const Quaternion& quatern);
// Angle from +x to vec2 − vec1, 0..180, negated when vec2 is below vec1; 0 for equal points.
float AngleBetween2S(Vector2 vec1, Vector2 vec2);
float AngleBetween2(Vector2 vec1, Vector2 vec2);  // the same in 0..360
float AngleBetween3(Vector3 vec1, Vector3 vec2);  // the same in the x-z plane, 0..360
float From180To360(float start_angle);
float AnglesDifferenceSigned(float angle1, float angle2);
float AngleDifference(float angle1, float angle2);
int modN(int x);  // 0..359
// Radians; each value at or below 0 is first lifted by 2π.
bool IsAngleInRange(float targetAngle, float min, float max);
// check_angle within angle ± delta/2, in whole degrees (truncated); arcs
// crossing 0 degrees are handled (check 355 is inside 350 ± 20).
bool IsAngleInDelta(float angle, float delta, float check_angle);
// Two decimals, exact halves to the even neighbour.
float FloatTo2DP(float number);

// --- Field of view in the x-y plane.
bool IsObjectInField(const GameObject& ObjSee, float AngleSee, const GameObject& ObjInField,
                     float FieldAngle, float FieldDistance);
bool IsObjectInField(const Transform& ObjSee, float AngleSee, const GameObject& ObjInField,
                     float FieldAngle, float FieldDistance);
bool IsObjectInField(const GameObject& ObjSee, const GameObject& ObjInField, float FieldAngle,
                     float FieldDistance);
bool IsObjectInField(const GameObject& ObjSee, const GameObject& ObjInField, float FieldAngle,
                     float FieldDistance, float ObjSee_AnglePlus);
bool IsPointInField(const GameObject& ObjSee, Vector2 ObjInField, float FieldAngle,
                    float FieldDistance);
bool IsPointInField(const GameObject& ObjSee, Vector2 ObjInField, float FieldAngle,
                    float FieldDistance, float ObjSee_AnglePlus);

// --- Turning and moving in 2D, per frame (the object's engine frame time).
void RotateToPoint(Transform& RotObj, Vector2 TargPoint, float speed,
                   float RotObj_AnglePlus = 0.0f);
void RotateToPoint(GameObject& RotObj, Vector2 TargPoint, float speed,
                   float RotObj_AnglePlus = 0.0f);
void MoveToAngle(Transform& MoveObj, float angle, float speed, float MoveObj_AnglePlus = 0.0f);
void MoveToAngle(GameObject& MoveObj, float angle, float speed, float MoveObj_AnglePlus = 0.0f);
Quaternion AngleFlipX(float angle, bool isFlipX);
Vector2 RotatePointAroundPivot(Vector2 point, Vector2 pivot, const Quaternion& angles);

// --- Pointer, 2D physics and vectors.
// x and y of the world point under the pointer (see the implementation for
// how the pointer and the camera are found).
Vector2 MouseXY(Engine& engine);
Vector2 ObjectMakeDeltaMouse(GameObject& obj);
// Sets the object's Rigidbody2D velocity toward the pointer; no body: nothing.
void ObjectMoveToMouse(GameObject& obj, Vector2 delta_mouse, float koef);
RaycastHit2D MouseRaycast2D(Engine& engine);
BoxCollider2D* MouseCollider2D(Engine& engine);
RaycastHit2D BoxCastNotObject(Engine& engine, const GameObject* ignoreObject, Vector2 origin,
                              Vector2 size, float angle, Vector2 direction, float distance);
Vector2 PositionXY(const GameObject& obj);
Vector2 PositionXY(const Transform& obj);
Vector2 V3ToV2(Vector3 vec3);
Vector3 V2ToV3(Vector2 vec2);
Vector3 Vector3Multiply(Vector3 V1, Vector3 V2);

// Cosine and sine of 0..359 whole degrees (angle i × 3.1415927 / 180 in float).
struct CosSinTables {
    std::array<float, 360> _Cos{};
    std::array<float, 360> _Sin{};
};
// Rotations by +i and −i degrees about the up axis, i = 0..180.
struct RotatedV3Tables {
    std::array<Quaternion, 181> RotatedV3Plus{};
    std::array<Quaternion, 181> RotatedV3Minus{};
};
// Fresh tables, for a caller that keeps its own.
CosSinTables CalcCosSin();
RotatedV3Tables CalcRotatedV3();
// Shared read-only tables, computed once.
const CosSinTables& CosSin();
const RotatedV3Tables& RotatedV3();

// --- Random values from the engine's generator ([a, b] includes both ends).
bool RandomChance(Engine& engine, float percent);
int RandomWeightedChoose(Engine& engine, const std::vector<int>& weights);
int RandomWeightedChoose(Engine& engine, const std::vector<float>& weights);
// The index picked for a draw r in [0, sum of weights]: the first i with
// c ≤ r < c + weight i (c the sum before i); 0 when none.
int WeightedIndexForDraw(const std::vector<float>& weights, float r);
Vector3 RandomVector3(Engine& engine, float MaxValue);      // (±Max, ±Max, 0)
Vector3 RandomVector3Full(Engine& engine, float MaxValue);  // (±Max, ±Max, ±Max)
// A random element of any array of clips (or handles); a default value when empty.
template <class Clip>
Clip RandomAudioClip(Engine& engine, const std::vector<Clip>& AudioClips);

int RandomIndex(Engine& engine, size_t count);  // 0..count-1, 0 when empty

template <class Clip>
Clip RandomAudioClip(Engine& engine, const std::vector<Clip>& AudioClips) {
    if (AudioClips.empty()) return Clip{};
    return AudioClips[static_cast<size_t>(RandomIndex(engine, AudioClips.size()))];
}

}  // namespace karvoth::UniScrs
