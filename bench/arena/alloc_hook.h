// Counts the program's heap allocations and the bytes they hold, by replacing the global operator
// new and delete. Include in exactly one source file of a benchmark binary. The live-byte figure is
// the game's own C++ heap (what new hands out), not the C library's or the GL driver's mallocs.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace munch::bench {
inline std::atomic<long> g_allocations{0};
inline std::atomic<long> g_liveBytes{0};
inline std::atomic<long> g_peakLiveBytes{0};
inline bool g_trap = false;  // set to trap on the next allocation, to find it in a debugger
inline long Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
inline long LiveBytes() {
    return g_liveBytes.load(std::memory_order_relaxed);
}
inline long PeakLiveBytes() {
    return g_peakLiveBytes.load(std::memory_order_relaxed);
}
}  // namespace munch::bench

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (munch::bench::g_trap) __builtin_trap();
    munch::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
    const long live = munch::bench::g_liveBytes.fetch_add(static_cast<long>(malloc_usable_size(p)),
                                                          std::memory_order_relaxed) +
                      static_cast<long>(malloc_usable_size(p));
    long peak = munch::bench::g_peakLiveBytes.load(std::memory_order_relaxed);
    while (live > peak && !munch::bench::g_peakLiveBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return operator new(n);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept {
    return operator new(n, t);
}
// Out of line, so that the compiler does not see new's pointer reach free() and warn of a mismatch.
[[gnu::noinline]] inline void MunchBenchRelease(void* p) noexcept {
    if (!p) return;
    munch::bench::g_liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p) noexcept {
    MunchBenchRelease(p);
}
void operator delete[](void* p) noexcept {
    MunchBenchRelease(p);
}
void operator delete(void* p, std::size_t) noexcept {
    MunchBenchRelease(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    MunchBenchRelease(p);
}
