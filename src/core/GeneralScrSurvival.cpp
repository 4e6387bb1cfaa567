// The survival loop of the local player, run once a frame: oxygen, flashlight
// energy, the hunting-monster alarm, death and revival.
#include <algorithm>
#include <string>

#include "core/GeneralScr.h"
#include "core/SoundTable.h"
#include "engine/animation/Animator.h"
#include "engine/core/Engine.h"
#include "engine/input/InputSystem.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/PostProcessVolume.h"
#include "engine/ui/Text.h"
#include "monsters/MonsterAiScr.h"
#include "net/NakamaNetwork.h"
#include "player/HeroScr.h"
#include "ui/CanvasMenuScr.h"
#include "ui/CanvasScr.h"
#include "util/UniScrsAnim.h"
#include "world/ItemsScr.h"

namespace karvoth {

namespace {

bool Contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

void SetText(GameObject* obj, const std::string& text) {
    if (!obj) return;
    if (auto* t = obj->GetComponent<Text>()) t->SetText(text);
}

// Both renderers of a capsule (its first and second children) get `m`.
void SetCapsuleSurface(GameObject& capsule, const std::shared_ptr<Material>& m) {
    Transform& t = capsule.transform();
    for (int i = 0; i < 2 && i < t.childCount(); ++i)
        if (auto* r = t.GetChild(i)->gameObject().GetComponent<MeshRenderer>())
            r->SetSharedMaterial(m);
}

constexpr int32_t kNoScareMonster = 3;  // hunts without the alarm or the red look
constexpr float kOxygenWarnShare = 0.2f;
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
        auto* menu = canvas ? canvas->GetComponent<CanvasMenuScr>() : nullptr;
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
            if (auto* hud = canvas->GetComponent<CanvasScr>()) hud->GameOver();

    GameObject* heroObj = CurrentHero.get();
    HeroScr* hero = heroObj ? heroObj->GetComponent<HeroScr>() : nullptr;
    const float dt = engine().time().deltaTime();

    // The first monster hunting the local hero raises the alarm once per hunt.
    CollectedHeroes = engine().FindGameObjectsWithTag("Heroes");
    CheckIfMonstersSee = false;
    MonsterWhichSee.reset();
    Monsters = engine().FindGameObjectsWithTag("Monsters");
    MonsterAiScr* hunter = nullptr;
    if (heroObj)
        for (GameObject* m : Monsters)
            if (auto* ai = m->GetComponent<MonsterAiScr>(); ai && ai->TargetTr.get() == heroObj) {
                hunter = ai;
                break;
            }
    if (!hunter) {
        IsMonsterSee = false;
    } else {
        CheckIfMonstersSee = true;
        MonsterWhichSee = &hunter->gameObject();
        if (!IsMonsterSee) {
            IsMonsterSee = true;
            if (hunter->TypeOfMonster != kNoScareMonster) {
                PlaySound(hunter->SeeSoundIdx, 1.0f);
                SendSoundAtPos(hunter->SeeSoundIdx, hunter->transform().position());
            }
        }
    }

    if (Volumes.empty()) CollectVolumes();
    if (!Volumes.empty() && Volumes[0]) {
        PostProcessVolume& alert = *Volumes[0];
        if (!IsMonsterSee || !hero || hero->IsDie || !hunter ||
            hunter->TypeOfMonster == kNoScareMonster)
            alert.weight = 0.0f;
        else if (alert.weight < 1.0f)
            alert.weight = std::min(1.0f, alert.weight + dt);  // fades in over a second
    }

    CanvasObj = engine().Find("Canvas");

    if (hero && !hero->IsDie && OxygenBalloons == 0 && Oxygen < OxygenMax * kOxygenWarnShare) {
        auto* hud = CanvasObj ? CanvasObj->GetComponent<CanvasScr>() : nullptr;
        GameObject* gauge = hud ? hud->OxygenObj.get() : nullptr;
        if (gauge && gauge->transform().childCount() > 0) {
            OxygenAnimator = gauge->transform().GetChild(0)->gameObject().GetComponent<Animator>();
            if (UniScrs::IsCurrAnimU(OxygenAnimator, "DefaultAnim"))
                UniScrs::PlayAnimU(OxygenAnimator, "OxygenPulseAnim", true, 0.25f);
        }
    }

    CheckInventory();

    // Nothing runs down in the lobby.
    if (hero && !hero->IsDie && !Contains(scene, "Lobby")) {
        if (Oxygen > 0.0f) {
            Oxygen -= dt;
        } else if (OxygenBalloons <= 0) {
            hero->Die(false, 0, Snd::MonsterScream);
        } else {
            PlaySound(Snd::OxygenBalloonUsed, 1.0f);
            Oxygen = OxygenMax;
            --OxygenBalloons;
        }

        if (Energy > 0.0f) {
            if (hero->IsLight) Energy -= dt;
        } else if (EnergyBatteries <= 0) {
            hero->IsLight = false;  // an empty flashlight cannot be switched on
        } else {
            PlaySound(Snd::BatteryUsed, 1.0f);
            Energy = EnergyMax;
            --EnergyBatteries;
            // The light blinks off and comes back with the new battery.
            hero->IsLight = false;
            Invoke("FlashlightMig", kFlashlightBackDelay);
        }
    }

    CheckShkafs();
}

void GeneralScr::FlashlightMig() {
    if (GameObject* heroObj = CurrentHero.get())
        if (auto* hero = heroObj->GetComponent<HeroScr>(); hero && !hero->IsDie) hero->IsLight = true;
}

void GeneralScr::HeroDie() {
    if (RunLevelRecord* r = CurrentRunLevel()) ++r->Deaths;
    // A revived hero starts full.
    Energy = EnergyMax;
    Oxygen = OxygenMax;
    SetVolumeWeight(0, 0.0f);
    SetVolumeWeight(1, 0.0f);
    SetVolumeWeight(1, 1.0f);
    CanvasObj = engine().Find("Canvas");
    if (Lives <= 0) return;
    // A dead player with lives left sees the capsules through walls.
    for (GameObject* o : engine().FindGameObjectsWithTag("Items"))
        if (ItemsScr* it = ItemOf(o); it && it->IsCapsula) SetCapsuleSurface(*o, it->ThroughWallsMat);
}

void GeneralScr::HeroRevive() {
    if (GameObject* canvas = engine().Find("Canvas"))
        if (auto* hud = canvas->GetComponent<CanvasScr>(); hud && hud->DeadTxObj)
            hud->DeadTxObj->SetActive(false);
    SetVolumeWeight(1, 0.0f);
    for (GameObject* o : engine().FindGameObjectsWithTag("Items"))
        if (ItemsScr* it = ItemOf(o); it && it->IsCapsula) SetCapsuleSurface(*o, it->StartMaterial);
}

// The death of a player who left the room dead and came back.
Task GeneralScr::DieAfterRejoin() {
    co_await Wait{kRejoinDeathDelay};
    if (GameObject* hero = CurrentHero.get())
        if (auto* h = hero->GetComponent<HeroScr>()) h->Die(false, 0, Snd::MonsterScream);
}

void GeneralScr::HeroDieCor() {
    StartCoroutine(DieAfterRejoin());
}

}  // namespace karvoth
