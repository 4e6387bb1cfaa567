#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace karvoth {

class AudioClip;
class Text;
struct AudioVoice;

// Sound captions (setting "Captions", off by default): every sound the
// player hears is shown for a few seconds as a short line ("footsteps",
// "door opens", "monster breathing", "scream") with an arrow toward where it
// came from and "(muffled)" when walls or doors stand between it and the
// listener, so a deaf or muted player can play. The same sound heard again
// while its line shows refreshes that line.
class SoundCaptionsScr : public Component {
public:
    float ShowSeconds = 3.5f;
    int MaxLines = 5;

    struct Line {
        std::string caption;
        std::string arrow;  // "" for a sound without a place
        bool muffled = false;
        float timeLeft = 0.0f;
    };
    const std::vector<Line>& lines() const { return lines_; }
    // What one voice reads as ("" when it gets no caption).
    std::string CaptionFor(const AudioVoice& v) const;
    // The arrow toward a world point from the listener.
    std::string ArrowToward(Vector3 point) const;
    bool IsMuffled(Vector3 point) const;

    void Start() override;
    void Update() override;

private:
    void Hear(const AudioVoice& v);
    void Layout();
    bool Listener(Vector3& pos, Vector3& forward, Vector3& right) const;
    std::vector<Line> lines_;
    std::vector<Handle<GameObject>> rows_;
    uint64_t seen_ = 0;
    bool seenInit_ = false;
};

}  // namespace karvoth
