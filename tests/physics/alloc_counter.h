// Counts the program's heap allocations and the bytes they hold, by replacing the global operator
// new and delete, so a test can check that a steady-state step allocates nothing and a benchmark can
// report the game's heap. Include in exactly one source file of a test or benchmark binary. The
// live-byte figure is the game's own C++ heap (what new hands out), not the C library's or the GL
// driver's mallocs.
#pragma once

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace munch::test {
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
}  // namespace munch::test

void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    if (munch::test::g_trap) __builtin_trap();
    munch::test::g_allocations.fetch_add(1, std::memory_order_relaxed);
    const long size = static_cast<long>(malloc_usable_size(p));
    const long live = munch::test::g_liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    long peak = munch::test::g_peakLiveBytes.load(std::memory_order_relaxed);
    while (live > peak && !munch::test::g_peakLiveBytes.compare_exchange_weak(peak, live)) {
    }
    return p;
}
void* operator new[](std::size_t n) {
    return operator new(n);
}
// The nothrow forms too (std::stable_sort's buffer uses them): left to the sanitizer's own, their
// memory would reach this file's delete and free() from another allocator.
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
[[gnu::noinline]] inline void MunchReleaseAllocation(void* p) noexcept {
    if (!p) return;
    munch::test::g_liveBytes.fetch_sub(static_cast<long>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
void operator delete(void* p) noexcept {
    MunchReleaseAllocation(p);
}
void operator delete[](void* p) noexcept {
    MunchReleaseAllocation(p);
}
void operator delete(void* p, std::size_t) noexcept {
    MunchReleaseAllocation(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    MunchReleaseAllocation(p);
}
