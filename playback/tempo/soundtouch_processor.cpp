/*
 * Implements the SoundTouch tempo processor with the BASS_FX tempo stream, which plays the
 * decoding source itself and frees it along with itself. CreateStream builds that stream and
 * applies the SoundTouch options from the settings plus the current tempo, pitch and rate. The
 * setters store their value and forward it when a stream exists. Length, position and seeking all
 * go through the tempo stream, so this processor keeps no lock and no queue of its own.
 */
#include "playback/tempo/soundtouch_processor.h"

#include "foundation/settings.h"
#include "platform/audio/audio_library.h"

SoundTouchProcessor::~SoundTouchProcessor()
{
    if (tempoStream) {
        // BASS_FX_FREESOURCE makes this free the source too, so source is only cleared.
        BASS_StreamFree(tempoStream);
        tempoStream = 0;
        source = 0;
    }
}

DWORD SoundTouchProcessor::CreateStream(DWORD src, float rateHz)
{
    // A second stream on the same object would leak the first one and its source.
    FreeStream();
    source = src;
    sampleRate = rateHz;
    // BASS_FX_FREESOURCE hands ownership of the source to the tempo stream. If creation fails,
    // source still holds src.
    tempoStream = BASS_FX_TempoCreate(src, BASS_SAMPLE_FLOAT | BASS_FX_FREESOURCE);
    if (!tempoStream)
        return 0;
    // Read at each creation: changed settings apply to the next opened file.
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_USE_AA_FILTER, gSoundTouchAntiAlias ? 1.0f : 0.0f);
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_AA_FILTER_LENGTH, float(gSoundTouchAAFilterLength));
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_USE_QUICKALGO,
                             gSoundTouchQuickAlgorithm ? 1.0f : 0.0f);
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_SEQUENCE_MS, float(gSoundTouchSequenceMs));
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_SEEKWINDOW_MS, float(gSoundTouchSeekWindowMs));
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_OVERLAP_MS, float(gSoundTouchOverlapMs));
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_OPTION_PREVENT_CLICK,
                             gSoundTouchPreventClick ? 1.0f : 0.0f);
    // The stored tempo, pitch and rate carry over from before the stream existed.
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO, tempo);
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_PITCH, pitch);
    // The rate scales the playback frequency: a factor of 1.5 at 44100 Hz sets 66150 Hz.
    BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_FREQ, rate * sampleRate);
    return tempoStream;
}

void SoundTouchProcessor::FreeStream()
{
    if (tempoStream)
        BASS_StreamFree(tempoStream);  // frees the source with it
    // source is cleared even without a stream, since a tempo stream would have freed it.
    source = 0;
    tempoStream = 0;
}

void SoundTouchProcessor::SetTempo(float percent)
{
    tempo = percent;
    // Without a stream, the value is only stored and is applied at the next CreateStream.
    if (tempoStream)
        BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO, percent);
}

void SoundTouchProcessor::SetPitch(float semitones)
{
    pitch = semitones;
    if (tempoStream)
        BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_PITCH, semitones);
}

void SoundTouchProcessor::SetRate(float factor)
{
    rate = factor;
    if (tempoStream)
        BASS_ChannelSetAttribute(tempoStream, BASS_ATTRIB_TEMPO_FREQ, factor * sampleRate);
}

double SoundTouchProcessor::GetLength()
{
    if (!tempoStream)
        return 0.0;
    // This is the tempo stream's length, not the source's. -1 means unknown and gives 0.
    QWORD len = BASS_ChannelGetLength(tempoStream, BASS_POS_BYTE);
    if (len == QWORD(-1))
        return 0.0;
    return BASS_ChannelBytes2Seconds(tempoStream, len);
}

double SoundTouchProcessor::GetPosition()
{
    if (!tempoStream)
        return 0.0;
    // -1 means the position cannot be read and gives 0.
    QWORD pos = BASS_ChannelGetPosition(tempoStream, BASS_POS_BYTE);
    if (pos == QWORD(-1))
        return 0.0;
    return BASS_ChannelBytes2Seconds(tempoStream, pos);
}

void SoundTouchProcessor::SetPosition(double seconds)
{
    if (!tempoStream)
        return;
    // BASS_POS_FLUSH drops what the tempo stream had already buffered, so audio from before the
    // seek is not played.
    BASS_ChannelSetPosition(tempoStream, BASS_ChannelSeconds2Bytes(tempoStream, seconds),
                            BASS_POS_BYTE | BASS_POS_FLUSH);
}
