#include "playback/tempo/signalsmith_processor.h"

#include "playback/tempo/output_queue.h"

#include <algorithm>
#include <cstring>

#include "foundation/settings.h"
#include "platform/audio/stream_source.h"

namespace {

// Long enough for any block in progress; a callback of a freed stream only
// waits for our lock, which is free by then.
constexpr DWORD kCallbackIdleTimeoutMs = 5000;

}  // namespace

SignalsmithProcessor::~SignalsmithProcessor() {
  FreeStream();
  std::lock_guard<std::mutex> guard(lock);
  inputBuffer.clear();
  inputBuffer.shrink_to_fit();
  std::deque<float>().swap(outputQueue);
}

float SignalsmithProcessor::TonalityFraction() const {
  // Read at each use: creation, pitch change and seek.
  return gSignalsmithTonalityLimit > 0 ? float(gSignalsmithTonalityLimit) / sampleRate : 0.0f;
}

void SignalsmithProcessor::ApplyTransposition() { stretcher.SetTransposeSemitones(pitch, TonalityFraction()); }

void SignalsmithProcessor::SizeBuffers(int inFrames, int outFrames) {
  channelInputs.resize(size_t(channels));
  channelOutputs.resize(size_t(channels));
  inputPointers.resize(size_t(channels));
  outputPointers.resize(size_t(channels));
  for (int c = 0; c < channels; ++c) {
    if (int(channelInputs[size_t(c)].size()) < inFrames) channelInputs[size_t(c)].resize(size_t(inFrames));
    if (int(channelOutputs[size_t(c)].size()) < outFrames) channelOutputs[size_t(c)].resize(size_t(outFrames));
    inputPointers[size_t(c)] = channelInputs[size_t(c)].data();
    outputPointers[size_t(c)] = channelOutputs[size_t(c)].data();
  }
  if (inputBuffer.size() < size_t(inFrames) * size_t(channels)) inputBuffer.resize(size_t(inFrames) * size_t(channels));
}

void SignalsmithProcessor::Deinterleave(int frames) {
  for (int c = 0; c < channels; ++c) {
    float* dst = channelInputs[size_t(c)].data();
    for (int i = 0; i < frames; ++i) dst[i] = inputBuffer[size_t(i) * size_t(channels) + size_t(c)];
  }
}

DWORD SignalsmithProcessor::CreateStream(DWORD src, float rateHz) {
  // A second stream on the same object would leave the first one playing.
  FreeStream();
  std::lock_guard<std::mutex> guard(lock);
  source = src;
  sampleRate = rateHz;
  sourceEnded = false;
  outputQueue.clear();
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(src, &info) || info.chans == 0) return 0;
  channels = int(info.chans);
  const int r = int(sampleRate);
  bool configured = gSignalsmithPreset == 1 ? stretcher.Configure(channels, int(r * 0.1), int(r * 0.04), true)
                                            : stretcher.Configure(channels, int(r * 0.12), int(r * 0.03), false);
  if (!configured) return 0;
  ApplyTransposition();
  stretcher.Reset();
  const int latency = stretcher.InputLatency() + stretcher.OutputLatency();
  // Room for a block at the smallest ratio, and for the priming.
  const int maxOut = int(kBlockFrames / kMinRatio + 0.5f) + 1;
  SizeBuffers(std::max(kBlockFrames, latency), std::max(maxOut, latency));
  // Prime: afterwards the output lines up with the source position.
  if (latency > 0) {
    DWORD got = BASS_ChannelGetData(src, inputBuffer.data(), (DWORD(latency) * DWORD(channels) * 4) | BASS_DATA_FLOAT);
    if (got != 0 && got != DWORD(-1)) {
      int frames = int(got / (4 * DWORD(channels)));
      Deinterleave(frames);
      stretcher.Process(inputPointers.data(), frames, outputPointers.data(), frames);
    }
  }
  outputStream = BASS_StreamCreate(DWORD(r), DWORD(channels), BASS_SAMPLE_FLOAT, &SignalsmithProcessor::StreamProc, this);
  return outputStream;
}

HSTREAM SignalsmithProcessor::FreeStreamLocked() {
  HSTREAM freed = outputStream;
  // Never waits for our procedure, so it is safe under our lock.
  if (outputStream) BASS_StreamFree(outputStream);
  outputStream = 0;
  source = 0;
  outputQueue.clear();
  channelInputs.clear();
  channelOutputs.clear();
  inputPointers.clear();
  outputPointers.clear();
  return freed;
}

