// What the scares and lamps show in the headless snapshot.
#include <nlohmann/json.hpp>

#include "monsters/CeilLampFakeScr.h"
#include "monsters/CeilLampScr.h"
#include "monsters/MonsterScreamScr.h"
#include "monsters/ScreamerScr.h"

namespace karvoth {

void ScreamerScr::DescribeState(nlohmann::json& out) const {
    // Only the number of clips is written, not the clips themselves.
    out = {{"IsActivated", IsActivated}, {"ScreamSounds", ScreamSound.size()}};
}

void MonsterScreamScr::DescribeState(nlohmann::json& out) const {
    GameObject* t = TargetTr.get();
    // The key is present either way: the target's name, or null when the handle yields no object.
    // The conditional needs both branches to be json, hence the explicit wrapping.
    out = {{"Speed", Speed}, {"Target", t ? nlohmann::json(t->name()) : nlohmann::json(nullptr)}};
}

void CeilLampScr::DescribeState(nlohmann::json& out) const {
    out = {{"IsMig", IsMig}, {"IsDark", isDark()}};
}

void CeilLampFakeScr::DescribeState(nlohmann::json& out) const {
    out = {{"IsEnabled", IsEnabled}};
}

}  // namespace karvoth
