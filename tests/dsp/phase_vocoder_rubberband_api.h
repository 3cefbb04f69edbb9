// The few Rubber Band C entry points the comparison test and benchmark call
// (Debian's librubberband). Declared here so no outside header is copied.
#pragma once

extern "C" {
struct RubberBandState_;
typedef RubberBandState_* RubberBandState;
RubberBandState rubberband_new(unsigned int sampleRate, unsigned int channels, int options, double initialTimeRatio,
                               double initialPitchScale);
void rubberband_delete(RubberBandState);
void rubberband_set_max_process_size(RubberBandState, unsigned int samples);
void rubberband_process(RubberBandState, const float* const* input, unsigned int samples, int final);
int rubberband_available(const RubberBandState);
unsigned int rubberband_retrieve(const RubberBandState, float* const* output, unsigned int samples);
}

// Real-time processing mode; every other option left at its default.
constexpr int kRubberBandRealTime = 0x00000001;
// The newer, finer engine (R3) instead of the faster one (R2).
constexpr int kRubberBandEngineFiner = 0x20000000;
