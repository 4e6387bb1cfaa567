#include "content/Animations.h"

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/AnimatorController.h"

namespace karvoth {

namespace {
Quaternion Yaw(float degrees) {
    return Quaternion::Euler(0.0f, degrees, 0.0f);
}

// A hinged part that swings open over `seconds` and stays open.
void Swing(AnimationClip& clip, const char* path, float degrees, float seconds) {
    auto& t = clip.AddTrack(path);
    t.rotation = {{0.0f, Yaw(0.0f)}, {seconds, Yaw(degrees)}};
}

// The resting state of a door, safe, drawer or wardrobe. It plays a clip
// (of no tracks) so that the layer reports a clip playing and a smooth
// cross-fade out of it is taken, and it is complete at once so a drawer
// can be used from the first frame.
void Rest(AnimatorController& c, const char* state) {
    c.AddState(state, 0.01f, false);
}

}  // namespace

GameAnimations MakeGameAnimations() {
    GameAnimations a;
    {
        auto c = std::make_shared<AnimatorController>("Door");
        Rest(*c, "DoorIdle");
        // A quarter turn lays the leaf along the side of the opening: any
        // further and it would swing into the wall, hiding its own paint.
        Swing(c->AddState("DoorOpen", 0.8f, false), "DoorHinge", -90.0f, 0.8f);
        c->SetDefaultState(0, "DoorIdle");
        a.door = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Seif");
        Rest(*c, "DoorIdle");
        Swing(c->AddState("DoorOpen", 0.8f, false), "SeifDoor", -110.0f, 0.8f);
        c->SetDefaultState(0, "DoorIdle");
        a.safe = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Tumba");
        Rest(*c, "DescIdle");
        const Vector3 in(0.0f, 0.55f, 0.05f), out(0.0f, 0.55f, 0.45f);
        c->AddState("DescOpen", 0.4f, false).AddTrack("TumbaDrawer").position = {{0.0f, in},
                                                                                 {0.4f, out}};
        c->AddState("DescClose", 0.4f, false).AddTrack("TumbaDrawer").position = {{0.0f, out},
                                                                                  {0.4f, in}};
        c->SetDefaultState(0, "DescIdle");
        a.drawer = c;
    }
    {
        auto c = std::make_shared<AnimatorController>("Shkaf");
        Rest(*c, "ShkafIdle");
        auto& t = c->AddState("OpenShkaf", 1.2f, false).AddTrack("ShkafDoor");
        t.rotation = {
            {0.0f, Yaw(0.0f)}, {0.4f, Yaw(-95.0f)}, {0.8f, Yaw(-95.0f)}, {1.2f, Yaw(0.0f)}};
        c->SetDefaultState(0, "ShkafIdle");
        a.wardrobe = c;
    }
    for (int k = 0; k < kMonsterBodyCount; ++k)
        a.monsters[static_cast<size_t>(k)] = MakeMonsterAnimations(static_cast<MonsterBody>(k));
    a.monster = a.monsters[0];
    a.hero = MakeHeroAnimations();
    return a;
}

}  // namespace karvoth
