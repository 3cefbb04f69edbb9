// Tempo processors: objects that turn a decoding stream into the played
// stream with tempo (speed without pitch), pitch (without speed) and a
// playback-rate factor. One current instance; UI thread unless an
// implementation says otherwise.
#pragma once

#include <windows.h>

// The kinds, as stored in [Advanced] TempoAlgorithm; any other value means
// SoundTouch.
enum TempoAlgorithm { TEMPO_SOUNDTOUCH = 0, TEMPO_SPEEDY = 1, TEMPO_SIGNALSMITH = 2 };

// Tempo in percent (0 neutral), pitch in semitones (0), rate as a factor
// (1.0); positions and lengths in seconds of the source, 0 when unknown.
// Operations on a processor without a stream do nothing (setters still
// store) or return 0.
class TempoProcessor {
public:
    // Frees the played stream and everything the object holds.
    virtual ~TempoProcessor() = default;
    // Builds the played stream from the decoding stream `source` with the
    // stored tempo, pitch and rate; 0 on failure (the source is then still the
    // caller's).
    virtual DWORD CreateStream(DWORD source, float sampleRate) = 0;
    // Frees the played stream, forgets the source, drops queued output.
    virtual void FreeStream() = 0;
    virtual void SetTempo(float percent) = 0;
    virtual void SetPitch(float semitones) = 0;
    virtual void SetRate(float factor) = 0;
    virtual float GetTempo() = 0;
    virtual float GetPitch() = 0;
    virtual float GetRate() = 0;
    // The processor has a stream to work with.
    virtual bool IsActive() = 0;
    // Its TempoAlgorithm value. 0 means the played stream owns the source.
    virtual int GetAlgorithm() = 0;
    virtual double GetLength() = 0;
    virtual double GetPosition() = 0;
    virtual void SetPosition(double seconds) = 0;
    virtual DWORD GetSource() = 0;
};

// The sole owner of the current processor, null when there is none; never
// deleted at exit (the process releases it). UI thread.
extern TempoProcessor* gTempoProcessor;
// The kind the next creation uses (0, 1 or 2). UI thread.
extern int gSelectedTempoAlgorithm;

// A new processor of `kind` owned by the caller (1 Speedy, 2 Signalsmith,
// anything else SoundTouch); null when it cannot be allocated.
TempoProcessor* CreateTempoProcessor(int kind);
// Stores 0, 1 or 2 for the next creation; any other value stores 0.
void SetTempoAlgorithm(int kind);
// The current processor, created for gSelectedTempoAlgorithm when there is
// none (may return null).
TempoProcessor* GetTempoProcessor();
// Frees the current processor's stream and destroys it.
void DestroyTempoProcessor();
