// The engine's inside contract: how a kind of stream plugs into the engine.
//
// A StreamSource delivers interleaved float frames at a fixed format. The
// engine wraps it into a channel (handle, syncs, processors, effects, playback
// buffer, position tracking), so a new kind of stream (URL streams, MIDI...)
// only writes a source and registers its opener here.
//
// Threads: a source belongs to its channel. The engine calls Read, Seek and
// the attribute functions under the channel's processing lock (so never two
// at once), from the mixing thread or from the thread reading a decoding
// channel; Format, Length, Tags, Bitrate, IsVbr, BufferLevel and
// DownloadBytes may be called from any thread at any time and must not
// block. A source with threads of its own (a network download) tells the
// engine about events through its SourceHost, from any thread.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/audio_library.h"

struct IMFSourceReader;

namespace velmora::audio {

struct SourceFormat {
    int sampleRate = 44100;  // Hz, 1..384000
    int channels = 2;        // 1..8
    DWORD ctype = BASS_CTYPE_STREAM;
    int originalBits = 0;  // bits per sample of the original, 0 unknown
};

// Read results besides a frame count.
constexpr int64_t kSourceEnded = -1;  // no more data, ever (until a seek)
// 0 from Read: nothing available right now (a network source waiting for
// data): the channel is stalled and asks again later.

// Events a source reports to its channel. Any thread; never blocks.
class SourceHost {
public:
    virtual ~SourceHost() = default;
    // Fires the channel's syncs of this type (BASS_SYNC_META,
    // BASS_SYNC_DOWNLOAD) with `data`. Callbacks run on an engine thread.
    virtual void FireSync(DWORD type, DWORD data) = 0;
};

class StreamSource {
public:
    virtual ~StreamSource() = default;

    // Fixed for the source's life.
    virtual SourceFormat Format() const = 0;
    // Called once when the channel exists, before any other call but Format.
    virtual void Attach(SourceHost* host) { (void)host; }

    // Up to maxFrames frames into out (maxFrames x channels floats). Returns
    // the frames written, 0 when nothing is available now, kSourceEnded at the
    // end. Must not block for long: a source waiting for the network returns 0.
    virtual int64_t Read(float* out, int64_t maxFrames) = 0;
    // Sample-accurate: the next Read starts at `frame`. False when the source
    // cannot seek there (then its position is unchanged).
    virtual bool Seek(int64_t frame) = 0;
    virtual bool CanSeek() const { return true; }
    // A source that cannot seek but can start over (a stream procedure's,
    // whose owner has moved what feeds it): forgets its end and counts from
    // frame 0 again. False when the source cannot.
    virtual bool Restart() { return false; }
    // Frame index of the next Read.
    virtual int64_t Position() const = 0;
    // Total frames, -1 when unknown (live streams). Any thread.
    virtual int64_t Length() const = 0;

    // The tag block of a BASS_TAG_* type in the engine's layout, or null. The
    // pointer stays valid until the next Tags call with the same type or the
    // source's destruction. Any thread.
    virtual const char* Tags(DWORD type)
    {
        (void)type;
        return nullptr;
    }
    // Bitrate of the encoded source in kbps, 0 when there is none. Any thread.
    virtual float Bitrate() const { return 0.0f; }
    virtual bool IsVbr() const { return false; }
    // Network sources: how full their download buffer is (0..1), -1 for
    // sources without one. Any thread.
    virtual float BufferLevel() const { return -1.0f; }
    // Network files with a length: the bytes of it downloaded so far and its
    // size (from the byte the stream started at); false for other sources.
    // Any thread.
    virtual bool DownloadBytes(uint64_t* downloaded, uint64_t* size) const
    {
        (void)downloaded;
        (void)size;
        return false;
    }

    // Attributes the source handles itself (tempo streams). False: not one of
    // the source's, the channel tries its own.
    virtual bool SetAttribute(DWORD attrib, float value)
    {
        (void)attrib;
        (void)value;
        return false;
    }
    virtual bool GetAttribute(DWORD attrib, float* value) const
    {
        (void)attrib;
        (void)value;
        return false;
    }
    // Channel info pass-through (tempo streams describe their source).
    virtual const char* FileName() const { return nullptr; }

