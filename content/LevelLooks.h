#pragma once
#include <string>

#include "engine/math/Vector3.h"

namespace karvoth {

class GameObject;

// How level objects look: renderers, lights and labels. Kept apart from the
// builder so that the render model and the physics model are never needed in
// the same file.
enum class Look {
    Wall,
    Floor,
    Door,
    KeyCard,
    SafeKey,
    Battery,
    Oxygen,
    Note,
    Capsule,
    CapsuleGlow,
    Safe,
    SafeDoor,
    Drawer,
    Wardrobe,
    Monster,
    Lamp,
    FakeLamp,
    Screamer,
    Marker
};

void AddLook(GameObject& obj, Look look, Vector3 size, Vector3 center = {});
void AddLampLight(GameObject& obj, float range, float intensity);
void AddLabel(GameObject& obj, const std::string& text);

}  // namespace karvoth
