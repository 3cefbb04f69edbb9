// Counts a test program's allocations: global operator new is replaced.
// Include it in one source file of the program (it defines the
// replacements), which then also checks that the counter sees them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace alloc_test {

inline std::atomic<bool> gCounting{false};
inline std::atomic<long> gAllocations{0};

// Counts from zero until StopCounting, which returns the count.
inline void StartCounting()
{
    gAllocations = 0;
    gCounting = true;
}

inline long StopCounting()
{
    gCounting = false;
    return gAllocations.load();
}

inline bool Counting() { return gCounting.load(); }

}  // namespace alloc_test

void* operator new(std::size_t n)
{
    if (alloc_test::gCounting.load(std::memory_order_relaxed))
        alloc_test::gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n ? n : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(AllocationCounter, SeesAllocations)
{
    alloc_test::StartCounting();
    auto* p = new std::vector<float>(100);
    const long n = alloc_test::StopCounting();
    delete p;
    EXPECT_EQ(n, 2);
}
