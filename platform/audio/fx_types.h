// The engine's effect types on our own DSP kernels (platform/dsp/effects).
#pragma once

// Registers BASS_FX_DX8_I3DL2REVERB, BASS_FX_DX8_REVERB and the BASS_FX_BFX_*
// types with the engine. Idempotent; any thread.
void RegisterEffectTypes();
