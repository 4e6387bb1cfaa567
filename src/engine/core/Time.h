#pragma once
#include <cstdint>

namespace karvoth {

// One engine's clocks. Game time is kept in double so that long runs and
// delays compare exactly; it is read as float like everything else.
class Time {
public:
    float deltaTime() const { return static_cast<float>(deltaTime_); }
    float unscaledDeltaTime() const { return static_cast<float>(unscaledDeltaTime_); }
    float time() const { return static_cast<float>(time_); }
    double timeAsDouble() const { return time_; }
    float unscaledTime() const { return static_cast<float>(unscaledTime_); }
    // Time of the frames run, pause or not (a headless run's own clock).
    double unscaledTimeAsDouble() const { return unscaledTime_; }
    float fixedDeltaTime() const { return fixedDeltaTime_; }
    float fixedTime() const { return static_cast<float>(fixedTime_); }
    int64_t frameCount() const { return frameCount_; }
    float timeScale() const { return timeScale_; }
    void SetTimeScale(float s) { timeScale_ = s < 0.0f ? 0.0f : s; }
    // Longest frame the game is shown, so a stall does not teleport objects.
    float maximumDeltaTime() const { return maximumDeltaTime_; }
    void SetMaximumDeltaTime(float s) { maximumDeltaTime_ = s; }

private:
    friend class Engine;
    double deltaTime_ = 0.0;
    double unscaledDeltaTime_ = 0.0;
    double time_ = 0.0;
    double unscaledTime_ = 0.0;
    double fixedTime_ = 0.0;
    double fixedAccumulator_ = 0.0;
    float fixedDeltaTime_ = 0.02f;
    float timeScale_ = 1.0f;
    float maximumDeltaTime_ = 1.0f / 3.0f;
    int64_t frameCount_ = 0;
};

}  // namespace karvoth
