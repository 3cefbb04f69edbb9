/*
 * Builds and keeps up the effect chain on gOutputStream: library effects get parameter blocks
 * filled from gEffectValues, and our own stereo width and software volume processors run on each
 * block on the mixing thread. AttachEffectChain attaches whatever is enabled and not yet attached,
 * and keeps each handle in its global. RemoveSlotEffect and DetachEffectChain remove handles and
 * zero them, so IsSlotAttached and the next attach see the true state. ApplyEffectParameter sends
 * one effect's block again after a value changes. The UI thread sets the fresh flags when it
 * attaches a processor; each processor reads and clears its flag and keeps its last value to glide
 * from on the next block.
 */
#include "playback/effects/effect_chain.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "platform/audio/fx_types.h"
#include "playback/effects/center_cancel_engine.h"
#include "playback/effects/convolution_reverb.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/spatial_renderer.h"
#include "playback/player_streams.h"
#include "playback/volume.h"

DWORD gReverbFx, gEchoFx, gEqPreampFx, gEqBassFx, gEqMidFx, gEqTrebleFx, gCompressorFx;
DWORD gStereoWidthDsp, gCenterCancelDsp, gConvolutionDsp, gSpatialDsp, gSoftVolumeDsp;
std::wstring gConvolutionIrPath;

