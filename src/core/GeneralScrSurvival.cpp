// The survival loop of the local player, run once a frame: oxygen, flashlight
// energy, the hunting-monster alarm, death and revival.
#include <algorithm>
#include <string>

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Text.h"
#include "core/MenuCanvas.h"
#include "core/Seams.h"
#include "net/NakamaNetwork.h"
#include "util/UniScrsAnim.h"

namespace karvoth {

namespace {

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

void SetText(GameObject* obj, const std::string& text) {
    if (!obj) return;
    if (auto* t = obj->GetComponent<Text>()) t->SetText(text);
}

constexpr int32_t kNoScareMonster = 3;  // hunts without the alarm or the red look

constexpr float kFlashlightBackDelay = 0.5f;
constexpr float kRejoinDeathDelay = 0.5f;

}  // namespace

void GeneralScr::Update() {
    // A copy of the hub that came with a later scene is on its way out.
    if (!first) return;
    TrackRunRecord();
    const std::string& scene = engine().scenes().activeSceneName();

    if (Contains(scene, "MainMenu") && IsMultiplayer) {
        GameObject* canvas = engine().Find("Canvas");
        auto* menu = PortOf<MenuCanvas>(canvas);
        if (menu && menu->Menus.size() > 2 && menu->Menus[2] && menu->Menus[2]->activeInHierarchy()) {
            const int32_t players = _NakamaNetwork ? _NakamaNetwork->PlayersNumber : 1;
            SetText(menu->PlayersCountTx, "Players: " + std::to_string(players) + "/4");
            if (menu->StartServerBt) menu->StartServerBt->SetActive(IsServer);
            SetText(menu->ServerNameTx, "Server: " + MatchRoomName());
        }
    }

    if (!Contains(scene, "Level")) return;

    // No menu window open on a desktop: the mouse looks around. Not while a
    // scene change is on its way: leaving for the end screen gives the mouse
    // back, and locking it again here would keep it there.
    if (!engine().scenes().isLoadPending())
        Input(engine()).SetCursorLocked(!IsMobile && !engine().FindWithTag("Windows"));

    if (Lives <= 0)
        if (GameObject* canvas = engine().Find("Canvas"))
            if (auto* hud = PortOf<HudPort>(canvas)) hud->GameOver();

    GameObject* heroObj = CurrentHero.get();
    CoreHero* hero = PortOf<CoreHero>(heroObj);
    const float dt = engine().time().deltaTime();

    // The first monster hunting the local hero raises the alarm once per hunt.
    CollectedHeroes = engine().FindGameObjectsWithTag("Heroes");
    CheckIfMonstersSee = false;
    MonsterWhichSee.reset();
    Monsters = engine().FindGameObjectsWithTag("Monsters");
    CoreMonster* hunter = nullptr;
    GameObject* hunterObj = nullptr;
    if (heroObj)
        for (GameObject* m : Monsters)
            if (auto* ai = PortOf<CoreMonster>(m); ai && ai->Hunted() == heroObj) {
                hunter = ai;
                hunterObj = m;
                break;
            }
    if (!hunter) {
        IsMonsterSee = false;
    } else {
        CheckIfMonstersSee = true;
        MonsterWhichSee = hunterObj;
        if (!IsMonsterSee) {
            IsMonsterSee = true;
            if (hunter->MonsterType() != kNoScareMonster) {
                PlaySound(hunter->AlarmSound(), 1.0f);
                SendSoundAtPos(hunter->AlarmSound(), hunterObj->transform().position());
            }
        }
    }

    if (Volumes.empty()) CollectVolumes();
    if (!Volumes.empty() && Volumes[0]) {
        PostProcessVolume& alert = *Volumes[0];
        if (!IsMonsterSee || !hero || hero->HeroIsDead() || !hunter ||
            hunter->MonsterType() == kNoScareMonster)
            alert.weight = 0.0f;
        else if (alert.weight < 1.0f)
            alert.weight = std::min(1.0f, alert.weight + dt);  // fades in over a second
    }

    CanvasObj = engine().Find("Canvas");

    if (hero && !hero->HeroIsDead() && survival_.AirIsLow()) {
        auto* hud = PortOf<HudPort>(CanvasObj.get());
        GameObject* gauge = hud ? hud->OxygenGauge() : nullptr;
        if (gauge && gauge->transform().childCount() > 0) {
            OxygenAnimator = gauge->transform().GetChild(0)->gameObject().GetComponent<Animator>();
            if (UniScrs::IsCurrAnimU(OxygenAnimator, "DefaultAnim"))
                UniScrs::PlayAnimU(OxygenAnimator, "OxygenPulseAnim", true, 0.25f);
        }
    }

    CheckInventory();

    // Nothing runs down in the lobby.
    if (hero && !hero->HeroIsDead() && !Contains(scene, "Lobby")) {
        switch (survival_.Breathe(dt)) {
            case Survival::Air::OutOfAir: hero->HeroDies(false, 0, Snd::MonsterScream); break;
            case Survival::Air::BalloonUsed: PlaySound(Snd::OxygenBalloonUsed, 1.0f); break;
            case Survival::Air::Breathing: break;
        }
        // The light is read after the breath: it runs the same frame.
        switch (survival_.Shine(dt, hero->HeroLightOn())) {
            case Survival::Light::Empty:
                hero->SetHeroLight(false);  // an empty flashlight cannot be switched on
                break;
            case Survival::Light::BatteryUsed:
                PlaySound(Snd::BatteryUsed, 1.0f);
                // The light blinks off and comes back with the new battery.
                hero->SetHeroLight(false);
                Invoke("FlashlightMig", kFlashlightBackDelay);
                break;
            case Survival::Light::Unchanged: break;
        }
    }

    CheckShkafs();
}

void GeneralScr::FlashlightMig() {
    if (auto* hero = PortOf<CoreHero>(CurrentHero.get()); hero && !hero->HeroIsDead())
        hero->SetHeroLight(true);
}

void GeneralScr::HeroDie() {
    if (RunLevelRecord* r = CurrentRunLevel()) ++r->Deaths;
    // A revived hero starts full.
    survival_.RefillOnDeath();
    SetVolumeWeight(0, 0.0f);
    SetVolumeWeight(1, 0.0f);
    SetVolumeWeight(1, 1.0f);
    CanvasObj = engine().Find("Canvas");
    if (Lives <= 0) return;
    // A dead player with lives left sees the capsules through walls.
    if (itemRules_) itemRules_->ShowCapsules(true);
}

void GeneralScr::HeroRevive() {
    if (auto* hud = PortOf<HudPort>(engine().Find("Canvas")))
        if (GameObject* caption = hud->DeadCaption()) caption->SetActive(false);
    SetVolumeWeight(1, 0.0f);
    if (itemRules_) itemRules_->ShowCapsules(false);
}

// The death of a player who left the room dead and came back.
Task GeneralScr::DieAfterRejoin() {
    co_await Wait{kRejoinDeathDelay};
    if (auto* hero = PortOf<CoreHero>(CurrentHero.get())) hero->HeroDies(false, 0, Snd::MonsterScream);
}

void GeneralScr::HeroDieCor() {
    StartCoroutine(DieAfterRejoin());
}

}  // namespace karvoth
