#pragma once
#include <cstdint>
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

// The graphics quality selector: three buttons (High "0", Middle "1", Low
// "2"), the current one's label yellow. The choice is stored as "QLevel".
class QualityScr : public Component {
public:
    static constexpr const char* kQLevelKey = "QLevel";

    Handle<GameObject> LowBtTr;
    Handle<GameObject> MiddleBtTr;
    Handle<GameObject> HighBtTr;
    int32_t QLevel = 1;

    void Start() override;
    void Update() override;
    void SetQuality(const std::string& IdxStr);
};

}  // namespace karvoth
