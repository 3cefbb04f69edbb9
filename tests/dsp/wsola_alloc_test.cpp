// The stretcher's allocation contract: once warmed up, put() and receive()
// allocate nothing.
#include <gtest/gtest.h>

#include "allocation_counter.h"
#include "wsola_test_util.h"

using velmora::dsp::TempoOptions;
using velmora::dsp::TempoStretcher;
using namespace velmora::dsp::testutil;

TEST(WsolaAlloc, SteadyStreamingDoesNotAllocate)
{
    const auto in = Sines(44100 * 8, {440.0 / 44100, 660.0 / 44100});
    // A fresh stretcher for each pitch and seek mode, so each run's setup and buffer growth happen
    // before counting starts.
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
                // Counting starts once, at 2 s of input (88200 frames). The blocks before that let
                // the buffers reach their steady sizes, and the Counting() check keeps a running
                // count from being restarted.
                if (i >= 44100 * 2 && !alloc_test::Counting())  // warmed up
                    alloc_test::StartCounting();
                st.put(in.data() + 2 * i, 1024);
                // Draining fully after each put keeps output from piling up inside the stretcher.
                while (st.receive(out.data(), 4096) > 0) {
                }
            }
            EXPECT_EQ(alloc_test::StopCounting(), 0) << pitch << " quick " << quick;
        }
    }
}
