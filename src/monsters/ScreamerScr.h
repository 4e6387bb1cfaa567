#pragma once
#include <string_view>
#include <memory>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class AudioClip;
class GeneralScr;

// A hidden jump-scare trigger (tag "Screamers"). A hero's perception fires it
// once: a loud scream at its place and its scream monster let loose.
class ScreamerScr : public Component {
public:
    std::string_view SnapshotName() const override { return "ScreamerScr"; }
    void DescribeState(nlohmann::json& out) const override;

    Handle<GameObject> MonsterScreamObj;
    bool IsActivated = false;
    std::vector<std::shared_ptr<const AudioClip>> ScreamSound;  // one drawn per firing; may be empty
    GeneralScr* _GeneralScr = nullptr;

    // How loud the scream plays: well above the usual full volume of 1.
    static constexpr float kScreamVolume = 8.0f;

    ScreamerScr();
    void Start() override;
    // Fires the screamer; later calls do nothing.
    void Activate();
};

}  // namespace karvoth
