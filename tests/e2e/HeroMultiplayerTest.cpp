// The hero between two full game engines on the real relay over loopback:
// the host's reach test on its image of a client's hero reports the kill
// once, and the client dies of it on its own machine.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/physics/Collider.h"
#include "engine/physics/PhysicsWorld.h"
#include "engine/render/Light.h"
#include "engine/render/RenderSystem.h"
#include "support/RelayRoom.h"

namespace karvoth::testing {
namespace {

class HeroMultiplayer : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(room.Connect()) << room.error();
        host->gm->GoToScene("Level1", 0);
        ASSERT_TRUE(room.StepUntil([&] {
            return host->scene() == "Level1" && guest->scene() == "Level1" && host->hero() &&
                   guest->hero() && host->remoteHero(guest->id());
        }));
    }
    // Moves a player's local hero into the exit corridor, out of every patrol.
    static void Away(RoomPlayer& p, float x) {
        p.gm->CurrentHero->transform().SetPosition(Vector3(x, 0.0f, 13.0f));
        Physics(*p.engine).SyncTransforms();
    }

    RelayRoom room{2};
    RoomPlayer* host = &room.host();
    RoomPlayer* guest = &room.player(1);
};

TEST_F(HeroMultiplayer, TheHostReportsAReachedClientOnceAndTheClientDies) {
    Away(*host, 3.0f);
    Away(*guest, 9.0f);
    HeroScr* image = host->remoteHero(guest->id());
    ASSERT_TRUE(room.StepUntil([&] {
        return Vector3::Distance(image->transform().position(), Vector3(9.0f, 0.0f, 13.0f)) < 0.1f;
    }, 300)) << "the host's image glides to where the client's hero is";
    EXPECT_FALSE(image->CameraObj->activeSelf());

    // A monster stand-in beside that image, in the host's world only.
    GameObject* m = host->engine->CreateGameObject("Reacher");
    m->SetTag("Monsters");
    m->transform().SetPosition(image->transform().position() + Vector3(1.5f, 0.0f, 0.0f));
    auto* box = m->AddComponent<BoxCollider>();
    box->SetSize(Vector3(0.8f, 2.0f, 0.8f));
    box->SetCenter(Vector3(0.0f, 1.0f, 0.0f));
    ASSERT_TRUE(room.StepUntil([&] { return guest->hero()->IsDie; }, 300))
        << "the client's hero dies of the host's report";
    EXPECT_EQ(guest->Count(7), 1) << "one kill message";
    EXPECT_TRUE(guest->hero()->CreatedDieObj) << "its ragdoll lies on the client";
    EXPECT_FALSE(host->hero()->IsDie) << "the host's own hero is not touched";
    // The death reaches the host's image; no further report follows.
    room.RunFor(2.5f);
    EXPECT_EQ(guest->Count(7), 1) << "a dead image is not reported again";
    EXPECT_TRUE(image->IsDie);
}

// A friend's flashlight shines in the other player's world: the light of
// the host's image of the client is among the lights drawn, aims where the
// client aims, and goes out and comes back on with the client's.
TEST_F(HeroMultiplayer, AClientsFlashlightShinesInTheHostsWorld) {
    Away(*host, 3.0f);
    Away(*guest, 9.0f);
    HeroScr* image = host->remoteHero(guest->id());
    ASSERT_TRUE(image->FlashLight);
    Light* beam = image->FlashLight->GetComponent<Light>();
    ASSERT_TRUE(beam);
    auto shining = [&] {
        const std::vector<Light*>& lights = Rendering(*host->engine).lights();
        return std::find(lights.begin(), lights.end(), beam) != lights.end();
    };
    ASSERT_TRUE(room.StepUntil(shining, 300)) << "the image's flashlight is drawn";

    guest->hero()->transform().SetEulerAngles(Vector3(0.0f, 90.0f, 0.0f));
    const Transform& aim = guest->hero()->FlashLight->transform();
    EXPECT_TRUE(room.StepUntil([&] {
        return Vector3::Dot(beam->transform().forward(), aim.forward()) > 0.99f;
    }, 300)) << "it turns with the client's";

    guest->hero()->IsLight = false;
    EXPECT_TRUE(room.StepUntil([&] { return !shining(); }, 300)) << "switched off with the client's";
    guest->hero()->IsLight = true;
    EXPECT_TRUE(room.StepUntil(shining, 300)) << "and on again";
}

}  // namespace
}  // namespace karvoth::testing
