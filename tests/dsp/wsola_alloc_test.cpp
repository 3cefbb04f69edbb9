// The stretcher's allocation contract: once warmed up, put() and receive()
// allocate nothing. Global operator new is replaced to count allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "wsola_test_util.h"

// The replacements pair malloc with free; GCC cannot see that they match.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

void* operator new(std::size_t n)
{
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    void* p = std::malloc(n ? n : 1);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using velmora::dsp::TempoOptions;
using velmora::dsp::TempoStretcher;
using namespace velmora::dsp::testutil;

TEST(WsolaAlloc, CounterSeesAllocations)
{
    gAllocations = 0;
    gCounting = true;
    auto* p = new std::vector<float>(100);
    gCounting = false;
    delete p;
    EXPECT_EQ(gAllocations.load(), 2);
}

TEST(WsolaAlloc, SteadyStreamingDoesNotAllocate)
{
    const auto in = Sines(44100 * 8, {440.0 / 44100, 660.0 / 44100});
    for (double pitch : {0.0, 3.0, -3.0, 12.0}) {
        for (bool quick : {false, true}) {
            TempoStretcher st;
            TempoOptions o;
            o.quickSeek = quick;
            st.setOptions(o);
            st.configure(44100, 2);
            st.setTempoPercent(35);
            st.setPitchSemitones(pitch);
            std::vector<float> out(2 * 4096);
            const size_t frames = in.size() / 2;
            for (size_t i = 0; i + 1024 <= frames; i += 1024) {
                if (i >= 44100 * 2 && !gCounting) {  // warmed up
                    gAllocations = 0;
                    gCounting = true;
                }
                st.put(in.data() + 2 * i, 1024);
                while (st.receive(out.data(), 4096) > 0) {
                }
            }
            gCounting = false;
            EXPECT_EQ(gAllocations.load(), 0) << pitch << " quick " << quick;
        }
    }
}