namespace {

// Short alias for the shared values, indexed by parameter id; the Fill functions and processors
// read it without a lock.
const Relaxed<float>* V = gEffectValues;

// ---- parameter blocks ----------------------------------------------------------

DWORD ReverbType(int algorithm)
{
    // Off and any unknown algorithm map to 0, which AttachEffectChain takes as "attach no reverb".
    switch (algorithm) {
    case REVERB_FREEVERB: return BASS_FX_BFX_FREEVERB;
    case REVERB_DX8: return BASS_FX_DX8_REVERB;
    case REVERB_I3DL2: return BASS_FX_DX8_I3DL2REVERB;
    default: return 0;
    }
}

void FillFreeverb(BASS_BFX_FREEVERB& p)
{
    // Mix percent splits into a dry part and a tripled wet part: at 30 % dry is 0.7 and wet 0.9.
    // Room and damp percents become 0..1.
    p.fDryMix = 1.0f - V[PARAM_REVERB_MIX] / 100.0f;
    p.fWetMix = V[PARAM_REVERB_MIX] / 100.0f * 3.0f;
    p.fRoomSize = V[PARAM_REVERB_ROOM] / 100.0f;
    p.fDamp = V[PARAM_REVERB_DAMP] / 100.0f;
    p.fWidth = 1.0f;
    p.lMode = 0;
    p.lChannel = -1;
}

void FillDx8(BASS_DX8_REVERB& p)
{
    p.fInGain = 0.0f;
    // DX8 rows are passed unscaled: mix in dB, time in ms and the HF ratio as a fraction, the
    // units their table rows use.
    p.fReverbMix = V[PARAM_DX8_REVERB_MIX];
    p.fReverbTime = V[PARAM_DX8_REVERB_TIME];
    p.fHighFreqRTRatio = V[PARAM_DX8_REVERB_HF_RATIO];
}

void FillI3dl2(BASS_DX8_I3DL2REVERB& p)
{
    // Only room (truncated to whole mB), decay, diffusion and density follow the rows; every other
    // field is rewritten with the same fixed values on each send.
    p.lRoom = int(V[PARAM_I3DL2_ROOM]);
    p.lRoomHF = 0;
    p.flRoomRolloffFactor = 0.0f;
    p.flDecayTime = V[PARAM_I3DL2_DECAY_TIME];
    p.flDecayHFRatio = 0.83f;
    p.lReflections = -2602;
    p.flReflectionsDelay = 0.007f;
    p.lReverb = 200;
    p.flReverbDelay = 0.011f;
    p.flDiffusion = V[PARAM_I3DL2_DIFFUSION];
    p.flDensity = V[PARAM_I3DL2_DENSITY];
    p.flHFReference = 5000.0f;
}

void FillEcho(BASS_BFX_ECHO4& p)
{
    p.fDryMix = 1.0f - V[PARAM_ECHO_MIX] / 100.0f;
    p.fWetMix = V[PARAM_ECHO_MIX] / 100.0f;
    p.fFeedback = V[PARAM_ECHO_FEEDBACK] / 100.0f;
    // Delay in ms becomes seconds (300 ms gives 0.3); feedback and mix percents become fractions,
    // and dry is whatever the wet leaves.
    p.fDelay = V[PARAM_ECHO_DELAY] / 1000.0f;
    p.bStereo = 1;
    p.lChannel = -1;
}

void FillBand(BASS_BFX_PEAKEQ& p, float center, int gainId)
{
    p.lBand = 0;
    // Bandwidth is fixed and fQ is zero; only the centre frequency and the row's gain in dB differ
    // between the three bands.
    p.fBandwidth = 2.5f;
    p.fQ = 0.0f;
    p.fCenter = center;
    p.fGain = V[gainId];
    p.lChannel = -1;
}

void FillCompressor(BASS_BFX_COMPRESSOR2& p)
{
    p.fGain = V[PARAM_COMP_GAIN];
    p.fThreshold = V[PARAM_COMP_THRESHOLD];
    p.fRatio = V[PARAM_COMP_RATIO];
    p.fAttack = V[PARAM_COMP_ATTACK];
    p.fRelease = V[PARAM_COMP_RELEASE];
    p.lChannel = -1;
}

// Reads the effect's block back, replaces the mapped fields, sends it.
template <class Block, class Fill>
void Update(DWORD fx, Fill fill)
{
    // Unattached effects (handle 0) are skipped, which is how ApplyEffectParameter ignores rows of
    // an effect that is off.
    if (!fx)
        return;
    // Zero-initialised so that a failed read still sends a defined block; fields the Fill does not
    // set keep what the library returned.
    Block block{};
    BASS_FXGetParameters(fx, &block);
    fill(block);
    BASS_FXSetParameters(fx, &block);
}

void SendReverb()
{
    // The block type has to match the attached effect; it does because SetReverbAlgorithm removes
    // gReverbFx before it changes gReverbAlgorithm.
    switch (gReverbAlgorithm) {
    case REVERB_FREEVERB: Update<BASS_BFX_FREEVERB>(gReverbFx, FillFreeverb); break;
    case REVERB_DX8: Update<BASS_DX8_REVERB>(gReverbFx, FillDx8); break;
    case REVERB_I3DL2: Update<BASS_DX8_I3DL2REVERB>(gReverbFx, FillI3dl2); break;
    default: break;
    }
}

void SendPreamp()
{
    if (!gEqPreampFx)
        return;
    // Written whole on every change.
    BASS_BFX_VOLUME block{-1, std::pow(10.0f, V[PARAM_EQ_PREAMP] / 20.0f)};
    // Gain is the dB value converted to linear: -6 dB gives about 0.50, and 0 dB gives exactly 1.
    BASS_FXSetParameters(gEqPreampFx, &block);
}

void SendBand(DWORD fx, float center, int gainId)
{
    // The lambda binds the band's centre and row, so Update can call it with the block alone.
    Update<BASS_BFX_PEAKEQ>(fx, [&](BASS_BFX_PEAKEQ& p) { FillBand(p, center, gainId); });
}

// A zero handle leaves the effect unattached; the rest goes on.
DWORD AttachFx(DWORD type) { return BASS_ChannelSetFX(gOutputStream, type, kEffectPriority); }

void AttachBand(DWORD& fx, float center, int gainId)
{
    // Skipping an attached band keeps repeated AttachEffectChain calls from stacking a second one.
    if (fx)
        return;
    fx = AttachFx(BASS_FX_BFX_PEAKEQ);
    // A failed attach leaves fx at 0, and Update then sends nothing.
    SendBand(fx, center, gainId);
}

void RemoveFx(DWORD& fx)
{
    if (fx)
        BASS_ChannelRemoveFX(gOutputStream, fx);
    // Zeroed even when nothing was attached, so IsSlotAttached reports false and the next attach
    // starts afresh.
    fx = 0;
}

void RemoveDsp(DWORD& dsp)
{
    if (dsp)
        BASS_ChannelRemoveDSP(gOutputStream, dsp);
    dsp = 0;
}

// ---- sample processors (mixing thread) -------------------------------------

// Set by the UI thread when a processor is attached anew, so that its first
// block starts at the current values instead of gliding from stale ones.
std::atomic<bool> gWidthFresh{true};
std::atomic<bool> gVolumeFresh{true};
// Mixing thread only: the value each processor used at the end of its last block.
float gLastWidth = 1.0f;
float gLastGain = 1.0f;

// Changes glide over 5 ms at the start of a block, so that no key press clicks.
int GlideFrames(int rate, int frames) { return std::min(frames, std::max(1, rate / 200)); }

// One block as the stereo processor sees it; frames stays 0 when the block cannot be used.
struct Block {
    int frames = 0;
    int rate = 0;
    bool isFloat = false;
    bool stereo = false;
};

Block Describe(DWORD channel, DWORD length)
{
    Block b;
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(channel, &info))
        return b;
    b.isFloat = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    b.stereo = info.chans == 2;
    b.rate = int(info.freq);
    // Bytes per stereo frame are 8 for float (2×4) and 4 for 16-bit (2×2), so 4096 float bytes are
    // 512 frames.
    b.frames = int(length / (b.isFloat ? 8u : 4u));
    // Mono and multichannel blocks get 0 frames, so stereo width leaves them untouched.
    if (!b.stereo)
        b.frames = 0;
    return b;
}

