// The tempo processor for speech: our sonic-like stretch stream with the
// nonlinear speed-up, fed from the source on the mixing thread through a
// stream procedure of its own.
//
// Threads: the stream procedure runs on the engine's mixing thread, every
// other operation on the UI thread. Each one holds `lock` for its whole run,
// so a seek or a parameter change waits for the block being produced.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/audio_library.h"
#include "platform/dsp/speech_stretch/speech_stream.h"
#include "playback/tempo/tempo_processor.h"

class SpeedyProcessor final : public TempoProcessor {
 public:
  SpeedyProcessor() = default;
  ~SpeedyProcessor() override;
  SpeedyProcessor(const SpeedyProcessor&) = delete;
  SpeedyProcessor& operator=(const SpeedyProcessor&) = delete;

  // Reads [Speedy] NonlinearSpeedup. 0 when the source's format cannot be
  // read or a stream cannot be made; the source stays the caller's.
  DWORD CreateStream(DWORD source, float sampleRate) override;
  // Also waits (outside the lock) until no call of the freed stream's
  // procedure is running, so the object may be destroyed afterwards.
  void FreeStream() override;
  void SetTempo(float percent) override;
  void SetPitch(float semitones) override;
  void SetRate(float factor) override;
  float GetTempo() override;
  float GetPitch() override;
  float GetRate() override;
  bool IsActive() override;
  int GetAlgorithm() override { return TEMPO_SPEEDY; }
  double GetLength() override;
  double GetPosition() override;
  // Seeks the source with a flush and starts a fresh stretcher there.
  void SetPosition(double seconds) override;
  DWORD GetSource() override;

  // The played stream's procedure (user data: the processor). Mixing
  // thread; public so that tests can pull the stream deterministically.
  static DWORD CALLBACK StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user);

  // What the stretcher was given, for checks (lock taken); 0 without one.
  float StretcherSpeed();
  float StretcherPitch();
  float StretcherNonlinearFactor();

  // Frames read from the source per block.
  static constexpr int kBlockFrames = 2048;
  // Frames taken from the stretcher per read while draining it.
  static constexpr int kDrainFrames = 4096;

 private:
  // All below: lock held.
  bool FillOutputQueue();
  void ApplyParameters();
  void DrainStretcher();
  bool StartStretcher();
  HSTREAM FreeStreamLocked();

  // --- all fields guarded by lock (UI thread and mixing thread) ---
  DWORD source = 0;        // decoding stream; the player owns and frees it
  DWORD outputStream = 0;  // the processor's own played stream
  velmora::dsp::SpeechStretchStream stretcher;  // exists while IsCreated()
  float sampleRate = 44100.0f;
  int channels = 2;
  float tempo = 0.0f;  // percent
  float pitch = 0.0f;  // semitones
  float rate = 1.0f;
  bool sourceEnded = false;
  bool nonlinear = true;
  std::mutex lock;
  std::vector<float> inputBuffer;  // interleaved; also the drain scratch
  std::deque<float> outputQueue;   // interleaved samples for the procedure
};
