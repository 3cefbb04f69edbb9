// The effect chain on the played stream gOutputStream: the library effects
// (reverbs, echo, equaliser, compressor) and our own sample processors
// (stereo width, centre cancel, convolution, 3D audio, software volume).
//
// Attaching, removing and parameter changes run on the UI thread; the
// processors run on the mixing thread and read the effect values without a
// lock.
#pragma once

#include <windows.h>

#include <string>

#include "playback/effects/effect_stages.h"

// Priorities: every effect and our processors run at 0; the software volume
// runs last. Recording taps the chain between the two, at kRecordingTapPriority.
constexpr int kEffectPriority = 0;
constexpr int kRecordingTapPriority = -1000;
constexpr int kSoftwareVolumePriority = -2000000000;

// Handles of what is attached to gOutputStream, 0 when not attached.
// Written only on the UI thread.
extern DWORD gReverbFx, gEchoFx, gEqPreampFx, gEqBassFx, gEqMidFx, gEqTrebleFx, gCompressorFx;
extern DWORD gStereoWidthDsp, gCenterCancelDsp, gConvolutionDsp, gSpatialDsp, gSoftVolumeDsp;

// The impulse-response file of the convolution stage ([DSPEffects]
// ConvolutionIR). UI thread.
extern std::wstring gConvolutionIrPath;

// Attaches every enabled effect not yet attached; nothing without a stream.
// Safe to call repeatedly.
void AttachEffectChain();
// Removes everything attached. Called wherever gOutputStream is freed.
void DetachEffectChain();

// Removes one slot's effect (slot 0: the reverb; 2: all four EQ effects).
void RemoveSlotEffect(int slot);
// Whether the slot's effect is attached to gOutputStream (2: any EQ part).
bool IsSlotAttached(int slot);
// Sends the attached effect that parameter `id` (4..25) belongs to its block
// rebuilt from the effect values; nothing when it is not attached.
void ApplyEffectParameter(int id);

// The sample processors, with the library's callback form (user 0).
void CALLBACK StereoWidthDspProc(DWORD handle, DWORD channel, void* buffer, DWORD length, void* user);
void CALLBACK SoftwareVolumeDspProc(DWORD handle, DWORD channel, void* buffer, DWORD length, void* user);