float ToFloat(int16_t s) { return float(s) / 32768.0f; }
int16_t ToShort(float s)
{
    // Clamped first so that out-of-range floats saturate; scaling by 32767 maps -1.0 to -32767,
    // and the cast truncates toward zero.
    s = s < -1.0f ? -1.0f : s > 1.0f ? 1.0f : s;
    return int16_t(s * 32767.0f);
}

// Runs `frame(l, r, gain)` over every stereo frame with the value gliding
// from `from` to `to`.
template <class Frame>
void ForEachFrame(void* buffer, const Block& b, float from, float to, Frame frame)
{
    // Equal endpoints need no glide; otherwise the glide lasts rate/200 frames (5 ms, 220 frames
    // at 44100 Hz), or the whole block if that is shorter.
    int glide = from == to ? 0 : GlideFrames(b.rate, b.frames);
    for (int i = 0; i < b.frames; ++i) {
        // The i+1 makes the last glide frame land exactly on `to`: from 1.0 to 0.5 over 4 frames
        // gives 0.875, 0.75, 0.625, 0.5.
        float value = i < glide ? from + (to - from) * float(i + 1) / float(glide) : to;
        if (b.isFloat) {
            float* s = static_cast<float*>(buffer) + 2 * i;
            frame(s[0], s[1], value);
        } else {
            int16_t* s = static_cast<int16_t*>(buffer) + 2 * i;
            // 16-bit samples are processed as floats in -1..1 and written back saturated.
            float l = ToFloat(s[0]), r = ToFloat(s[1]);
            frame(l, r, value);
            s[0] = ToShort(l);
            s[1] = ToShort(r);
        }
    }
}

BASS_CHANNELINFO ChannelInfo(bool* ok)
{
    BASS_CHANNELINFO info{};
    *ok = BASS_ChannelGetInfo(gOutputStream, &info) != FALSE;
    return info;
}

// The engine is made here, on the UI thread, so that the processor never
// allocates; attaching it anew forgets what it held, so no old audio is
// replayed.
void AttachCenterCancel()
{
    bool ok = false;
    BASS_CHANNELINFO info = ChannelInfo(&ok);
    // If the stream's info cannot be read, no canceller is created for its rate, but the reset and
    // the attach still follow.
    if (ok)
        CreateCenterCanceller(int(info.freq));
    ResetCenterCanceller(GetCenterCanceller());
    BeginStageFade(FX_CENTER_CANCEL);
    gCenterCancelDsp = BASS_ChannelSetDSP(gOutputStream, CenterCancelDspProc, nullptr, kEffectPriority);
}

