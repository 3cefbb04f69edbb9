#include "playback/effects/effect_stages.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "foundation/localisation.h"
#include "foundation/app_window.h"
#include "foundation/speech_queue.h"
#include "platform/audio/audio_library.h"
#include "playback/effects/center_cancel_engine.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_chain.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/fault_guard.h"
#include "playback/effects/spatial_renderer.h"
#include "playback/player_streams.h"

volatile int gSpatialDspStage = 0;

namespace {

constexpr int kMaxBlockFrames = 4096;  // the engine's largest block
constexpr int kFadeFrames = 256;

// One stage's fade between the unprocessed and the processed sound.
// `fresh` and `closing` are set by the UI thread (and `fresh` taken by the
// mixing thread); `closed` is set by the mixing thread once the stage is
// dry for its removal (or after a fault) and cleared by the UI thread when
// the stage is attached again; `audible` is the mixing thread's word on
// whether its last block carried processed sound. The buffers and `level`
// belong to the mixing thread.
struct StageFade {
    std::atomic<bool> fresh{true};
    std::atomic<bool> closing{false};
    std::atomic<bool> closed{false};
    std::atomic<bool> audible{false};
    float level = 0.0f;
    float dry[2 * kMaxBlockFrames];
    float work[2 * kMaxBlockFrames];
};

StageFade gCenterFade, gConvolutionFade, gSpatialFade;
// Mixing thread: whether gSpatialFade.dry holds the block being processed.
bool gSpatialDryValid = false;
// Which attaching of the 3D processor runs (counted by the UI thread), and
// the last one that faulted (set by the mixing thread): a report that comes
// after the user switched 3D on again concerns a processor already gone.
std::atomic<unsigned> gSpatialAttachment{0};
std::atomic<unsigned> gSpatialFaulted{0};

StageFade* FadeOf(int slot)
{
    switch (slot) {
    case FX_CENTER_CANCEL: return &gCenterFade;
    case FX_CONVOLUTION: return &gConvolutionFade;
    case FX_SPATIAL_AUDIO: return &gSpatialFade;
    default: return nullptr;
    }
}

// UI thread.
SpatialErrorBoxHook gErrorBoxHook = nullptr;

struct StereoBlock {
    int frames = 0;
    int rate = 0;
    bool isFloat = false;
};

// A stereo block of at most kMaxBlockFrames, else frames 0 (passed unchanged).
StereoBlock DescribeStereo(DWORD channel, DWORD length)
{
    StereoBlock b;
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(channel, &info) || info.chans != 2)
        return b;
    b.isFloat = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    b.rate = int(info.freq);
    int frames = int(length / (b.isFloat ? 8u : 4u));
    b.frames = frames <= kMaxBlockFrames ? frames : 0;
    return b;
}

// The block as floats: the buffer itself, or the stage's work copy of a
// 16-bit block.
float* FloatsOf(StageFade& fade, void* buffer, const StereoBlock& b)
{
    if (b.isFloat)
        return static_cast<float*>(buffer);
    const int16_t* s = static_cast<const int16_t*>(buffer);
    for (int i = 0; i < 2 * b.frames; ++i)
        fade.work[i] = float(s[i]) / 32768.0f;
    return fade.work;
}

void StoreFloats(void* buffer, const float* x, const StereoBlock& b)
{
    if (b.isFloat)
        return;
    int16_t* s = static_cast<int16_t*>(buffer);
    for (int i = 0; i < 2 * b.frames; ++i)
        s[i] = int16_t(std::clamp(x[i], -1.0f, 1.0f) * 32767.0f);
}

// A block left the stage unprocessed (a mono channel, a blend of 0, no
// impulse response, a renderer being rebuilt): nothing of the stage is heard
// now, so the next processed block fades in again and a removal needs no
// fade. Only a removal closes the stage.
void PassDry(StageFade& fade)
{
    fade.fresh = false;
    fade.level = 0.0f;
    fade.audible = false;
    if (fade.closing.load())
        fade.closed = true;
}

// Before processing: false when the block is to pass as it is (the stage is
// closing and nothing of it is heard); otherwise *fading says whether this
// block fades (then the dry copy is kept).
bool StartFade(StageFade& fade, const float* x, int frames, bool* fading)
{
    if (fade.fresh.exchange(false))
        fade.level = 0.0f;
    const bool closing = fade.closing.load();
    if (closing && fade.level == 0.0f) {
        PassDry(fade);
        return false;
    }
    *fading = closing || fade.level < 1.0f;
    if (*fading)
        std::memcpy(fade.dry, x, sizeof(float) * 2 * size_t(frames));
    return true;
}

