// The music stretcher runs on the mixing thread: once configured, Process,
// Reset and SetTransposeSemitones allocate nothing, attacks taken out and
// placed included.
#include <gtest/gtest.h>

#include <algorithm>

#include "allocation_counter.h"
#include "phase_vocoder_signals.h"

TEST(PhaseVocoderAlloc, StreamingWithAttacksDoesNotAllocate)
{
    constexpr int kRate = 44100;
    const int frames = 3 * kRate;
    // Drum hits over a chord, eight a second, on both channels.
    std::vector<float> mix = pvoc_test::Chord({110.0, 392.0, 1567.98}, frames, kRate, 0.05);
    pvoc_test::AddClicks(mix, kRate, 0.125, 0.05, 1.0, 0.5);
    std::vector<float> out(2 * 8192);
    for (bool split : {false, true}) {
        SCOPED_TRACE(split);
        velmora::dsp::PhaseVocoderStretch pv;
        ASSERT_TRUE(split ? pv.PresetCheaper(2, kRate, true) : pv.PresetDefault(2, kRate));
        alloc_test::StartCounting();
        for (float semitones : {0.0f, 3.0f}) {
            pv.SetTransposeSemitones(semitones, 0.2f);
            pv.Reset();
            for (double speed : {0.5, 1.0, 2.5}) {
                float* op[2] = {out.data(), out.data() + 8192};
                for (int pos = 0; pos + 1024 <= frames; pos += 1024) {
                    const float* ip[2] = {mix.data() + pos, mix.data() + pos};
                    pv.Process(ip, 1024, op, static_cast<int>(1024 / speed + 0.5));
                }
                // The tail's silence places what is still held.
                for (int left = pv.TailInputFrames(speed); left > 0; left -= 1024)
                    pv.Process(nullptr, std::min(left, 1024), op, static_cast<int>(1024 / speed + 0.5));
            }
        }
        EXPECT_EQ(alloc_test::StopCounting(), 0);
    }
}
