// Death, the ragdoll left behind, the monster reach test and the remote
// hero's glide, through the real physics.
#include <cmath>

#include "support/HeroFixture.h"
#include "engine/physics/Collider.h"
#include "engine/physics/Rigidbody.h"
#include "engine/render/MeshRenderer.h"
#include "player/HeroDieScr.h"

using namespace karvoth;
using namespace karvoth::testing;

namespace {
// A room wide enough for a body to fall in.
const char* kRoom =
    "#########\n"
    "#.......#\n"
    "#.S...f.#\n"
    "#.......#\n"
    "#########\n";

// A bare stand-in for a monster: tagged, solid, with no AI of its own, so
// only the hero's rule decides.
GameObject* AddMonster(Engine& e, Vector3 at) {
    GameObject* m = e.CreateGameObject("MonsterStandIn");
    m->SetTag("Monsters");
    m->transform().SetPosition(at);
    auto* box = m->AddComponent<BoxCollider>();
    box->SetSize(Vector3(0.8f, 2.0f, 0.8f));
    box->SetCenter(Vector3(0.0f, 1.0f, 0.0f));
    return m;
}
}  // namespace

TEST(HeroDeathTest, TheRagdollStartsOnTheBonesFallsRestsFreezesAndGoes) {
    HeroWorld w(kRoom);
    HeroScr& h = w.hero();
    w.Hold(Key::W, 0.4f);  // mid-stride, so the limbs are posed
    w.in().PressKey(Key::W);
    w.Run(0.1f);
    h.Die(false, 0, 27);
    w.in().ReleaseKey(Key::W);
    ASSERT_TRUE(h.CreatedDieObj);
    GameObject* body = h.CreatedDieObj.get();
    EXPECT_EQ(w.heard().CountOf("Death"), 1u) << "a plain death plays sound 13";

    // Every limb of the copy lies exactly on the live bone of its word.
    int placed = 0;
    for (size_t i = 0; i < HeroScr::kBoneWords.size(); ++i) {
        GameObject* bone = h.Bone(i).get();
        ASSERT_NE(bone, nullptr) << HeroScr::kBoneWords[i];
        for (Transform* limb : body->transform().children()) {
            if (limb->gameObject().name().find(HeroScr::kBoneWords[i]) == std::string::npos)
                continue;
            EXPECT_LT((limb->position() - bone->transform().position()).magnitude(), 1e-4f);
            EXPECT_LT(Quaternion::Angle(limb->rotation(), bone->transform().rotation()), 0.05f);
            ++placed;
        }
    }
    EXPECT_EQ(placed, 9);

    // It falls as one body and comes to rest on the floor.
    Transform* head = body->transform().Find("HeroHead");
    ASSERT_NE(head, nullptr);
    const float headStart = head->position().y;
    w.Run(6.0f);
    EXPECT_LT(head->position().y, headStart - 0.8f) << "the body fell";
    for (Rigidbody* rb : body->GetComponentsInChildren<Rigidbody>()) {
        const Bounds b = rb->GetComponent<Collider>()->bounds();
        EXPECT_GT(b.min().y, -0.05f) << rb->name() << " did not sink through the floor";
        EXPECT_LT(b.max().y, 0.8f) << rb->name() << " lies on the floor";
        EXPECT_LT(rb->velocity().magnitude(), 0.2f) << rb->name() << " is at rest";
        EXPECT_FALSE(rb->isKinematic());
    }
    // Joined: no limb has flown off the torso.
    Transform* hips = body->transform().Find("Hips");
    for (Transform* limb : body->transform().children())
        EXPECT_LT((limb->position() - hips->position()).magnitude(), 1.2f) << limb->gameObject().name();

    w.Run(4.2f);  // 10 s after the death
    for (Rigidbody* rb : body->GetComponentsInChildren<Rigidbody>())
        EXPECT_TRUE(rb->isKinematic()) << rb->name() << " frozen at 10 s";
    const Vector3 frozen = head->position();
    w.Run(19.0f);
    ASSERT_TRUE(h.CreatedDieObj) << "still there before 30 s";
    EXPECT_LT((head->position() - frozen).magnitude(), 1e-5f);
    w.Run(1.0f);
    EXPECT_FALSE(h.CreatedDieObj) << "gone at 30 s";
    EXPECT_TRUE(w.heroObj()) << "the hero itself stays";
}