// After processing: mixes the processed block with the dry copy as the
// level moves.
void FinishFade(StageFade& fade, float* x, int frames)
{
    const bool closing = fade.closing.load();
    const float step = 1.0f / float(kFadeFrames);
    for (int i = 0; i < frames; ++i) {
        fade.level = closing ? std::max(0.0f, fade.level - step) : std::min(1.0f, fade.level + step);
        // A sample the stage left alone stays bit for bit what it was.
        for (int c = 0; c < 2; ++c) {
            float& v = x[2 * i + c];
            if (v != fade.dry[2 * i + c])
                v = fade.level * v + (1.0f - fade.level) * fade.dry[2 * i + c];
        }
    }
    fade.audible = fade.level > 0.0f;
    if (closing && fade.level == 0.0f)
        fade.closed = true;
}

// ---- the 3D processor -------------------------------------------------------

struct SpatialCall {
    DWORD channel;
    void* buffer;
    DWORD length;
};

void ProcessSpatialAudioDsp(void* context)
{
    auto* call = static_cast<SpatialCall*>(context);
    gSpatialDryValid = false;
    gSpatialDspStage = 1;
    StereoBlock b = DescribeStereo(call->channel, call->length);
    if (b.frames <= 0) {
        PassDry(gSpatialFade);
        return;
    }
    gSpatialDspStage = 2;
    // Not ready while a start or a mode change is under way: dry meanwhile.
    SpatialRenderer* renderer = CurrentSpatialRenderer();
    if (!renderer || !renderer->ready) {
        PassDry(gSpatialFade);
        return;
    }
    gSpatialDspStage = 3;
    float blend = gEffectValues[PARAM_SPATIAL_BLEND] / 100.0f;
    if (!(blend > 0.0f)) {
        PassDry(gSpatialFade);
        return;
    }
    gSpatialDspStage = 4;
    float* x;
    if (b.isFloat) {
        x = static_cast<float*>(call->buffer);
    } else {
        gSpatialDspStage = 7;
        x = GetSpatialScratchBuffer(renderer, 2 * b.frames);
        if (!x)
            return;
        gSpatialDspStage = 8;
        const int16_t* s = static_cast<const int16_t*>(call->buffer);
        for (int i = 0; i < 2 * b.frames; ++i)
            x[i] = float(s[i]) / 32768.0f;
    }
    bool fading = false;
    if (!StartFade(gSpatialFade, x, b.frames, &fading))
        return;
    // A fault part way leaves the block half written: keep it whole.
    if (!fading)
        std::memcpy(gSpatialFade.dry, x, sizeof(float) * 2 * size_t(b.frames));
    gSpatialDryValid = true;
    gSpatialDspStage = b.isFloat ? 5 : 9;
    const bool rendered = ProcessSpatialAudio(renderer, x, b.frames, std::min(blend, 1.0f));
    if (b.isFloat)
        gSpatialDspStage = 6;
    if (!rendered) {
        PassDry(gSpatialFade);
        return;
    }
    if (fading)
        FinishFade(gSpatialFade, x, b.frames);
    else
        gSpatialFade.audible = true;
    if (!b.isFloat) {
        gSpatialDspStage = 10;
        StoreFloats(call->buffer, x, b);
        gSpatialDspStage = 11;
    }
}

}  // namespace

void CALLBACK CenterCancelDspProc(DWORD, DWORD channel, void* buffer, DWORD length, void*)
{
    if (gCenterFade.closed)
        return;
    StereoBlock b = DescribeStereo(channel, length);
    CenterCanceller* engine = GetCenterCanceller();
    if (b.frames <= 0 || !engine || !engine->ready) {
        PassDry(gCenterFade);
        return;
    }
    engine->kernel.SetStrength(gEffectValues[PARAM_CENTER_CANCEL] / 100.0f);
    float* x = FloatsOf(gCenterFade, buffer, b);
    bool fading = false;
    if (!StartFade(gCenterFade, x, b.frames, &fading))
        return;
    int produced = 0;
    ProcessCenterCancel(engine, x, b.frames, x, &produced);
    if (fading)
        FinishFade(gCenterFade, x, b.frames);
    else
        gCenterFade.audible = true;
    StoreFloats(buffer, x, b);
}

