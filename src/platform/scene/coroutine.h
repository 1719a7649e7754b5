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

class Behaviour;
class World;

// Runs the world's timed sequences. Slots are reused; `order_` keeps the running ones in start order,
// which is the order they resume in. A sequence that stops its own owner (hides its own object, say)
// is only marked while it runs and destroyed once its resume returns, never from inside itself.
class CoroutineScheduler {
  public:
    explicit CoroutineScheduler(World& world) : world_(world) {}
    ~CoroutineScheduler();
    CoroutineScheduler(const CoroutineScheduler&) = delete;
    CoroutineScheduler& operator=(const CoroutineScheduler&) = delete;

    // Runs the first step now; keeps the sequence if it suspended.
    void Start(Behaviour& owner, Co sequence);
    void StopAll(Behaviour& owner);
    // Step 5: resumes, in start order, every sequence whose wait is over and that suspended in an
    // earlier frame. Sequences started during this pass wait for the next frame.
    void ResumeDue();
    // Running sequences in the whole world.
    size_t running() const { return running_; }

  private:
    struct Slot {
        Co::Handle handle{};
        Behaviour* owner = nullptr;
        uint64_t suspendFrame = 0;
        // The promise's wait, copied when it suspended (only a resume changes it), so that the pass
        // over sleeping sequences reads this array and not every coroutine frame on the heap.
        double wakeTime = 0.0;
        bool waitFrame = false;
        bool active = false;  // in use (running or suspended)
        bool inside = false;  // its code is on the stack right now
        bool killed = false;  // stopped while inside: destroy when the resume returns
    };
    void Run(uint32_t slot);
    void Kill(uint32_t slot);
    void Release(uint32_t slot);
    void Compact();

    World& world_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> order_;
    std::vector<uint32_t> free_;
    size_t running_ = 0;
    bool needCompact_ = false;
};

}  // namespace munch
