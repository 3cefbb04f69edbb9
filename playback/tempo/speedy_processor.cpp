#include "playback/tempo/speedy_processor.h"

#include "playback/tempo/output_queue.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "foundation/settings.h"
#include "platform/audio/stream_source.h"

namespace {

// Long enough for any block in progress; a callback of a freed stream only
// waits for our lock, which is free by then.
constexpr DWORD kCallbackIdleTimeoutMs = 5000;

}  // namespace

SpeedyProcessor::~SpeedyProcessor() {
  FreeStream();
  std::lock_guard<std::mutex> guard(lock);
  inputBuffer.clear();
  inputBuffer.shrink_to_fit();
  std::deque<float>().swap(outputQueue);
}

bool SpeedyProcessor::StartStretcher() {
  if (!stretcher.Create(int(sampleRate), channels)) return false;
  if (nonlinear) stretcher.EnableNonlinearSpeedup(1.0f);
  ApplyParameters();
  return true;
}

DWORD SpeedyProcessor::CreateStream(DWORD src, float rateHz) {
  // A second stream on the same object would leave the first one playing.
  FreeStream();
  std::lock_guard<std::mutex> guard(lock);
  source = src;
  sampleRate = rateHz;
  sourceEnded = false;
  outputQueue.clear();
  nonlinear = gSpeedyNonlinear;
  BASS_CHANNELINFO info{};
  if (!BASS_ChannelGetInfo(src, &info) || info.chans == 0) return 0;
  channels = int(info.chans);
  if (!StartStretcher()) return 0;
  inputBuffer.assign(size_t(channels) * kDrainFrames, 0.0f);
  outputStream = BASS_StreamCreate(DWORD(int(sampleRate)), DWORD(channels), BASS_SAMPLE_FLOAT, &SpeedyProcessor::StreamProc, this);
  if (!outputStream) {
    stretcher.Destroy();
    return 0;
  }
  return outputStream;
}

HSTREAM SpeedyProcessor::FreeStreamLocked() {
  HSTREAM freed = outputStream;
  // Never waits for our procedure, so it is safe under our lock.
  if (outputStream) BASS_StreamFree(outputStream);
  outputStream = 0;
  stretcher.Destroy();
  source = 0;
  outputQueue.clear();
  return freed;
}

void SpeedyProcessor::FreeStream() {
  HSTREAM freed;
  {
    std::lock_guard<std::mutex> guard(lock);
    freed = FreeStreamLocked();
  }
  // A call of the procedure may already be waiting for our lock; it finds
  // its stream gone and returns, but must be out before we can be deleted.
  if (freed) velmora::audio::AudioWaitCallbacksIdle(freed, kCallbackIdleTimeoutMs);
}

void SpeedyProcessor::ApplyParameters() {
  if (!stretcher.IsCreated()) return;
  float speed = std::clamp((tempo + 100.0f) / 100.0f * rate, 0.1f, 6.0f);
  stretcher.SetSpeed(speed);
  stretcher.SetPitch(std::pow(2.0f, pitch / 12.0f));
}

void SpeedyProcessor::SetTempo(float percent) {
  std::lock_guard<std::mutex> guard(lock);
  tempo = percent;
  ApplyParameters();
}

void SpeedyProcessor::SetPitch(float semitones) {
  std::lock_guard<std::mutex> guard(lock);
  pitch = semitones;
  ApplyParameters();
}

void SpeedyProcessor::SetRate(float factor) {
  std::lock_guard<std::mutex> guard(lock);
  rate = factor;
  ApplyParameters();
}

float SpeedyProcessor::GetTempo() {
  std::lock_guard<std::mutex> guard(lock);
  return tempo;
}

float SpeedyProcessor::GetPitch() {
  std::lock_guard<std::mutex> guard(lock);
  return pitch;
}

float SpeedyProcessor::GetRate() {
  std::lock_guard<std::mutex> guard(lock);
  return rate;
}

bool SpeedyProcessor::IsActive() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.IsCreated();
}

DWORD SpeedyProcessor::GetSource() {
  std::lock_guard<std::mutex> guard(lock);
  return source;
}

float SpeedyProcessor::StretcherSpeed() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.IsCreated() ? stretcher.Speed() : 0.0f;
}

float SpeedyProcessor::StretcherPitch() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.IsCreated() ? stretcher.Pitch() : 0.0f;
}

float SpeedyProcessor::StretcherNonlinearFactor() {
  std::lock_guard<std::mutex> guard(lock);
  return stretcher.IsCreated() ? stretcher.NonlinearSpeedupFactor() : 0.0f;
}

double SpeedyProcessor::GetLength() {
  std::lock_guard<std::mutex> guard(lock);
  return SourceLengthSeconds(source);
}

double SpeedyProcessor::GetPosition() {
  std::lock_guard<std::mutex> guard(lock);
  return SourcePositionSeconds(source);
}

void SpeedyProcessor::SetPosition(double seconds) {
  std::lock_guard<std::mutex> guard(lock);
  if (!source || !stretcher.IsCreated()) return;
  BASS_ChannelSetPosition(source, BASS_ChannelSeconds2Bytes(source, seconds), BASS_POS_BYTE | BASS_POS_FLUSH);
  // A fresh stretcher, so nothing from before the seek is heard after it.
  stretcher.Destroy();
  StartStretcher();
  outputQueue.clear();
  sourceEnded = false;
}

void SpeedyProcessor::DrainStretcher() {
  const size_t need = size_t(channels) * kDrainFrames;
  if (inputBuffer.size() < need) inputBuffer.resize(need);
  for (;;) {
    int got = stretcher.ReadFloats(inputBuffer.data(), kDrainFrames);
    if (got <= 0) break;
    outputQueue.insert(outputQueue.end(), inputBuffer.begin(), inputBuffer.begin() + ptrdiff_t(got) * channels);
  }
}

bool SpeedyProcessor::FillOutputQueue() {
  if (sourceEnded || !stretcher.IsCreated()) return false;
  const size_t need = size_t(channels) * kDrainFrames;
  if (inputBuffer.size() < need) inputBuffer.resize(need);
  DWORD bytes = DWORD(channels) * kBlockFrames * 4;
  DWORD got = BASS_ChannelGetData(source, inputBuffer.data(), bytes | BASS_DATA_FLOAT);
  if (got == 0 || got == DWORD(-1)) {
    sourceEnded = true;
    stretcher.Flush();
    DrainStretcher();
    return false;
  }
  int frames = int(got / (4 * DWORD(channels)));
  stretcher.WriteFloats(inputBuffer.data(), frames);
  DrainStretcher();
  return true;
}

DWORD CALLBACK SpeedyProcessor::StreamProc(HSTREAM handle, void* buffer, DWORD length, void* user) {
  auto* self = static_cast<SpeedyProcessor*>(user);
  if (!self) return BASS_STREAMPROC_END;
  std::lock_guard<std::mutex> guard(self->lock);
  // A call that was already waiting when its stream was freed.
  if (handle != self->outputStream) return BASS_STREAMPROC_END;
  auto& queue = self->outputQueue;
  // When the source ends, the flushed tail lands in the queue first.
  size_t written = DrainOutputQueue(queue, static_cast<float*>(buffer), length / 4, self->sourceEnded,
                                    [self] { return self->FillOutputQueue(); });
  std::memset(static_cast<char*>(buffer) + written * 4, 0, length - written * 4);
  DWORD result = length;
  if (self->sourceEnded && queue.empty()) result |= BASS_STREAMPROC_END;
  return result;
}
