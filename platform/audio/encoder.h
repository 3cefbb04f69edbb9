// Encoders: a channel's audio written to a file as it plays.
//
// An encoder taps its channel among the sample processors at
// kEncoderPriority: after the effects (priority 0 and above), before the
// software volume (far below), so a recording has tempo, pitch, rate and
// effects but not the listening volume. The tap only copies the block into
// the encoder's ring; a writer thread of the encoder's own converts,
// encodes and writes, so the mixing thread never waits for a disk. When the
// ring is full a played channel's block is dropped (counted), while the
// thread reading a decoding channel waits for room.
//
// An encoder ends in one of three ways, and each leaves a complete file
// (headers and sizes final): BASS_Encode_Stop; its channel being freed
// (BASS_StreamFree, BASS_Free, the process exit); a write the file refused
// (a full disk), which keeps everything up to the last whole frame. The
// first two return once the file is complete, unless the disk holds the
// writer up: they then return at once and the writer finishes the file
// alone (its end notice comes when it has), so a stalled drive never holds
// up the thread that stopped the recording; the process exit waits for
// such writers, kEncoderExitWaitMs at most.
#pragma once

#include <windows.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/audio/audio_library.h"

namespace velmora::audio {

constexpr int kEncoderPriority = -1000;

// Why an encoder ended (EncoderEndProc).
enum EncoderEnd { ENCODER_STOPPED = 1, ENCODER_CHANNEL_FREED = 2, ENCODER_WRITE_FAILED = 3 };
// Runs once when the encoder's file is complete and closed: on the thread
// that stopped it, that freed its channel, or on its writer thread after a
// failed write. It must not call back into the encoder's handle.
using EncoderEndProc = void (*)(HENCODE encoder, int reason, void* user);
// False for an unknown handle or one that has already ended.
bool SetEncoderEndNotify(HENCODE encoder, EncoderEndProc proc, void* user);
// True while the encoder still accepts audio. Any thread.
bool IsEncoderRunning(HENCODE encoder);
// Frames the channel sent but the ring could not take (a writer held up by
// its disk for longer than the ring lasts).
uint64_t EncoderDroppedFrames(HENCODE encoder);
// Runs when the encoder starts losing audio: on the first block dropped
// since the ring was last at most half full. On the thread that feeds the
// channel's audio (for a played channel the mixing thread): it must only
// post, never wait.
using EncoderLossProc = void (*)(HENCODE encoder, void* user);
// Set once after the start; false for an unknown handle or one that ended.
bool SetEncoderLossNotify(HENCODE encoder, EncoderLossProc proc, void* user);
// Waits until every writer that was left to finish alone has written its
// file; false when one has not within `timeoutMs`. Any thread.
constexpr DWORD kEncoderExitWaitMs = 10000;
bool WaitForEncodersToFinish(DWORD timeoutMs);

// ---- Inside the engine ----

// An encoder's file. Writer thread only, after Open.
class EncodedFile {
public:
    ~EncodedFile();
    // Creates (or empties) the file; BASS_ERROR_CREATE when it cannot.
    bool Open(const std::wstring& path, int* error);
    // Appends; false when not everything could be written (the file keeps
    // what it took).
    bool Write(const void* data, size_t bytes);
    // Overwrites bytes already in the file (headers); never grows it.
    bool WriteAt(uint64_t offset, const void* data, size_t bytes);
    // Everything written so far ends on a frame or page boundary.
    void Commit() { committed_ = size_; }
    uint64_t Committed() const { return committed_; }
    uint64_t Size() const { return size_; }
    // Cuts a half-written frame off after a failed write.
    void TruncateToCommitted();
    void Close();

private:
    HANDLE file_ = INVALID_HANDLE_VALUE;
    uint64_t size_ = 0;
    uint64_t committed_ = 0;
    uint64_t limit_ = 0;  // test seam: 0 = only the disk's limit
};

// Test seam: files opened afterwards accept at most `bytes` (0 lifts it),
// as a full disk would. Any thread.
void SetEncoderFileLimitForTests(uint64_t bytes);
// Test seam: while on, every encoder file's writes (headers too) wait, as
// on a drive that stalls; turned off, they go on. Any thread.
void SetEncoderWritesStalledForTests(bool stalled);

struct EncoderFormat {
    int sampleRate = 44100;
    int channels = 2;
};

// One format's encoding. Begin runs on the thread starting the encoder (so
// a failing header is reported to it), the rest on the writer thread.
class EncoderBackend {
public:
    virtual ~EncoderBackend() = default;
    virtual bool Begin(EncodedFile& file) = 0;
    // Interleaved floats; false when the file refused bytes.
    virtual bool Encode(const float* pcm, int frames, EncodedFile& file) = 0;
    // Flushes what is buffered (unless writeFailed) and fixes the headers up
    // in place so the file is complete.
    virtual void Finish(EncodedFile& file, bool writeFailed) = 0;
};

// bits 16: 16-bit PCM; 0: 32-bit float.
std::unique_ptr<EncoderBackend> CreateWavBackend(const EncoderFormat& format, int bits);
// bits 16 or 24. Null with *error for a format FLAC cannot hold.
std::unique_ptr<EncoderBackend> CreateFlacBackend(const EncoderFormat& format, int bits, int* error);
// The MP3 and Ogg Vorbis add-ons in the lib folder, loaded on first use.
enum AddonKind { ADDON_MP3 = 0, ADDON_OGG = 1 };
std::unique_ptr<EncoderBackend> CreateAddonBackend(AddonKind kind, const char* options, const EncoderFormat& format,
                                                   int* error);

// The format an encoder on channel `handle` receives; false (with
// BASS_ERROR_HANDLE) for an unknown channel. *isFloat: the channel's own
// samples are floats.
bool EncoderFormatOf(DWORD handle, EncoderFormat* format, bool* isFloat);
// Starts an encoder of `backend` on channel `handle` writing `file`
// (BASS_UNICODE in flags: UTF-16; BASS_ENCODE_AUTOFREE: the handle goes
// with the channel). The BASS_Encode_* calls end here; 0 with the error set.
HENCODE StartEncoder(DWORD handle, DWORD flags, const void* file, std::unique_ptr<EncoderBackend> backend);

// 16-bit and 24-bit integers from floats (full scale 1.0 = 2^(bits-1), the
// decoders' own scale, so integer sources come back unchanged), clipped.
// Any thread.
inline int32_t FloatToInt(float v, int bits)
{
    const float scale = float(1 << (bits - 1));
    float x = v * scale;
    if (!(x < scale - 1.0f))
        return x != x ? 0 : int32_t(scale) - 1;
    if (x <= -scale)
        return -int32_t(scale);
    return int32_t(std::lrintf(x));
}

}  // namespace velmora::audio
