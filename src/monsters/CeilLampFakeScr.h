#pragma once
#include <string_view>
#include <memory>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class GeneralScr;
class Material;

// A lamp that bursts in sparks and goes dark when a hero comes near (tag
// "FakeLamps"; the hero's code decides when and calls Boom).
class CeilLampFakeScr : public Component {
public:
    std::string_view SnapshotName() const override { return "CeilLampFakeScr"; }
    void DescribeState(nlohmann::json& out) const override;

    Handle<GameObject> SparkExplosionObj;
    Handle<GameObject> CeilLightObj;
    std::shared_ptr<Material> DarkMaterial;
    bool IsEnabled = true;
    GeneralScr* _GeneralScr = nullptr;

    CeilLampFakeScr();
    void Start() override;
    // Bursts the lamp; later calls do nothing.
    void Boom();
};

}  // namespace karvoth
