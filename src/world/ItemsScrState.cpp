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
           {"IsKey", IsKey},
           {"Kind", KindName()},
           // A wardrobe taken by a hider, or a small item on its way to its taker.
           {"IsBusy", IsBusy},
           {"IsTaken", IsFlyToPoint},
           {"Position", {transform().position().x, transform().position().y,
                         transform().position().z}}};
}

}  // namespace karvoth
