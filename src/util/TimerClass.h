#pragma once
#include <vector>

namespace karvoth {

class Engine;

// A set of frame-step counters, one object per user. A timer counts one per
// TimerStep while running, from its count up to its end count; a looping
// one then starts again from 0.
//
// The number of timers of the last set created (count_timers0) is kept per
// engine rather than process-wide, since several engines share a process:
// the constructor taking an engine records it there.
class TimerClass {
public:
    explicit TimerClass(int count_timers);
    TimerClass(Engine& engine, int count_timers);

    // The number of timers of the last set created for this engine (0 before any).
    static int count_timers0(const Engine& engine);

    std::vector<int> now_timers;
    std::vector<int> timers;
    std::vector<bool> isloop;
    std::vector<bool> timer_start;

    void Timer_start(int numTimer, int Time) { Timer_start(numTimer, Time, false); }
    void Timer_start(int numTimer, int Time, bool isLoop);
    void Timer_stop(int numTimer);
    void TimerStep();
    bool isTimeEnd(int numTime);
    int count() const { return static_cast<int>(now_timers.size()); }
};

}  // namespace karvoth
