#pragma once
#include <string_view>
#include <memory>

#include "engine/core/Component.h"

namespace karvoth {

class GeneralScr;
class Material;
class MeshRenderer;

// A ceiling lamp whose first child is its light. With IsMig set it goes dark
// for a tenth of a second at random intervals, with a crackle below it.
class CeilLampScr : public Component {
public:
    std::string_view SnapshotName() const override { return "CeilLampScr"; }
    void DescribeState(nlohmann::json& out) const override;

    std::shared_ptr<Material> DarkMaterial;
    bool IsMig = false;
    float CurTimer = 0.0f;
    float TargetTimer = 1.0f;
    float TimerToBack = -1.0f;  // -1: the light is on
    std::shared_ptr<Material> StartMaterial;
    GeneralScr* _GeneralScr = nullptr;

    void Start() override;
    void Update() override;

    // The renderer whose material switches: the lamp's own, else its bulb's.
    MeshRenderer* LampRenderer() const;
    bool isDark() const { return TimerToBack != -1.0f; }
};

// The lamp's look: its own renderer, or the first direct child's.
MeshRenderer* FindLampRenderer(GameObject& lamp);

}  // namespace karvoth
