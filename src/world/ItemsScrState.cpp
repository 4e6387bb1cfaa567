#include <nlohmann/json.hpp>

#include "world/ItemsScr.h"

namespace karvoth {

void ItemsScr::DescribeState(nlohmann::json& out) const {
    out = {{"ID", ID},
           {"ItemIdx", ItemIdx},
           {"ItemKey", ItemKey},
           {"IsLocked", IsLocked},
           {"IsOpened", IsOpened},
           {"IsExit", IsExit},
           {"IsSmallItem", IsSmallItem},
           {"IsKey", IsKey}};
}

}  // namespace karvoth
