#include "playback/effects/convolution_reverb.h"

#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "partitioned_convolver.h"
#include "platform/audio/audio_library.h"

struct ConvolutionKernelSlot {
    velmora::dsp::PartitionedConvolver convolver;
    // Retired slots form a list that the mixing thread pushes onto and the
    // UI thread takes whole.
    ConvolutionKernelSlot* next = nullptr;
};

namespace {

// Created on the first request (UI thread) and published whole; never
// destroyed. Read by any thread.
std::atomic<ConvolutionReverb*> gConvolutionReverb{nullptr};

constexpr uint64_t kMaxDecodedBytes = 104857600;  // 100 MiB of floats

// UI thread: frees what the mixing thread no longer uses.
void FreeRetired(ConvolutionReverb* engine)
{
    ConvolutionKernelSlot* slot = engine->retired.exchange(nullptr, std::memory_order_acquire);
    while (slot) {
        ConvolutionKernelSlot* next = slot->next;
        delete slot;
        slot = next;
    }
}

// Mixing thread: a slot that is no longer played, for the UI thread to free.
void Retire(ConvolutionReverb* engine, ConvolutionKernelSlot* slot)
{
    if (!slot)
        return;
    ConvolutionKernelSlot* head = engine->retired.load(std::memory_order_relaxed);
    do {
        slot->next = head;
    } while (!engine->retired.compare_exchange_weak(head, slot, std::memory_order_release, std::memory_order_relaxed));
}

// Decodes the whole file as floats; false when the engine cannot open or
// decode it, or it is empty or too large.
bool DecodeWhole(const wchar_t* path, std::vector<float>* samples, int* rate, int* channels)
{
    HSTREAM stream = BASS_StreamCreateFile(FALSE, path, 0, 0, BASS_UNICODE | BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT);
    if (!stream)
        return false;
    BASS_CHANNELINFO info{};
    QWORD bytes = BASS_ChannelGetLength(stream, BASS_POS_BYTE);
    bool ok = BASS_ChannelGetInfo(stream, &info) && info.chans > 0 && bytes != QWORD(-1) && bytes >= 1 &&
              bytes <= kMaxDecodedBytes;
    if (ok) {
        try {
            samples->assign(size_t(bytes / 4), 0.0f);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    size_t got = 0;
    while (ok && got < samples->size()) {
        DWORD want = DWORD(std::min<size_t>(samples->size() - got, 1 << 20) * 4);
        DWORD n = BASS_ChannelGetData(stream, samples->data() + got, want | BASS_DATA_FLOAT);
        if (n == DWORD(-1)) {
            // The end came sooner than the length said: keep what was read.
            ok = BASS_ErrorGetCode() == BASS_ERROR_ENDED;
            break;
        }
        if (n == 0)
            break;
        got += n / 4;
    }
    BASS_StreamFree(stream);
    got -= got % info.chans;
    if (!ok || got == 0)
        return false;
    samples->resize(got);
    *rate = int(info.freq);
    *channels = int(info.chans);
    return true;
}

}  // namespace

ConvolutionReverb* GetConvolutionReverb()
{
    if (ConvolutionReverb* existing = CurrentConvolutionReverb())
        return existing;
    auto* engine = new (std::nothrow) ConvolutionReverb;
    gConvolutionReverb.store(engine, std::memory_order_release);
    return engine;
}

ConvolutionReverb* CurrentConvolutionReverb() { return gConvolutionReverb.load(std::memory_order_acquire); }

bool LoadImpulseResponse(ConvolutionReverb* engine, const wchar_t* path)
{
    if (!engine || !path || !*path)
        return false;
    FreeRetired(engine);
    std::vector<float> samples;
    int rate = 0, channels = 0;
    if (!DecodeWhole(path, &samples, &rate, &channels))
        return false;
    const int64_t frames = int64_t(samples.size()) / channels;
    std::vector<float> left, right;
    try {
        left.resize(size_t(frames));
        if (channels > 1)
            right.resize(size_t(frames));
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (int64_t i = 0; i < frames; ++i) {
        left[size_t(i)] = samples[size_t(i * channels)];
        if (channels > 1)
            right[size_t(i)] = samples[size_t(i * channels + 1)];
    }
    samples = {};
    auto* slot = new (std::nothrow) ConvolutionKernelSlot;
    if (!slot)
        return false;
    // A mono file feeds both sides.
    if (!slot->convolver.Build(left.data(), channels > 1 ? right.data() : left.data(), frames)) {
        delete slot;
        return false;
    }
    // A response still waiting from an earlier load is replaced unplayed.
    delete engine->pending.exchange(slot, std::memory_order_acq_rel);
    engine->irLoaded = true;
    engine->irPath = path;
    engine->irSampleRate = rate;
    engine->irChannels = channels;
    engine->irLength = frames;
    engine->partitionSize = velmora::dsp::PartitionedConvolver::kPartition;
    engine->fftSize = velmora::dsp::PartitionedConvolver::kFftSize;
    engine->partitionCount = slot->convolver.Partitions();
    engine->ready = false;
    return true;
}

bool PrepareConvolutionReverb(ConvolutionReverb* engine, int sampleRate)
{
    if (!engine)
        return true;
    engine->sampleRate = sampleRate;
    engine->resetRequested = true;
    return true;
}

bool ProcessConvolutionReverb(ConvolutionReverb* engine, float* frames, int frameCount)
{
    if (!engine || frameCount <= 0)
        return false;
    // Block boundary: take up a new response; the old one is retired.
    if (ConvolutionKernelSlot* next = engine->pending.exchange(nullptr, std::memory_order_acq_rel)) {
        Retire(engine, engine->active);
        engine->active = next;
        engine->resetRequested = false;
        engine->ready = true;
    } else if (engine->resetRequested.exchange(false) && engine->active) {
        engine->active->convolver.Reset();
        engine->ready = true;
    }
    if (!engine->active)
        return false;
    const float wet = engine->mixPercent / 100.0f;
    const float gain = std::pow(10.0f, engine->gainDb / 20.0f);
    engine->active->convolver.SetMix(gain * wet, 1.0f - wet);
    engine->active->convolver.Process(frames, frameCount);
    return true;
}
