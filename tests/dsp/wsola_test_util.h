// Helpers for the stretcher tests: run a whole signal through a stretcher.
#pragma once

#include <vector>

#include "resample_test_util.h"
#include "tempo_stretcher.h"

namespace velmora::dsp::testutil {

// Puts `in` in blocks of `block` frames, receiving after each, then flushes
// and drains.
inline std::vector<float> Stretch(TempoStretcher& st, const std::vector<float>& in, size_t block = 4096)
{
    const size_t ch = size_t(st.channels());
    const size_t frames = in.size() / ch;
    std::vector<float> out, buf(8192 * ch);
    auto drain = [&] {
        for (;;) {
            const size_t n = st.receive(buf.data(), 8192);
            if (n == 0)
                break;
            out.insert(out.end(), buf.begin(), buf.begin() + long(n * ch));
        }
    };
    for (size_t i = 0; i < frames; i += block) {
        st.put(in.data() + i * ch, std::min(block, frames - i));
        drain();
    }
    st.flush();
    drain();
    return out;
}

inline std::vector<float> Stretch(const std::vector<float>& in, int ch, double rate, double tempoPercent,
                                  double pitch = 0.0, const TempoOptions& opt = TempoOptions(), size_t block = 4096)
{
    TempoStretcher st;
    st.setOptions(opt);
    st.configure(rate, ch);
    st.setTempoPercent(tempoPercent);
    st.setPitchSemitones(pitch);
    return Stretch(st, in, block);
}

}  // namespace velmora::dsp::testutil
