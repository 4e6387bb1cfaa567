// The object templates of the game: the hub "GeneralObj" (the hero is in HeroModel.cpp).
#include "ads/AdmediaScr.h"
#include "content/GameContent.h"
#include "content/LevelComplete.h"
#include "core/GeneralScr.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/render/PostProcessVolume.h"
#include "net/ClientScr.h"
#include "net/DarkRiftClient.h"
#include "net/NakamaNetwork.h"
#include "protocol/session/GameSession.h"
#include "voice/VoiceChatScr.h"
#include "world/ItemActions.h"

namespace karvoth {

GameObject* BuildGeneralObj(Engine& engine, const GameAssets& assets) {
    GameObject* obj = engine.CreateGameObject("GeneralObj");
    // The manager comes first: a later copy removes itself in its Awake,
    // before the other components of that copy wake up.
    auto* gm = obj->AddComponent<GeneralScr>();
    // Its multiplayer side: dispatch, replication, events and the lobby.
    obj->AddComponent<GameSession>();
    // Its item operations: doors, drawers, safes, wardrobes, the inventory row.
    obj->AddComponent<ItemActions>();
    obj->AddComponent<NakamaNetwork>();
    obj->AddComponent<ClientScr>();
    obj->AddComponent<DarkRiftClient>();
    obj->AddComponent<VoiceChatScr>();
    // The level-complete card between one level and the next.
    obj->AddComponent<LevelCompleteScr>();
    auto* ads = obj->AddComponent<AdmediaScr>();
    ads->AdUnitInterIdAndroid = "karvoth-house-interstitial";
    ads->AdUnitRewardIdAndroid = "karvoth-house-rewarded";
    ads->AdUnitInterIdIos = "karvoth-house-interstitial";
    ads->AdUnitRewardIdIos = "karvoth-house-rewarded";

    auto* oneShots = obj->AddComponent<AudioSource>();
    oneShots->spatialBlend = 0.0f;
    auto* background = obj->AddComponent<AudioSource>();
    background->loop = true;
    // A bed under the game's sounds: its clips are levelled for this volume.
    background->volume = 0.25f;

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

}  // namespace karvoth
