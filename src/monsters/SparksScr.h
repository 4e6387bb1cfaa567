#pragma once
#include <vector>

#include "engine/core/Component.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class Light;
class MeshRenderer;

// A burst of sparks: every child with a renderer is a spark. When the object
// is shown, the sparks fly out from its centre, fall, bounce once off the
// floor and fade; a light on the object flashes and dies away with them.
class SparksScr : public Component {
public:
    float Lifetime = 1.2f;     // seconds until the last spark is gone
    float Speed = 4.0f;        // initial speed of a spark, units per second
    float Gravity = 9.81f;
    float FloorY = 0.02f;      // world height the sparks bounce off
    float FlashIntensity = 4.0f;

    void OnEnable() override;
    void Update() override;

    float age() const { return age_; }
    bool finished() const { return age_ >= Lifetime; }

private:
    struct Spark {
        Transform* tr;
        MeshRenderer* renderer;
        Vector3 velocity;
        Vector3 scale;
        float emission;
        float life;
    };
    std::vector<Spark> sparks_;
    Light* flash_ = nullptr;
    float age_ = 0.0f;
};

}  // namespace karvoth
