// The hero's death: the dead state, the manager's consequences, the scare
// picture, and the body left behind.
#include <functional>
#include <string>

#include "core/GeneralScr.h"
#include "engine/core/Engine.h"
#include "engine/physics/Rigidbody.h"
#include "player/HeroScr.h"
#include "ui/CanvasScr.h"

namespace karvoth {

void HeroScr::Die(bool IsScream, int32_t ScreamIdx, int32_t ScreamSound) {
    if (IsDie) return;  // simultaneous causes kill once
    IsLight = false;
    IsDie = true;
    IsSit = false;
    if (!IsScream && _GeneralScr) _GeneralScr->PlaySound(kDeathSound, 1.0f);
    if (_GeneralScr) _GeneralScr->HeroDie();
    CreateRagdoll();
    if (_GeneralScr && _GeneralScr->IsMultiplayer) _GeneralScr->SendMeDie();
    if (IsScream) {
        if (GameObject* canvas = engine().Find("Canvas"))
            if (auto* hud = canvas->GetComponent<CanvasScr>()) hud->ShowScreemer(ScreamIdx);
        if (_GeneralScr) _GeneralScr->PlaySound(ScreamSound, 1.0f);
    }
}

void HeroScr::CreateRagdoll() {
    if (!HeroAnimatorObj) return;
    // Bones by name: when several objects contain a word, the last one met
    // depth first wins.
    std::function<void(GameObject&)> findBones = [&](GameObject& o) {
        for (size_t i = 0; i < kBoneWords.size(); ++i)
            if (o.name().find(kBoneWords[i]) != std::string::npos) Bone(i) = &o;
        for (Transform* child : o.transform().children()) findBones(child->gameObject());
    };
    findBones(*HeroAnimatorObj);

    const Template* tpl = engine().templates().Find(HeroDieToCreateObj);
    if (!tpl) {
        engine().log().Warning("HeroScr: no death body template '" + HeroDieToCreateObj + "'");
        return;
    }
    const Transform& model = HeroAnimatorObj->transform();
    GameObject* body = engine().Instantiate(*tpl, model.position(), model.rotation());
    if (!body) return;
    CreatedDieObj = body;

    // Lay every limb where the live bone of its word is now.
    std::function<void(GameObject&)> place = [&](GameObject& o) {
        if ((_Rigidbody = o.GetComponent<Rigidbody>()) != nullptr) {
            for (size_t i = 0; i < kBoneWords.size(); ++i) {
                GameObject* bone = Bone(i).get();
                if (!bone || o.name().find(kBoneWords[i]) == std::string::npos) continue;
                o.transform().SetPositionAndRotation(bone->transform().position(),
                                                     bone->transform().rotation());
            }
        }
        for (Transform* child : o.transform().children()) place(child->gameObject());
    };
    place(*body);
    _Rigidbody = nullptr;
}

}  // namespace karvoth