    // Slow housekeeping of a decoder (replacing a worn reader), called by the
    // read-ahead thread when its buffer is full, under the same rule as Read.
    // Never the mixing thread.
    virtual void Upkeep() {}
};

// Wraps a source into a stream handle. flags: BASS_STREAM_DECODE,
// BASS_SAMPLE_FLOAT (else the channel delivers 16-bit samples). 0 with the
// error set when the engine cannot take it (a played stream without
// BASS_Init). Any thread but the mixing thread.
// Media Foundation for the whole process (once; any thread), and the one way
// to let go of a source reader: its source is shut down, and the process
// exit waits for the decoder's threads to wind down.
bool StartMediaFoundation();
void ReleaseSourceReader(IMFSourceReader* reader);
// Returns once the decoder threads that released readers leave behind have
// gone (bounded). Process exit only.
void WaitForDecodersToWindDown();
// File sources replace their source reader after this many seconds of
// decoding (0 never), which gives back what Wine's reader keeps while it
// decodes; applies to files opened afterwards. Tests and benchmarks; any
// thread but the mixing thread.
void SetReaderRenewalSeconds(double seconds);
// Readers replaced since the process started. Any thread.
uint64_t ReaderRenewalCount();

HSTREAM CreateSourceStream(std::unique_ptr<StreamSource> source, DWORD flags);

// ---- URL streams ----
struct NetConfig {
    std::string agent;         // narrow user agent
    DWORD timeoutMs = 5000;    // connection time-out
    DWORD bufferMs = 5000;     // network buffer length
    DWORD prebufPercent = 75;  // share of the buffer filled before playing
};
NetConfig GetNetConfig();

// An opener makes the source of a URL, or returns null with *error set to a
// BASS_ERROR_* code. Runs on the thread that called the create function.
using UrlStreamOpener = std::unique_ptr<StreamSource> (*)(const char* url, DWORD offset, DWORD flags,
                                                          DOWNLOADPROC* proc, void* user, int* error);
// aac false: BASS_StreamCreateURL; true: BASS_AAC_StreamCreateURL. Call once
// at start-up, before the first URL is opened.
void RegisterUrlStreamOpener(UrlStreamOpener opener, bool aac);

// ---- File tags ----
// Blocks of one file, by BASS_TAG_* type, in the engine's layout (text lists
// NUL-separated and ended by an empty entry).
struct FileTagBlock {
    DWORD type;
    std::string bytes;
};
// Reads the tag blocks of a file (reads only the regions holding tags). Runs
// once per file stream, when its tags are first asked for.
using FileTagReader = bool (*)(const wchar_t* path, std::vector<FileTagBlock>* blocks);
void RegisterFileTagReader(FileTagReader reader);

// ---- Effect types ----
// One effect on one channel. SetParameters/GetParameters run on any thread
// concurrently with Process on the mixing thread (the engine serialises
// SetParameters calls per effect, not against Process).
class FxInstance {
public:
    virtual ~FxInstance() = default;
    virtual void SetParameters(const void* block) = 0;
    virtual void GetParameters(void* block) const = 0;
    // Called once before the first Process and whenever the format changes;
    // may allocate. Not concurrently with Process.
    virtual void Prepare(int sampleRate, int channels) = 0;
    // In place, `frames` interleaved float frames (at most 4096).
    virtual void Process(float* samples, int frames, int channels, int sampleRate) = 0;
    // Forget the signal history (after a seek with flush).
    virtual void Reset() = 0;
};
using FxFactory = std::unique_ptr<FxInstance> (*)(DWORD type);
// Makes BASS_FX_* type `type` available to BASS_ChannelSetFX with parameter
// blocks of `blockSize` bytes. Replaces an earlier registration of the type.
void RegisterFxType(DWORD type, size_t blockSize, FxFactory factory);

// ---- Channel taps (encoders) ----
// Receives a played or decoding channel's audio among its sample processors
// (after those of higher priority, before those of lower), on the mixing
// thread or the GetData thread. The block must not be changed.
class ChannelTap {
public:
    virtual ~ChannelTap() = default;
    virtual void OnAudio(const float* samples, int frames, int channels, int sampleRate) = 0;
    // The channel is being freed; no OnAudio starts afterwards (one already
    // running on the mixing thread may still finish). The thread calling
    // BASS_StreamFree or BASS_Free.
    virtual void OnChannelFreed() = 0;
};
// Returns a tap id (never 0) or 0 with BASS_ERROR_HANDLE. Waits for the
// block being processed, like BASS_ChannelSetDSP.
DWORD AddChannelTap(DWORD channel, std::shared_ptr<ChannelTap> tap, int priority);
// Once this returns the tap is not called again.
bool RemoveChannelTap(DWORD channel, DWORD tapId);

// ---- Freeing streams under a lock ----
// BASS_StreamFree never waits for a running stream procedure or processor.
// An owner whose user data dies with it calls this afterwards, without
// holding the lock its callback takes: waits until no callback of the
// (freed) stream is running; false after timeoutMs.
bool AudioWaitCallbacksIdle(HSTREAM freedHandle, DWORD timeoutMs);

// ---- Starting a procedure's stream over ----
// A stream fed by a procedure cannot seek, but its owner can move what feeds
// it (a seek, Play after the end): `reposition` runs under the stream's
// processing lock, so no call of the procedure is under way meanwhile, and
// the stream then drops what it had made and not yet played, forgets that it
// ended and asks its procedure again from its next block. The lock the
// procedure takes may be taken inside reposition, never around this call.
// False (reposition not run) for an unknown handle or a stream of another
// kind. Any thread but the mixing thread; never from a callback.
bool RestartProcStream(HSTREAM handle, const std::function<void()>& reposition);

}  // namespace velmora::audio
