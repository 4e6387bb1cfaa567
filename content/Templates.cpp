// The object templates of the game: the hub "GeneralObj" and the hero.
#include "ads/AdmediaScr.h"
#include "content/GameContent.h"
#include "core/GeneralScr.h"
#include "engine/animation/Animator.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/physics/CharacterController.h"
#include "engine/render/Camera.h"
#include "engine/render/Light.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/render/TextMesh.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"

namespace karvoth {

GameObject* BuildGeneralObj(Engine& engine, const GameAssets& assets) {
    GameObject* obj = engine.CreateGameObject("GeneralObj");
    // The manager comes first: a later copy removes itself in its Awake,
    // before the other components of that copy wake up.
    auto* gm = obj->AddComponent<GeneralScr>();
    obj->AddComponent<NakamaNetwork>();
    obj->AddComponent<ClientScr>();
    obj->AddComponent<DarkRiftClient>();
    auto* ads = obj->AddComponent<AdmediaScr>();
    ads->AdUnitInterIdAndroid = "karvoth-house-interstitial";
    ads->AdUnitRewardIdAndroid = "karvoth-house-rewarded";
    ads->AdUnitInterIdIos = "karvoth-house-interstitial";
    ads->AdUnitRewardIdIos = "karvoth-house-rewarded";

    auto* oneShots = obj->AddComponent<AudioSource>();
    oneShots->spatialBlend = 0.0f;
    auto* background = obj->AddComponent<AudioSource>();
    background->loop = true;
    background->volume = 0.5f;

    obj->AddComponent<PostProcessVolume>(PostEffect::MonsterAlert, 0.0f);
    obj->AddComponent<PostProcessVolume>(PostEffect::Death, 0.0f);
    obj->AddComponent<PostProcessVolume>(PostEffect::LevelLook, 0.0f);

    // Phone builds never lock the cursor and show the touch buttons.
    // Phones, or a desktop run with --mobile to try the phone controls.
    gm->IsMobile = engine.platform().isMobilePlatform() || engine.platform().mobileControls;
    gm->HeroToCreate = engine.templates().Get("Hero");
    gm->GuiItemsToCreate = {
        engine.templates().Get("InvKeyCard"), engine.templates().Get("InvSafeKey"),
        engine.templates().Get("RoomListEntry"), engine.templates().Get("SignMarker")};
    gm->Sounds = assets.sounds;
    gm->ScreamSounds = assets.screamSounds;
    for (std::string_view name : kLevelNames) gm->Levels.emplace_back(std::string(name), 0);
    return obj;
}

GameObject* BuildHero(Engine& engine, const GameAnimations& animations) {
    GameObject* hero = engine.CreateGameObject("Hero");
    hero->SetTag("Heroes");
    auto* h = hero->AddComponent<HeroScr>();
    // The origin is at the feet; the capsule stands on it.
    auto* cc = hero->AddComponent<CharacterController>();
    cc->SetHeight(1.8f);
    cc->SetRadius(0.4f);
    cc->SetCenter(Vector3(0.0f, 0.9f, 0.0f));

    GameObject* model = engine.CreateGameObject("HeroModel", &hero->transform());
    model->AddComponent<Animator>(animations.hero);
    GameObject* head = engine.CreateGameObject("HeroHead", &model->transform());
    head->transform().SetLocalPosition(Vector3(0.0f, 1.65f, 0.0f));
    engine.CreateGameObject("HeroBody", &model->transform());

    GameObject* cam = engine.CreateGameObject("HeroCamera", &hero->transform());
    cam->transform().SetLocalPosition(Vector3(0.0f, 1.6f, 0.0f));
    cam->AddComponent<Camera>();
    cam->AddComponent<AudioListener>();

    GameObject* flash = engine.CreateGameObject("FlashLight", &cam->transform());
    auto* light = flash->AddComponent<Light>(LightType::Spot);
    light->range = 18.0f;
    light->spotAngle = 50.0f;
    light->intensity = 1.6f;
    light->shadows = LightShadows::Soft;

    GameObject* nick = engine.CreateGameObject("NickLabel", &hero->transform());
    nick->transform().SetLocalPosition(Vector3(0.0f, 2.1f, 0.0f));
    nick->AddComponent<TextMesh>();

    h->HeroAnimatorObj = model;
    h->CameraObj = cam;
    h->FlashLight = flash;
    h->HeroHeadToHide = head;
    h->HeroNickToHide = nick;
    h->HeroDieToCreateObj = "HeroDie";
    return hero;
}

}  // namespace karvoth
