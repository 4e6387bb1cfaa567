#pragma once
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <utility>

namespace karvoth {

class Time;

// A timed sequence written as a C++20 coroutine:
//
//   Task GeneralScr::ShowIntro() {
//       co_await Wait(0.5f);      // seconds of game time
//       co_await NextFrame();     // one frame
//       co_await WaitUntil([&] { return IsReady; });
//   }
//
// Started with Component::StartCoroutine, which runs it up to its first wait
// at once; the engine resumes it after the per-frame updates. It belongs to
// its component and is destroyed with it or when it is disabled.
class Task {
public:
    struct promise_type {
        enum class WaitKind { None, Seconds, Frame, Until };
        WaitKind kind = WaitKind::None;
        double wakeTime = 0.0;
        int64_t wakeFrame = 0;
        std::function<bool()> until;
        const Time* time = nullptr;
        std::exception_ptr error;

        Task get_return_object() {
            return Task(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { error = std::current_exception(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task() = default;
    explicit Task(Handle h) : handle_(h) {}
    Task(Task&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Task& operator=(Task&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() {
        if (handle_) handle_.destroy();
    }

    Handle Release() { return std::exchange(handle_, {}); }

private:
    Handle handle_;
};

// Suspends for `seconds` of scaled game time.
struct Wait {
    float seconds;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Suspends until the next frame.
struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Task::Handle h) const noexcept;
    void await_resume() const noexcept {}
};

// Suspends until the predicate holds, checked once a frame.
struct WaitUntil {
    std::function<bool()> predicate;
    bool await_ready() const { return predicate(); }
    void await_suspend(Task::Handle h) const {
        h.promise().kind = Task::promise_type::WaitKind::Until;
        h.promise().until = predicate;
    }
    void await_resume() const noexcept {}
};

}  // namespace karvoth