void AttachConvolution()
{
    bool ok = false;
    BASS_CHANNELINFO info = ChannelInfo(&ok);
    ConvolutionReverb* engine = GetConvolutionReverb();
    // Preparing needs an engine, a loaded response and the stream rate; without them the processor
    // is attached unprepared.
    if (engine && engine->irLoaded && ok)
        PrepareConvolutionReverb(engine, int(info.freq));
    BeginStageFade(FX_CONVOLUTION);
    // Without an impulse response the processor passes the sound through.
    gConvolutionDsp = BASS_ChannelSetDSP(gOutputStream, ConvolutionDspProc, nullptr, kEffectPriority);
}

void AttachSpatialAudio()
{
    bool ok = false;
    BASS_CHANNELINFO info = ChannelInfo(&ok);
    SpatialRenderer* renderer = GetSpatialRenderer();
    // When the switch came from ToggleEffect, its IsSlotAttached check then finds nothing attached
    // and turns the slot off.
    if (!renderer || !ok)
        return;  // nothing attached, the switch stays on
    if (!InitSpatialRenderer(renderer, int(info.freq))) {
        // Off before the box: its message loop may open the next item (a
        // track that ends, repeat track), which must not try again.
        gEffectEnabled[FX_SPATIAL_AUDIO] = 0;
        if (renderer->errorText[0])
            ShowSpatialError(renderer->errorText);
        return;
    }
    BeginStageFade(FX_SPATIAL_AUDIO);
    gSpatialDsp = BASS_ChannelSetDSP(gOutputStream, SpatialAudioDspProc, nullptr, kEffectPriority);
}

}  // namespace

void CALLBACK StereoWidthDspProc(DWORD, DWORD channel, void* buffer, DWORD length, void*)
{
    Block b = Describe(channel, length);
    if (b.frames <= 0)
        return;
    // Width percent becomes a factor: 0 folds the sound to mono, 1 leaves it as it is, and 2
    // doubles the side signal.
    float w = V[PARAM_STEREO_WIDTH] / 100.0f;
    // The first block after an attach starts at the current width; later blocks glide from the
    // width the previous block ended on.
    float from = gWidthFresh.exchange(false) ? w : gLastWidth;
    // Stored before the 100 % shortcut, so that a later change glides from the right value.
    gLastWidth = w;
    if (from == 1.0f && w == 1.0f)
        return;  // unchanged at 100 %
    ForEachFrame(buffer, b, from, w, [](float& l, float& r, float width) {
        // Mid/side: l 0.6 and r 0.2 at width 2 give m 0.4 and s 0.4, hence l 0.8 and r 0.0; float
        // results are not limited.
        float m = (l + r) * 0.5f;
        float s = (l - r) * 0.5f * width;
        l = m + s;
        r = m - s;
    });
}

void CALLBACK SoftwareVolumeDspProc(DWORD, DWORD channel, void* buffer, DWORD length, void*)
{
    // With legacy volume a processor that is still attached passes audio untouched, and gLastGain
    // is not updated.
    if (gLegacyVolume)
        return;
    float gain = VolumeGain();
    float from = gVolumeFresh.exchange(false) ? gain : gLastGain;
    gLastGain = gain;
    if (from == 1.0f && gain == 1.0f)
        return;  // bit-identical at unity gain
    BASS_CHANNELINFO info{};
    if (!BASS_ChannelGetInfo(channel, &info) || info.chans == 0)
        return;
    bool isFloat = (info.flags & BASS_SAMPLE_FLOAT) != 0;
    int chans = int(info.chans);
    // Frame size follows the real channel count: 4 bytes for 16-bit stereo, 24 for float 5.1.
    int frames = int(length / DWORD((isFloat ? 4 : 2) * chans));
    int glide = from == gain ? 0 : GlideFrames(int(info.freq), frames);
    for (int i = 0; i < frames; ++i) {
        float g = i < glide ? from + (gain - from) * float(i + 1) / float(glide) : gain;
        if (isFloat) {
            // Not limited here: amplification may go past full scale.
            float* s = static_cast<float*>(buffer) + size_t(i) * size_t(chans);
            for (int c = 0; c < chans; ++c)
                s[c] *= g;
        } else {
            int16_t* s = static_cast<int16_t*>(buffer) + size_t(i) * size_t(chans);
            for (int c = 0; c < chans; ++c) {
                float x = float(s[c]) * g;
                // Saturates at the 16-bit range: gain 2 on 20000 gives 40000, which is written as
                // 32767.
                s[c] = int16_t(x > 32767.0f ? 32767.0f : x < -32768.0f ? -32768.0f : x);
            }
        }
    }
}

