// The tempo processor for music: our phase-vocoder stretcher, fed from the
// source on the mixing thread through a stream procedure of its own.
//
// Threads: the stream procedure runs on the engine's mixing thread, every
// other operation on the UI thread. Each one holds `lock` for its whole run,
// so a seek or a parameter change waits for the block being produced.
#pragma once

#include <deque>
#include <mutex>
#include <vector>

#include "platform/audio/audio_library.h"
#include "platform/dsp/phase_vocoder/phase_vocoder.h"
#include "playback/tempo/tempo_processor.h"

class SignalsmithProcessor final : public TempoProcessor {
 public:
  SignalsmithProcessor() = default;
  ~SignalsmithProcessor() override;
  SignalsmithProcessor(const SignalsmithProcessor&) = delete;
  SignalsmithProcessor& operator=(const SignalsmithProcessor&) = delete;

  // Reads [Signalsmith] Preset and TonalityLimit, primes the stretcher with
  // its latency from the source. 0 when the source's format cannot be read,
  // the stretcher cannot be configured or a stream cannot be made.
  DWORD CreateStream(DWORD source, float sampleRate) override;
  // Also waits (outside the lock) until no call of the freed stream's
  // procedure is running, so the object may be destroyed afterwards.
  void FreeStream() override;
  void SetTempo(float percent) override;
  // Reads [Signalsmith] TonalityLimit again.
  void SetPitch(float semitones) override;
  void SetRate(float factor) override;
  float GetTempo() override;
  float GetPitch() override;
  float GetRate() override;
  bool IsActive() override;
  int GetAlgorithm() override { return TEMPO_SIGNALSMITH; }
  double GetLength() override;
  double GetPosition() override;
  // Seeks the source (no flush) and resets the stretcher, without priming.
  void SetPosition(double seconds) override;
  DWORD GetSource() override;

  // The played stream's procedure (user data: the processor). Mixing
  // thread; public so that tests can pull the stream deterministically.
  static DWORD CALLBACK StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user);

  // Frames read from the source per block.
  static constexpr int kBlockFrames = 1024;
  static constexpr float kMinRatio = 0.1f, kMaxRatio = 10.0f;

  // What CreateStream configured, for checks (lock taken).
  int BlockSamples();
  int IntervalSamples();
  bool SplitComputation();
  float TonalityLimit();  // as a fraction of the sample rate, 0 none
  float TransposeFactor();

 private:
  // All below: lock held.
  bool FillOutputQueue();
  float TonalityFraction() const;
  void ApplyTransposition();
  void SizeBuffers(int inFrames, int outFrames);
  void Deinterleave(int frames);
  HSTREAM FreeStreamLocked();

  // --- all fields guarded by lock (UI thread and mixing thread) ---
  DWORD source = 0;        // decoding stream; the player owns and frees it
  DWORD outputStream = 0;  // the processor's own played stream
  velmora::dsp::PhaseVocoderStretch stretcher;
  float sampleRate = 44100.0f;
  int channels = 2;
  float tempo = 0.0f;  // percent
  float pitch = 0.0f;  // semitones
  float rate = 1.0f;
  bool sourceEnded = false;
  std::mutex lock;
  std::vector<float> inputBuffer;  // interleaved frames from the source
  std::vector<std::vector<float>> channelInputs, channelOutputs;
  std::vector<const float*> inputPointers;
  std::vector<float*> outputPointers;
  std::deque<float> outputQueue;  // interleaved samples for the procedure
};
