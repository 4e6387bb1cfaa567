#pragma once
// The level-complete moment: when the exit takes the players from one level
// to the next (or to the end screen), the new scene opens under a card that
// names the level just finished, its time and deaths, with a chime. It sits
// over the house ad for a few seconds, then fades; nothing waits on it.
#include <string>

#include "engine/core/Component.h"
#include "engine/core/Object.h"

namespace karvoth {

class LevelCompleteScr : public Component {
public:
    float ShowFor = 4.0f;  // seconds the card stays, the last of them fading

    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // The card of the last finish, while it shows (tests read it).
    GameObject* card() const { return card_.get(); }

private:
    void OnSceneLoaded(const std::string& scene);
    void Show(const std::string& level, float time, int deaths, bool together);

    int loadedSub_ = -1;
    std::string previous_;
    Handle<GameObject> card_;
    float shownFor_ = 0.0f;
};

}  // namespace karvoth
