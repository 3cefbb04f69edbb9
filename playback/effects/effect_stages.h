// The chain's spectral and 3D stages (centre cancel, convolution, 3D audio):
// their sample processors, the fades that let them come and go without a
// click, and the report of a fault inside the 3D library.
//
// The processors run on the mixing thread and never allocate or wait; the
// other functions run on the UI thread.
#pragma once

#include <windows.h>

#include <string>

#include "foundation/window_messages.h"

void CALLBACK CenterCancelDspProc(DWORD handle, DWORD channel, void* buffer, DWORD length, void* user);
void CALLBACK ConvolutionDspProc(DWORD handle, DWORD channel, void* buffer, DWORD length, void* user);
void CALLBACK SpatialAudioDspProc(DWORD handle, DWORD channel, void* buffer, DWORD length, void* user);

// The last stage (1 to 11) the 3D processor reached. Mixing thread.
extern volatile int gSpatialDspStage;

// UI thread, before a stage's processor is attached: its first block fades
// in from the unprocessed sound.
void BeginStageFade(int slot);
// UI thread, before a stage's processor is removed from a playing channel:
// lets it fade out to the unprocessed sound first (at most a few hundred
// milliseconds). At once, without waiting for the mixing thread, when the
// channel is not playing or nothing of the stage is heard (a mono channel,
// a 3D blend of 0, no impulse response).
void FadeOutStage(int slot, DWORD channel);

// Whether the attached 3D processor has faulted and its report is still on
// its way (3D is off in effect, its switch not yet). UI thread.
bool SpatialStageFaulted();
// UI thread: handles MSG_SPATIAL_FAULT.
void HandleSpatialFault(WPARAM wParam, LPARAM lParam);
// The text spoken for a 3D fault.
std::string FormatSpatialFaultReport(int stage, int step, DWORD code);

// Shows a 3D start failure (caption "3D Audio Error", error icon). Test
// seam: while set, the text goes to the hook instead of a box.
using SpatialErrorBoxHook = void (*)(const std::wstring& text);
void SetSpatialErrorBoxHook(SpatialErrorBoxHook hook);
void ShowSpatialError(const std::wstring& text);
