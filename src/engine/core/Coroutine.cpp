/*
 * Records in the coroutine's promise when it may go on: Wait(0.5f) at time 2.0 stores 2.5,
 * NextFrame on frame 10 stores 11.
 */
#include "engine/core/Coroutine.h"

#include "engine/core/Time.h"

namespace karvoth {

void Wait::await_suspend(Task::Handle h) const noexcept {
    auto& p = h.promise();
    p.kind = Task::promise_type::WaitKind::Seconds;
    p.wakeTime = (p.time ? p.time->timeAsDouble() : 0.0) + seconds;
}

void NextFrame::await_suspend(Task::Handle h) const noexcept {
    auto& p = h.promise();
    p.kind = Task::promise_type::WaitKind::Frame;
    p.wakeFrame = (p.time ? p.time->frameCount() : 0) + 1;
}

}  // namespace karvoth
