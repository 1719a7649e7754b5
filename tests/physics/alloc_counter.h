// Counts global operator new calls, so a test can check that a steady-state step allocates nothing.
// Include in exactly one source file of a test or benchmark binary: it replaces operator new.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace munch::test {
inline std::atomic<long> g_allocations{0};
inline bool g_trap = false;  // set to trap on the next allocation, to find it in a debugger
inline long Allocations() {
    return g_allocations.load(std::memory_order_relaxed);
}
}  // namespace munch::test

void* operator new(std::size_t n) {
    munch::test::g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (munch::test::g_trap) __builtin_trap();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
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
