#include <nlohmann/json.hpp>

#include "monsters/MonsterAiScr.h"

namespace karvoth {

void MonsterAiScr::DescribeState(nlohmann::json& out) const {
    out = {{"ID", ID},
           {"TypeOfMonster", TypeOfMonster},
           {"TargetTrId", TargetTrId},
           {"IsVisible", IsVisible},
           {"WalkSpeed", WalkSpeed},
           {"RunSpeed", RunSpeed},
           {"PatrolPoints", MonsterPointsTr ? MonsterPointsTr->transform().childCount() : 0}};
}

}  // namespace karvoth
