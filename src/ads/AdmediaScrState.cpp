/*
 * Reports just the two loaded flags as JSON, replacing what out held.
 */
#include <nlohmann/json.hpp>

#include "ads/AdmediaScr.h"

namespace karvoth {

void AdmediaScr::DescribeState(nlohmann::json& out) const {
    out = {{"IsInterLoaded", IsInterLoaded}, {"IsRewardLoaded", IsRewardLoaded}};
}

}  // namespace karvoth
