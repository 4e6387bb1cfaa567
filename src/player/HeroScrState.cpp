#include <nlohmann/json.hpp>

#include "player/HeroScr.h"

namespace karvoth {

void HeroScr::DescribeState(nlohmann::json& out) const {
    out = {{"IsClient", IsClient}, {"PlayerID", PlayerID}, {"Nickname", Nickname},
           {"IsDie", IsDie},       {"IsSit", IsSit},       {"IsLight", IsLight},
           {"Lives", Lives}};
}

}  // namespace karvoth