void SignalsmithProcessor::FreeStream() {
  HSTREAM freed;
  {
    std::lock_guard<std::mutex> guard(lock);
    freed = FreeStreamLocked();
  }
  // A call of the procedure may already be waiting for our lock; it finds
  // its stream gone and returns, but must be out before we can be deleted.
  if (freed) velmora::audio::AudioWaitCallbacksIdle(freed, kCallbackIdleTimeoutMs);
}

void SignalsmithProcessor::SetTempo(float percent) {
  std::lock_guard<std::mutex> guard(lock);
  tempo = percent;
}

void SignalsmithProcessor::SetPitch(float semitones) {
  std::lock_guard<std::mutex> guard(lock);
  pitch = semitones;
  ApplyTransposition();
}

void SignalsmithProcessor::SetRate(float factor) {
  std::lock_guard<std::mutex> guard(lock);
  rate = factor;
}

float SignalsmithProcessor::GetTempo() {
  std::lock_guard<std::mutex> guard(lock);
  return tempo;
}

float SignalsmithProcessor::GetPitch() {
  std::lock_guard<std::mutex> guard(lock);
  return pitch;
}

float SignalsmithProcessor::GetRate() {
  std::lock_guard<std::mutex> guard(lock);
  return rate;
}

bool SignalsmithProcessor::IsActive() {
  std::lock_guard<std::mutex> guard(lock);
  return outputStream != 0;
}

DWORD SignalsmithProcessor::GetSource() {
  std::lock_guard<std::mutex> guard(lock);
  return source;
}

int SignalsmithProcessor::BlockSamples() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.BlockSamples();
}

int SignalsmithProcessor::IntervalSamples() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.IntervalSamples();
}

bool SignalsmithProcessor::SplitComputation() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.SplitComputation();
}

float SignalsmithProcessor::TonalityLimit() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.TonalityLimit();
}

float SignalsmithProcessor::TransposeFactor() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.TransposeFactor();
}

double SignalsmithProcessor::GetLength() {
  std::lock_guard<std::mutex> guard(lock);
  return SourceLengthSeconds(source);
}

double SignalsmithProcessor::GetPosition() {
  std::lock_guard<std::mutex> guard(lock);
  return SourcePositionSeconds(source);
}

void SignalsmithProcessor::SetPosition(double seconds) {
  std::lock_guard<std::mutex> guard(lock);
  if (!source) return;
  BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE);
  stretcher.Reset();
  ApplyTransposition();
  outputQueue.clear();
  sourceEnded = false;
}

bool SignalsmithProcessor::FillOutputQueue() {
  if (sourceEnded || channels == 0 || channelInputs.empty()) return false;
  DWORD bytes = DWORD(channels) * kBlockFrames * 4;
  DWORD got = BASS_ChannelGetData(source, inputBuffer.data(), bytes | BASS_DATA_FLOAT);
  if (got == 0 || got == DWORD(-1)) {
    sourceEnded = true;
    return false;
  }
  int n = int(got / (4 * DWORD(channels)));
  Deinterleave(n);
  float ratio = std::clamp((tempo + 100.0f) / 100.0f * rate, kMinRatio, kMaxRatio);
  int outFrames = std::max(1, int(float(n) / ratio + 0.5f));
  stretcher.Process(inputPointers.data(), n, outputPointers.data(), outFrames);
  for (int i = 0; i < outFrames; ++i) {
    for (int c = 0; c < channels; ++c) outputQueue.push_back(channelOutputs[size_t(c)][size_t(i)]);
  }
  return true;
}

DWORD CALLBACK SignalsmithProcessor::StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user) {
  auto* self = static_cast<SignalsmithProcessor*>(user);
  if (!self) return BASS_STREAMPROC_END;
  std::lock_guard<std::mutex> guard(self->lock);
  // A call that was already waiting when its stream was freed.
  if (handle != self->outputStream) return BASS_STREAMPROC_END;
  auto& queue = self->outputQueue;
  // When the source ends, the flushed tail lands in the queue first.
  size_t written = DrainOutputQueue(queue, static_cast<float*>(buffer), length / 4, self->sourceEnded,
                                    [self] { return self->FillOutputQueue(); });
  if (written == 0 && self->sourceEnded) return BASS_STREAMPROC_END;
  std::memset(static_cast<char*>(buffer) + written * 4, 0, length - written * 4);
  return length;
}