void AttachEffectChain()
{
    // Without a stream nothing is attached and the handles stay as they are.
    if (!gOutputStream)
        return;
    RegisterEffectTypes();
    // Reverb follows gReverbAlgorithm rather than an enable flag; every other stage follows its
    // flag. Each step skips a handle already set, so a second call attaches only what is missing.
    DWORD reverbType = ReverbType(gReverbAlgorithm);
    if (reverbType && !gReverbFx) {
        gReverbFx = AttachFx(reverbType);
        SendReverb();
    }
    if (gEffectEnabled[FX_ECHO] && !gEchoFx) {
        gEchoFx = AttachFx(BASS_FX_BFX_ECHO4);
        Update<BASS_BFX_ECHO4>(gEchoFx, FillEcho);
    }
    if (gEffectEnabled[FX_EQ]) {
        if (!gEqPreampFx) {
            gEqPreampFx = AttachFx(BASS_FX_BFX_VOLUME);
            SendPreamp();
        }
        AttachBand(gEqBassFx, gEqBassFreq, PARAM_EQ_BASS);
        AttachBand(gEqMidFx, gEqMidFreq, PARAM_EQ_MID);
        AttachBand(gEqTrebleFx, gEqTrebleFreq, PARAM_EQ_TREBLE);
    }
    if (gEffectEnabled[FX_COMPRESSOR] && !gCompressorFx) {
        gCompressorFx = AttachFx(BASS_FX_BFX_COMPRESSOR2);
        Update<BASS_BFX_COMPRESSOR2>(gCompressorFx, FillCompressor);
    }
    if (gEffectEnabled[FX_STEREO_WIDTH] && !gStereoWidthDsp) {
        // Set before the processor can run, so its first block takes the current width instead of
        // gliding from gLastWidth.
        gWidthFresh = true;
        gStereoWidthDsp = BASS_ChannelSetDSP(gOutputStream, StereoWidthDspProc, nullptr, kEffectPriority);
    }
    if (gEffectEnabled[FX_CENTER_CANCEL] && !gCenterCancelDsp)
        AttachCenterCancel();
    if (gEffectEnabled[FX_CONVOLUTION] && !gConvolutionDsp)
        AttachConvolution();
    if (gEffectEnabled[FX_SPATIAL_AUDIO] && !gSpatialDsp)
        AttachSpatialAudio();
    // Legacy volume is applied through ApplyLegacyVolume instead of the software processor; a
    // processor left attached from before checks gLegacyVolume itself and does nothing.
    if (gLegacyVolume) {
        ApplyLegacyVolume();
    } else if (!gSoftVolumeDsp) {
        // For the same reason as the width flag: the first block uses the current gain, not
        // gLastGain.
        gVolumeFresh = true;
        gSoftVolumeDsp = BASS_ChannelSetDSP(gOutputStream, SoftwareVolumeDspProc, nullptr, kSoftwareVolumePriority);
    }
}

void DetachEffectChain()
{
    // RemoveFx and RemoveDsp zero every handle, so the next AttachEffectChain attaches everything
    // again; unlike RemoveSlotEffect, no stage fades out first.
    RemoveFx(gReverbFx);
    RemoveFx(gEchoFx);
    RemoveFx(gEqPreampFx);
    RemoveFx(gEqBassFx);
    RemoveFx(gEqMidFx);
    RemoveFx(gEqTrebleFx);
    RemoveFx(gCompressorFx);
    RemoveDsp(gStereoWidthDsp);
    RemoveDsp(gCenterCancelDsp);
    RemoveDsp(gConvolutionDsp);
    RemoveDsp(gSpatialDsp);
    RemoveDsp(gSoftVolumeDsp);
}

