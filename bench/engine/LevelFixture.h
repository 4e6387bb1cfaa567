#pragma once
// A level-sized world for the physics and navigation benchmarks: a 64 x 64
// floor split into an 8 x 8 grid of rooms by 3-unit walls, each wall with a
// doorway, every seventh doorway holding a closed door, and a few crates and
// cupboards per room. About 300 colliders, like a large level.
#include <string>

#include "engine/core/Engine.h"
#include "engine/navigation/Navigation.h"
#include "engine/physics/Physics.h"

namespace karvoth::bench {

constexpr int kRooms = 8;
constexpr float kRoom = 8.0f;
constexpr float kSize = kRooms * kRoom;  // 64

inline EngineConfig BenchConfig(const char* name) {
    EngineConfig c;
    c.name = name;
    c.inMemorySettings = true;
    return c;
}

inline GameObject* LevelBox(Engine& e, std::string name, Vector3 pos, Vector3 size) {
    GameObject* o = e.CreateGameObject(std::move(name));
    o->transform().SetPosition(pos);
    o->AddComponent<BoxCollider>()->SetSize(size);
    return o;
}

// Builds the level; returns the number of colliders.
inline int BuildLevel(Engine& e) {
    int n = 0;
    const float half = kSize * 0.5f;
    LevelBox(e, "Floor", {0, -0.5f, 0}, {kSize, 1, kSize});
    ++n;
    int doorIndex = 0;
    // Walls on grid lines between rooms, one 1.6 wide doorway per room side.
    for (int line = 1; line < kRooms; ++line) {
        float c = -half + line * kRoom;
        for (int cell = 0; cell < kRooms; ++cell) {
            float a = -half + cell * kRoom;  // start of this room side
            float door = a + kRoom * 0.5f;
            float l0 = door - 0.8f - a, l1 = a + kRoom - (door + 0.8f);
            // Wall along x at z = c, and along z at x = c.
            LevelBox(e, "Wall", {a + l0 * 0.5f, 1.5f, c}, {l0, 3, 0.2f});
            LevelBox(e, "Wall", {door + 0.8f + l1 * 0.5f, 1.5f, c}, {l1, 3, 0.2f});
            LevelBox(e, "Wall", {c, 1.5f, a + l0 * 0.5f}, {0.2f, 3, l0});
            LevelBox(e, "Wall", {c, 1.5f, door + 0.8f + l1 * 0.5f}, {0.2f, 3, l1});
            n += 4;
            for (int k = 0; k < 2; ++k) {
                if (doorIndex++ % 7 != 0) continue;
                GameObject* d = k == 0 ? LevelBox(e, "Door", {door, 1.2f, c}, {1.6f, 2.4f, 0.08f})
                                       : LevelBox(e, "Door", {c, 1.2f, door}, {0.08f, 2.4f, 1.6f});
                d->AddComponent<NavMeshObstacle>();
                ++n;
            }
        }
    }
    // Furniture: a cupboard against a wall and a crate in each room.
    for (int i = 0; i < kRooms; ++i)
        for (int j = 0; j < kRooms; ++j) {
            float x = -half + i * kRoom, z = -half + j * kRoom;
            LevelBox(e, "Shkaf", {x + 1.0f, 1.0f, z + 0.5f}, {1.2f, 2, 0.6f});
            LevelBox(e, "Crate", {x + 5.5f, 0.4f, z + 5.5f}, {0.8f, 0.8f, 0.8f});
            n += 2;
        }
    return n;
}

// A point inside room (i, j), away from its furniture.
inline Vector3 RoomPoint(int i, int j, float u, float v) {
    const float half = kSize * 0.5f;
    return {-half + i * kRoom + 2.5f + u * 2.5f, 0.0f, -half + j * kRoom + 2.0f + v * 2.5f};
}

}  // namespace karvoth::bench