void CALLBACK ConvolutionDspProc(DWORD, DWORD channel, void* buffer, DWORD length, void*)
{
    if (gConvolutionFade.closed)
        return;
    StereoBlock b = DescribeStereo(channel, length);
    ConvolutionReverb* engine = CurrentConvolutionReverb();
    if (b.frames <= 0 || !engine) {
        PassDry(gConvolutionFade);
        return;
    }
    engine->mixPercent = gEffectValues[PARAM_CONVOLUTION_MIX];
    engine->gainDb = gEffectValues[PARAM_CONVOLUTION_GAIN];
    float* x = FloatsOf(gConvolutionFade, buffer, b);
    bool fading = false;
    if (!StartFade(gConvolutionFade, x, b.frames, &fading))
        return;
    // Without an impulse response the block is left as it was.
    if (!ProcessConvolutionReverb(engine, x, b.frames)) {
        PassDry(gConvolutionFade);
        return;
    }
    if (fading)
        FinishFade(gConvolutionFade, x, b.frames);
    else
        gConvolutionFade.audible = true;
    StoreFloats(buffer, x, b);
}

void CALLBACK SpatialAudioDspProc(DWORD, DWORD channel, void* buffer, DWORD length, void*)
{
    if (gSpatialFade.closed)
        return;
    SpatialCall call{channel, buffer, length};
    DWORD code = 0;
    if (RunFaultGuarded(ProcessSpatialAudioDsp, &call, &code))
        return;
    // The library faulted: no lock stays held, the block goes out dry, the
    // stage stays silent, and the UI thread takes the processor off. Marked
    // faulted first: a key that finds the renderer abandoned knows why.
    const unsigned attachment = gSpatialAttachment.load();
    gSpatialFaulted = attachment;
    SpatialRenderer* renderer = CurrentSpatialRenderer();
    AbandonSpatialRendererAfterFault(renderer);
    StereoBlock b = DescribeStereo(channel, length);
    if (b.frames > 0 && b.isFloat && gSpatialDryValid)
        std::memcpy(buffer, gSpatialFade.dry, sizeof(float) * 2 * size_t(b.frames));
    gSpatialFade.audible = false;
    gSpatialFade.closed = true;
    int step = renderer ? renderer->stepCode.load() : 0;
    if (gMainWindow)
        PostMessageW(gMainWindow, MSG_SPATIAL_FAULT, MAKEWPARAM(WORD(gSpatialDspStage), WORD(step)),
                     LPARAM(uint64_t(attachment) << 32 | code));
}

void BeginStageFade(int slot)
{
    if (slot == FX_SPATIAL_AUDIO)
        ++gSpatialAttachment;
    if (StageFade* fade = FadeOf(slot)) {
        fade->closing = false;
        fade->closed = false;
        fade->audible = false;
        fade->fresh = true;
    }
}

void FadeOutStage(int slot, DWORD channel)
{
    StageFade* fade = FadeOf(slot);
    if (!fade || !channel)
        return;
    BASS_CHANNELINFO info{};
    bool played = BASS_ChannelGetInfo(channel, &info) && !(info.flags & BASS_STREAM_DECODE) &&
                  BASS_ChannelIsActive(channel) == BASS_ACTIVE_PLAYING;
    // Nothing of the stage is heard (it passes its blocks dry): removed at once.
    if (!played || fade->closed || !fade->audible)
        return;
    fade->closing = true;
    // A few mixer blocks at most; a stalled mixer does not hold the key up.
    DWORD start = GetTickCount();
    while (!fade->closed && GetTickCount() - start < 300)
        Sleep(2);
}

std::string FormatSpatialFaultReport(int stage, int step, DWORD code)
{
    char text[256];
    snprintf(text, sizeof text,
             "3D Audio crashed at step %d dot %d with exception 0x%08X. 120 is fill, 130 is deinterleave, 150 is "
             "surround, 160 is binaural, 170 is done.",
             stage, step, unsigned(code));
    return text;
}

bool SpatialStageFaulted() { return gSpatialDsp && gSpatialFaulted.load() == gSpatialAttachment.load(); }

void HandleSpatialFault(WPARAM wParam, LPARAM lParam)
{
    // Taken off here, on the UI thread, never by the mixing thread itself;
    // unless a key has already started 3D again since that processor faulted.
    if (unsigned(uint64_t(lParam) >> 32) == gSpatialAttachment.load()) {
        if (gEffectEnabled[FX_SPATIAL_AUDIO])
            SetEffectEnabled(FX_SPATIAL_AUDIO, false);
        else
            RemoveSlotEffect(FX_SPATIAL_AUDIO);
    }
    SpeakUtf8String(FormatSpatialFaultReport(LOWORD(wParam), HIWORD(wParam), DWORD(lParam)), true);
}

void SetSpatialErrorBoxHook(SpatialErrorBoxHook hook) { gErrorBoxHook = hook; }

void ShowSpatialError(const std::wstring& text)
{
    if (gErrorBoxHook) {
        gErrorBoxHook(text);
        return;
    }
    MessageBoxW(GetMessageBoxOwner(), text.c_str(), Translate("3D Audio Error"), MB_OK | MB_ICONERROR);
}
