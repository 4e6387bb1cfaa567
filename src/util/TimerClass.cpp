/*
 * Keeps each timer as one index across four parallel vectors. The user starts a timer, calls
 * TimerStep once per frame step and then asks isTimeEnd, before the next step changes the count.
 */
#include "util/TimerClass.h"

#include <memory>

#include "engine/core/Engine.h"

namespace karvoth {

namespace {
// Per-engine home of the "last set created" count.
struct TimerClassRecord : EngineSystem {
    int count_timers0 = 0;
};
}  // namespace

// Sizing the rest from now_timers works because it is declared first.
TimerClass::TimerClass(int count_timers)
    : now_timers(static_cast<size_t>(count_timers > 0 ? count_timers : 0), 0),
      timers(now_timers.size(), 0),
      isloop(now_timers.size(), false),
      timer_start(now_timers.size(), false) {}

TimerClass::TimerClass(Engine& engine, int count_timers) : TimerClass(count_timers) {
    auto* rec = engine.GetSystem<TimerClassRecord>();
    if (!rec) rec = &engine.AddSystem(std::make_unique<TimerClassRecord>());
    rec->count_timers0 = count_timers;
}

int TimerClass::count_timers0(const Engine& engine) {
    auto* rec = engine.GetSystem<TimerClassRecord>();
    return rec ? rec->count_timers0 : 0;
}

void TimerClass::Timer_start(int numTimer, int Time, bool isLoop) {
    auto i = static_cast<size_t>(numTimer);
    // The count is left as it is, so a timer stopped at 3 goes on from 3.
    timer_start.at(i) = true;
    timers.at(i) = Time;
    isloop.at(i) = isLoop;
}

void TimerClass::Timer_stop(int numTimer) {
    timer_start.at(static_cast<size_t>(numTimer)) = false;
}

void TimerClass::TimerStep() {
    for (size_t i = 0; i < now_timers.size(); ++i) {
        if (!timer_start[i]) continue;
        // A loop with end count 3 runs 1, 2, 3, 0, so it repeats every 4 steps.
        if (now_timers[i] < timers[i])
            ++now_timers[i];
        else if (isloop[i])
            now_timers[i] = 0;
    }
}

bool TimerClass::isTimeEnd(int numTime) {
    auto i = static_cast<size_t>(numTime);
    if (!timer_start.at(i) || now_timers.at(i) != timers.at(i)) return false;
    // A one-shot timer reports its end once; a looping one reports it until the next step.
    if (!isloop[i]) timer_start[i] = false;
    return true;
}

}  // namespace karvoth