TEST(HeroDeathTest, DyingTwiceMakesOneBodyAndOneSound) {
    HeroWorld w(kRoom);
    HeroScr& h = w.hero();
    h.Die(false, 0, 27);
    GameObject* first = h.CreatedDieObj.get();
    h.Die(true, 1, 20);
    EXPECT_EQ(h.CreatedDieObj.get(), first);
    w.Run(kDt);
    EXPECT_EQ(w.heard().CountOf("Death"), 1u);
    int bodies = 0;
    for (GameObject* o : w.engine().AllObjects()) bodies += o->GetComponent<HeroDieScr>() != nullptr;
    EXPECT_EQ(bodies, 1);
}

TEST(HeroDeathTest, AMonsterWithinReachKillsAndOneJustBeyondDoesNot) {
    struct Case {
        float distance;
        bool inWardrobe;
        bool dies;
    } cases[] = {{2.2f, false, true}, {2.21f, false, false}, {1.0f, true, false}};
    for (const Case& c : cases) {
        HeroWorld w(kRoom);
        HeroScr& h = w.hero();
        h.IsInShkaf = c.inWardrobe;
        AddMonster(w.engine(), w.pos() + Vector3(c.distance, 0.0f, 0.0f));
        w.Run(kDt);
        EXPECT_EQ(h.IsDie, c.dies) << c.distance;
        EXPECT_NEAR(h.MinDistToMonster, c.inWardrobe ? 999999.0f : c.distance, 1e-3f);
        if (c.dies) {
            EXPECT_TRUE(h.CreatedDieObj);
            EXPECT_EQ(w.heard().CountOf("Death"), 0u) << "a monster kill screams instead";
            EXPECT_EQ(w.heard().CountOf("MonsterScream"), 1u) << "the monster's scream sound 27";
        }
    }
}

TEST(HeroDeathTest, AWallBetweenStopsTheReach) {
    HeroWorld w(kRoom);
    // A thin wall across the room at x 7; the hero on one side, a monster 2 away on the other.
    GameObject* wall = w.engine().CreateGameObject("ThinWall");
    wall->transform().SetPosition(Vector3(7.0f, 2.0f, 5.0f));
    wall->AddComponent<BoxCollider>()->SetSize(Vector3(0.2f, 4.0f, 6.0f));
    w.hero().transform().SetPosition(Vector3(6.0f, 0.0f, 5.0f));
    AddMonster(w.engine(), Vector3(8.0f, 0.0f, 5.0f));
    w.Run(0.2f);
    EXPECT_NEAR(w.hero().MinDistToMonster, 2.0f, 1e-3f);
    EXPECT_FALSE(w.hero().IsDie);
    wall->SetActive(false);
    w.Run(kDt);
    EXPECT_TRUE(w.hero().IsDie) << "with the wall gone the same monster kills";
}

TEST(HeroDeathTest, ARemoteHeroGlidesToReceivedPositionsWithoutOvershoot) {
    HeroWorld w(kRoom);
    Engine& e = w.engine();
    GameObject* other = e.Instantiate("Hero", Vector3(4.0f, 0.0f, 5.0f), Quaternion::identity());
    auto* r = other->GetComponent<HeroScr>();
    r->IsClient = true;
    r->PlayerID = 7;
    w.Run(kDt);
    EXPECT_FALSE(r->CameraObj->activeSelf()) << "a remote hero has no camera";
    EXPECT_EQ(r->FlashLight->transform().parent(), &other->transform());
    const Vector3 before = other->transform().position();
    w.Run(0.5f);
    EXPECT_EQ(other->transform().position(), before) << "DeltaTime 0: not moved";

    // Updates every 0.25 s along +x, 1 unit each; the glide never passes the target.
    float lastX = before.x;
    for (int k = 1; k <= 4; ++k) {
        r->ReceivePosition(before + Vector3(1.0f * k, 0.0f, 0.0f));
        r->ClientRot = 90.0f;
        for (int f = 0; f < 15; ++f) {
            w.Run(kDt);
            const float x = other->transform().position().x;
            EXPECT_GE(x, lastX - 1e-4f) << "moves one way";
            EXPECT_LE(x, r->TargetPosition.x + 1e-4f) << "no overshoot";
            lastX = x;
        }
    }
    w.Run(0.5f);
    EXPECT_NEAR(other->transform().position().x, before.x + 4.0f, 1e-3f);
    EXPECT_NEAR(other->transform().eulerAngles().y, 90.0f, 0.5f) << "turned toward the received yaw";
    // A jump of more than 5 units teleports.
    w.Run(0.3f);
    r->ReceivePosition(before + Vector3(0.0f, 0.0f, -20.0f));
    EXPECT_NEAR(other->transform().position().z, before.z - 20.0f, 1e-4f);
    // One closer than 0.2 s to the last is not taken.
    const Vector3 target = r->TargetPosition;
    r->ReceivePosition(before);
    EXPECT_EQ(r->TargetPosition, target);
}
