#pragma once
#include "engine/core/Component.h"
#include "engine/math/Vector2.h"

namespace karvoth {

// A body moved by its velocity in the fixed physics step. Dynamic bodies
// also fall with the world's gravity × gravityScale; kinematic ones only
// follow their velocity; static ones do not move. Bodies do not push each
// other: contacts are not solved (the 2D world serves queries and simple
// motion, not stacking).
class Rigidbody2D : public Component {
public:
    enum class BodyType { Dynamic, Kinematic, Static };

    BodyType bodyType = BodyType::Dynamic;
    Vector2 velocity;
    float angularVelocity = 0.0f;  // degrees per second about z
    float gravityScale = 1.0f;
    float drag = 0.0f;  // velocity lost per second, as a fraction

    Vector2 position() const;
    void MovePosition(Vector2 p);

    void Awake() override;
    void OnDestroy() override;

private:
    friend class Physics2DWorld;
    void Integrate(Vector2 gravity, float dt);
};

}  // namespace karvoth
