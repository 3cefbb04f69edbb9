// The processor that hands the work to the engine's tempo stream, which owns
// the source once created. No lock: every operation runs on the UI thread
// and the engine's threads only play the tempo stream.
#pragma once

#include "playback/tempo/tempo_processor.h"

class SoundTouchProcessor final : public TempoProcessor {
public:
    SoundTouchProcessor() = default;
    ~SoundTouchProcessor() override;

    DWORD CreateStream(DWORD source, float sampleRate) override;
    void FreeStream() override;
    void SetTempo(float percent) override;
    void SetPitch(float semitones) override;
    void SetRate(float factor) override;
    float GetTempo() override { return tempo; }
    float GetPitch() override { return pitch; }
    float GetRate() override { return rate; }
    bool IsActive() override { return tempoStream != 0; }
    int GetAlgorithm() override { return TEMPO_SOUNDTOUCH; }
    double GetLength() override;
    double GetPosition() override;
    void SetPosition(double seconds) override;
    DWORD GetSource() override { return source; }

private:
    DWORD source = 0;       // decoding stream given to CreateStream
    DWORD tempoStream = 0;  // the engine's tempo stream: the played stream
    float sampleRate = 44100.0f;
    float tempo = 0.0f;
    float pitch = 0.0f;
    float rate = 1.0f;
};
