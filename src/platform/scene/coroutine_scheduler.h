// The scheduler of timed sequences, private to src/platform/scene: the World owns one and resumes it
// at step 5; behaviours reach it through Behaviour::StartCoroutine.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/scene/coroutine.h"

namespace munch {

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
