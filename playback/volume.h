// The listening volume and mute as they reach the sound: the software volume
// processor (mixing thread) or, with LegacyVolume, the played stream's
// volume attribute.
#pragma once

#include "foundation/relaxed.h"

// Mute state, not saved. Written on the UI thread; read by the software
// volume on the mixing thread.
extern Relaxed<bool> gMuted;

// gVolume squared (the engine's volume curve), 0 while muted. Any thread.
float VolumeGain();
// With LegacyVolume on, puts VolumeGain on the played stream's volume
// attribute; nothing otherwise or without a stream. UI thread.
void ApplyLegacyVolume();
