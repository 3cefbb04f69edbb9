// Band-limited resampler for the pitch stage of the speech stream: reads
// its input at a given step (input frames per output frame) with a
// windowed-sinc kernel whose cutoff follows the step, so raising the pitch
// does not alias.
#pragma once

#include <vector>

#include "frame_buffer.h"

namespace velmora::dsp {

class SpeechResampler {
public:
    // Steps outside this range are clamped.
    static constexpr float kMinStep = 0.25f;
    static constexpr float kMaxStep = 4.0f;

    void Init(int channels);
    void Reset();
    void Release();
    void Write(const float* frames, int n) { input_.Append(frames, n); }
    // Appends every output frame the buffered input allows.
    void Process(float step, FrameBuffer& out);
    // Pushes out the rest as if followed by silence: the waiting input gives
    // input / step more frames. Then starts afresh.
    void Flush(float step, FrameBuffer& out);

private:
    int channels_ = 1;
    FrameBuffer input_;
    double position_ = 0;  // in frames from the front of input_
};

}  // namespace velmora::dsp
