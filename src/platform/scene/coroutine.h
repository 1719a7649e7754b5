// Timed sequences as C++20 coroutines. A sequence is a member function returning Co; it is started by
// Behaviour::StartCoroutine, runs at once up to its first co_await, and is resumed by the World once
// per frame after the Updates (step 5 of the frame) when its wait is over. Waits count game time,
// which follows the time scale. Destroying a suspended sequence frees its frame.
// g++ 12 miscompiles brace-built awaiters and co_await inside ?: or braced lists: the awaiters below
// have constructors, and every co_await must stand in its own statement.
#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <utility>
#include <vector>

namespace munch {

class Co {
  public:
    struct promise_type {
        // What the current suspension waits for: game time to reach wakeTime, or the next frame.
        double wakeTime = 0.0;
        bool waitFrame = false;
        Co get_return_object() { return Co(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Co() = default;
    explicit Co(Handle h) : handle_(h) {}
    Co(Co&& o) noexcept : handle_(std::exchange(o.handle_, {})) {}
    Co& operator=(Co&& o) noexcept {
        if (this != &o) {
            if (handle_) handle_.destroy();
            handle_ = std::exchange(o.handle_, {});
        }
        return *this;
    }
    Co(const Co&) = delete;
    Co& operator=(const Co&) = delete;
    ~Co() {
        if (handle_) handle_.destroy();
    }
    // Hands the frame to the scheduler.
    Handle release() { return std::exchange(handle_, {}); }

  private:
    Handle handle_{};
};

// Game time now, as the scheduler sees it (defined by the World).
double CurrentGameTime();

// co_await WaitForSeconds(s): resumes in the first frame whose game time is at least s later.
class WaitForSeconds {
  public:
    explicit WaitForSeconds(float seconds) : seconds_(seconds) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Co::Handle h) const noexcept {
        h.promise().waitFrame = false;
        h.promise().wakeTime = CurrentGameTime() + static_cast<double>(seconds_);
    }
    void await_resume() const noexcept {}

  private:
    float seconds_;
};

// co_await NextFrame(): resumes in the next frame.
class NextFrame {
  public:
    NextFrame() = default;
    bool await_ready() const noexcept { return false; }
    void await_suspend(Co::Handle h) const noexcept { h.promise().waitFrame = true; }
    void await_resume() const noexcept {}
};

}  // namespace munch
