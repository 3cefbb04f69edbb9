/*
 * Derives the output gain from gVolume and mute and, in legacy mode, writes it to the played
 * stream.
 */
#include "playback/volume.h"

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"
#include "playback/player_streams.h"

Relaxed<bool> gMuted{false};

// gVolume 0.5 gives a gain of 0.25.
float VolumeGain()
{
    float volume = gVolume;
    return gMuted ? 0.0f : volume * volume;
}

void ApplyLegacyVolume()
{
    if (gLegacyVolume && gOutputStream)
        BASS_ChannelSetAttribute(gOutputStream, BASS_ATTRIB_VOL, VolumeGain());
}
