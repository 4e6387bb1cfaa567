/*
 * Writes a monster's current fields into a JSON object for snapshots, changing nothing on the
 * monster itself.
 */
#include <nlohmann/json.hpp>

#include "engine/animation/Animator.h"
#include "monsters/MonsterAiScr.h"

namespace karvoth {

namespace {
nlohmann::json Vec(Vector3 v) {
    return nlohmann::json::array({v.x, v.y, v.z});
}
}  // namespace

void MonsterAiScr::DescribeState(nlohmann::json& out) const {
    GameObject* target = TargetTr.get();
    // The assignment replaces whatever out held before. A missing target is written as null, but a
    // missing animator as an empty string. PatrolPoints counts the children of the points object,
    // so it can be higher than the number of points walked when CollectPatrolPoints left some out.
    out = {{"ID", ID},
           {"TypeOfMonster", TypeOfMonster},
           {"State", StateName()},
           {"Target", target ? nlohmann::json(target->name()) : nlohmann::json(nullptr)},
           {"TargetTrId", TargetTrId},
           {"TargetV3", Vec(TargetV3)},
           {"LastSeenPosition", Vec(LastSeenPosition)},
           {"CurTimeToFind", CurTimeToFind},
           {"CurSpeed", CurSpeed},
           {"Animation", _Animator ? _Animator->CurrentClipName(0) : std::string()},
           {"IsVisible", IsVisible},
           {"IsUnderWall", IsUnderWall},
           {"VisibleTime", VisibleTime},
           {"WalkSpeed", WalkSpeed},
           {"RunSpeed", RunSpeed},
           {"MonsterPointIdx", MonsterPointIdx},
           {"PatrolPoints", MonsterPointsTr ? MonsterPointsTr->transform().childCount() : 0}};
}

}  // namespace karvoth