void RemoveSlotEffect(int slot)
{
    switch (slot) {
    case FX_REVERB: RemoveFx(gReverbFx); break;
    case FX_ECHO: RemoveFx(gEchoFx); break;
    case FX_EQ:
        RemoveFx(gEqPreampFx);
        RemoveFx(gEqBassFx);
        RemoveFx(gEqMidFx);
        RemoveFx(gEqTrebleFx);
        break;
    case FX_COMPRESSOR: RemoveFx(gCompressorFx); break;
    case FX_STEREO_WIDTH: RemoveDsp(gStereoWidthDsp); break;
    case FX_CENTER_CANCEL:
        // The three stages with their own engines fade out before their processor is removed, and
        // only when one is attached; library effects and stereo width go at once.
        if (gCenterCancelDsp)
            FadeOutStage(FX_CENTER_CANCEL, gOutputStream);
        RemoveDsp(gCenterCancelDsp);
        break;
    case FX_CONVOLUTION:
        if (gConvolutionDsp)
            FadeOutStage(FX_CONVOLUTION, gOutputStream);
        RemoveDsp(gConvolutionDsp);
        break;
    case FX_SPATIAL_AUDIO:
        if (gSpatialDsp)
            FadeOutStage(FX_SPATIAL_AUDIO, gOutputStream);
        RemoveDsp(gSpatialDsp);
        break;
    default: break;
    }
}

bool IsSlotAttached(int slot)
{
    switch (slot) {
    case FX_REVERB: return gReverbFx != 0;
    case FX_ECHO: return gEchoFx != 0;
    // EQ counts as attached when any one of its four effects is, even if the others failed to
    // attach.
    case FX_EQ: return gEqPreampFx || gEqBassFx || gEqMidFx || gEqTrebleFx;
    case FX_COMPRESSOR: return gCompressorFx != 0;
    case FX_STEREO_WIDTH: return gStereoWidthDsp != 0;
    case FX_CENTER_CANCEL: return gCenterCancelDsp != 0;
    case FX_CONVOLUTION: return gConvolutionDsp != 0;
    case FX_SPATIAL_AUDIO: return gSpatialDsp != 0;
    default: return false;
    }
}

void ApplyEffectParameter(int id)
{
    // The tests rely on the ids running in groups: reverb rows, echo up to PARAM_ECHO_MIX, the
    // preamp and three bands, then the compressor up to PARAM_COMP_GAIN. SetEffectValue passes
    // only ids from this span, so each bare upper-bound test assumes the earlier groups are
    // already excluded.
    if (id >= PARAM_REVERB_MIX && id <= PARAM_I3DL2_DENSITY) {
        // Only the reverb of the algorithm the row belongs to follows it.
        int algorithm = id <= PARAM_REVERB_DAMP      ? REVERB_FREEVERB
                        : id <= PARAM_DX8_REVERB_MIX ? REVERB_DX8
                                                     : REVERB_I3DL2;
        // A row of another algorithm is only stored: a DX8 time changed while Freeverb runs sends
        // nothing now, and it reaches the effect when SetReverbAlgorithm attaches DX8 and
        // SendReverb fills its block.
        if (algorithm == gReverbAlgorithm)
            SendReverb();
    } else if (id <= PARAM_ECHO_MIX) {
        Update<BASS_BFX_ECHO4>(gEchoFx, FillEcho);
    } else if (id == PARAM_EQ_PREAMP) {
        SendPreamp();
    } else if (id == PARAM_EQ_BASS) {
        SendBand(gEqBassFx, gEqBassFreq, PARAM_EQ_BASS);
    } else if (id == PARAM_EQ_MID) {
        SendBand(gEqMidFx, gEqMidFreq, PARAM_EQ_MID);
    } else if (id == PARAM_EQ_TREBLE) {
        SendBand(gEqTrebleFx, gEqTrebleFreq, PARAM_EQ_TREBLE);
    } else if (id <= PARAM_COMP_GAIN) {
        Update<BASS_BFX_COMPRESSOR2>(gCompressorFx, FillCompressor);
    }
}
