// The engine's own objects: the handle table, channels and the output.
//
// Locks, in the order they may be taken (never the other way round):
//   Channel::proc (recursive; one channel's processing state: source,
//     rate resampler, processors, ring, markers). Taken by the mixing thread
//     for each block, by GetData, SetPosition, SetDSP/FX and their removal.
//     A stream procedure may take its owner's lock inside it, and that owner
//     may call the engine: so Play, Pause, Stop, StreamFree, attributes and
//     queries never take proc.
//   Channel::small (syncs, taps, tag cache): short, never held across a callback.
//   Engine table lock (handle table, output pointer): short, innermost.
#pragma once

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/audio_library.h"
#include "platform/audio/engine_stats.h"
#include "platform/audio/stream_source.h"
#include "resampler.h"

namespace velmora::audio {

class Channel;
class Output;

// ---- Errors and handles ----
void SetError(int code);
inline bool Fail(int code)
{
    SetError(code);
    return false;
}
inline bool Ok()
{
    SetError(BASS_OK);
    return true;
}

DWORD NewHandle();

// A registered effect instance, reachable by its own handle.
struct FxEntry {
    DWORD handle = 0;
    DWORD type = 0;
    size_t blockSize = 0;
    std::unique_ptr<FxInstance> fx;
    std::mutex paramLock;                  // serialises SetParameters and the saved block
    std::vector<unsigned char> lastBlock;  // empty until the first set
    std::weak_ptr<Channel> channel;
};

std::shared_ptr<Channel> FindChannel(DWORD handle);
std::shared_ptr<FxEntry> FindFx(DWORD handle);
void RegisterChannel(const std::shared_ptr<Channel>& ch);
void RegisterFx(const std::shared_ptr<FxEntry>& fx);
void UnregisterHandle(DWORD handle);
// Removes a channel's handle (and its effects') and retires it; returns it.
std::shared_ptr<Channel> TakeChannel(DWORD handle);
// Every live channel (BASS_Free).
std::vector<DWORD> AllChannelHandles();

// ---- Engine thread: sync callbacks and retired objects ----
struct SyncJob {
    DWORD sync = 0;
    DWORD channel = 0;
    DWORD data = 0;
    SYNCPROC* proc = nullptr;
    void* user = nullptr;
    bool onetime = false;
    std::weak_ptr<Channel> owner;
};
void QueueSync(const SyncJob& job);
// Drops the last reference on the engine thread (a decoder's teardown may
// take long; the mixing thread must not wait for it).
void Retire(std::shared_ptr<Channel> ch);
// Processing-lock depth of the calling thread (syncs of decoding channels
// run inline only when the reader holds no channel lock).
int& ProcDepth();
void RunSyncInline(const SyncJob& job);

// ---- Configuration ----
struct Config {
    std::atomic<int> bufferMs{500};
    std::atomic<int> updatePeriodMs{100};
    std::atomic<bool> curveVol{false};
    std::atomic<int> midiVoices{128};
    std::atomic<int> initRate{44100};  // the rate BASS_Init was given
};
Config& GetConfig();
// Fills the net configuration (guarded copy).
void SetNetAgent(const char* agent);
void SetNetValue(DWORD option, DWORD value);

// ---- Registries ----
FxFactory FindFxType(DWORD type, size_t* blockSize);
UrlStreamOpener FindUrlOpener(bool aac);
FileTagReader GetFileTagReader();

// ---- Channel ----
struct DspEntry {
    DWORD handle = 0;
    int priority = 0;
    uint64_t order = 0;
    DSPPROC* proc = nullptr;  // null for an effect
    void* user = nullptr;
    std::shared_ptr<FxEntry> fx;
    std::shared_ptr<ChannelTap> tap;  // an encoder's tap: neither proc nor fx
    bool removed = false;
};

struct SyncEntry {
    DWORD handle = 0;
    DWORD type = 0;  // without BASS_SYNC_ONETIME
    bool onetime = false;
    bool fired = false;  // one-time: queued, removed once it has run
    SYNCPROC* proc = nullptr;
    void* user = nullptr;
};

struct TapEntry {
    DWORD id = 0;
    std::shared_ptr<ChannelTap> tap;
};

class Channel : public SourceHost, public std::enable_shared_from_this<Channel> {
public:
    Channel(DWORD handle, std::unique_ptr<StreamSource> source, DWORD flags);
    ~Channel() override;

    // SourceHost
    void FireSync(DWORD type, DWORD data) override;

    const DWORD handle;
    const DWORD flags;
    const bool decode;
    const bool isFloat;
    const SourceFormat format;
    const int frameBytes;  // bytes of one frame in the channel's own sample format

    StreamSource* Source() { return source_.get(); }

    // --- Processing (proc lock) ---
    std::recursive_mutex proc;
    // Renders up to maxFrames (<= kBlockFrames) float frames: source, rate
    // resampler, processors, effects, taps. Returns frames, 0 stalled,
    // kSourceEnded at the end. *startFrame: source frame of the first frame.
    int64_t RenderBlock(float* out, int maxFrames, double* startFrame);
    // Decoding read (GetData): float frames into out, up to maxFrames.
    // Returns frames, 0 stalled, kSourceEnded; *fireEnd when the end was
    // reached just now (the caller fires END once it holds no lock).
    int64_t ReadDecoded(float* out, int64_t maxFrames, bool* fireEnd);
    // Seek under proc. frame in source frames.
    bool SeekLocked(int64_t frame);
    // A source that cannot seek starts over from frame 0 (proc).
    bool RestartLocked();
    // Source frame of the next rendered frame (proc).
    double NextSourceFrame();

    // --- Attributes (any thread) ---
    std::atomic<float> volume{1.0f};
    std::atomic<float> freq{0.0f};  // 0 = nominal
    std::atomic<float> bufferShare{0.0f};

    // --- State ---
    std::atomic<int> state{BASS_ACTIVE_STOPPED};  // STOPPED, PLAYING, PAUSED
    std::atomic<bool> freed{false};
    std::atomic<bool> stalled{false};
    std::atomic<bool> ended{false};    // decoding: end read; played: end heard
    std::atomic<int64_t> position{0};  // source frame heard (played) / next read (decoding)
    std::atomic<int> callbacksRunning{0};
    // Stop asks the mixing thread to drop the ring and rewind to this frame.
    std::atomic<bool> flushRequest{false};
    std::atomic<int64_t> flushFrame{0};

    // Processors and effects (proc).
    std::vector<DspEntry> dsps;
    uint64_t dspOrder = 0;
    int dspIterating = 0;
    void CompactDsps();
    void ResetEffects();

    // Syncs (small lock, never held across a callback).
    std::mutex small;
    std::vector<SyncEntry> syncs;
    // The source reported the end of its download (small): a download sync
    // registered afterwards fires at once instead of never.
    bool downloadDone = false;
    // Taps, for their freeing notice (tapLock, short; they run as dsps entries).
    std::mutex tapLock;
    std::vector<TapEntry> taps;
    // File tag blocks, read once on first demand (tagLock; file I/O under it).
    std::mutex tagLock;
    std::vector<FileTagBlock> fileTags;
    bool fileTagsRead = false;
    std::wstring fileName;     // file streams: the path as given
    bool usedByTempo = false;  // a tempo stream reads this decoding channel
    // Collect the syncs of a type to fire (removes one-time ones).
    void CollectSyncs(DWORD type, DWORD data, std::vector<SyncJob>* jobs);
    void DispatchSyncs(DWORD type, DWORD data, bool inlineAllowed);

    // Child freed with this one (tempo stream with BASS_FX_FREESOURCE).
    DWORD freeWithMe = 0;

    // --- Playback (played channels; proc unless said) ---
    // Ring of rendered frames at the nominal rate, sized at creation.
    std::vector<float> ring;
    int64_t ringFrames = 0;  // capacity in frames
    int64_t ringRead = 0;    // absolute frame counters
    int64_t ringWrite = 0;
    int64_t ringBase = 0;     // ringRead at the last flush (nothing older is heard)
    bool sourceDone = false;  // the render side reached the end
    struct Marker {
        int64_t ringFrame;
        double sourceFrame;
    };
    std::vector<Marker> markers;  // circular, capacity fixed
    size_t markerHead = 0, markerCount = 0;
    void AddMarker(int64_t ringFrame, double sourceFrame);
    double SourceFrameAtRing(double ringFrame);
    void FlushPlayback(int64_t sourceFrame);
    // Output-rate conversion (mixing thread only).
    velmora::dsp::Resampler deviceResampler;
    int deviceRate = 0;
    bool useDeviceResampler = false;
    bool endPending = false;     // everything rendered, waiting to be heard
    int64_t endDeviceFrame = 0;  // device frame after the channel's last sample
    float lastGain = -1.0f;
    bool preBuffering = true;  // waiting for ATTRIB_BUFFER's share before starting
    // Sources that download (BufferLevel >= 0) pre-buffer ATTRIB_BUFFER's
    // share of the ring; the others start as soon as a block is rendered.
    const bool networkSource;
    // Frames the ring must hold before mixing starts or resumes (proc).
    int64_t PrebufferFrames() const;

private:
    std::unique_ptr<StreamSource> source_;
    velmora::dsp::Resampler rateResampler_;
    bool rateActive_ = false;
    bool sourceEnded_ = false;  // the source said kSourceEnded (proc)
    bool rateFlushed_ = false;
    std::vector<float> scratch_;  // source reads for the rate resampler
    std::vector<short> pcm16_;    // 16-bit view for processors of 16-bit channels
    int64_t decodedEndSignalled_ = false;
    void RunProcessors(float* buf, int frames);
    // After the source moved to `frame`: nothing from before is played.
    void SourceMoved(int64_t frame);
};

constexpr int kBlockFrames = 4096;
// How far ahead of the device a played channel is rendered: refilled once it
// holds less than kRenderLowMs, by at least kRenderChunkFrames. Every change
// rendered into the ring (tempo, pitch, effects) is heard after what the ring
// and the device hold, so both stay short; the ring's size (BASS_CONFIG_BUFFER)
// only bounds the pre-buffering of downloaded streams.
constexpr int kRenderLowMs = 15;
constexpr int kRenderChunkFrames = 1024;

// Gain of a volume attribute (curve per configuration).
float VolumeGain(float v);

// ---- Output ----
// The device the mixing thread plays on; created by BASS_Init.
class Output {
public:
    virtual ~Output() = default;
    virtual bool Start() = 0;  // opens and starts the mixing thread
    virtual void Stop() = 0;   // stops and joins
    int rate = 44100;
    int channels = 2;

    void AddChannel(const std::shared_ptr<Channel>& ch);
    void RemoveChannel(DWORD handle);
    // What it is and how much it keeps queued (GetOutputFacts; any thread).
    virtual OutputFacts Facts() const { return {}; }
    // Frames in the device not yet heard once this cycle's frames are written
    // (set by the output before each MixCycle; 0 for "No sound").
    std::atomic<int64_t> padding{0};

protected:
    // Whether the last cycle mixed the sound of a playing channel (mixing thread).
    bool lastCycleAudible_ = false;
    // One mixing cycle: renders `frames` device frames into out (interleaved
    // floats at rate/channels). Called by the mixing thread.
    void MixCycle(float* out, int frames);
    // Renders each playing channel far enough for a cycle of deviceFrames.
    void TopUpAll(int deviceFrames);
    // Frames written to the device and heard so far (mixing thread).
    int64_t written_ = 0;
    std::vector<float> mixScratch_;
    std::vector<float> chanScratch_;
    std::mutex listLock_;
    std::vector<std::shared_ptr<Channel>> list_;
    std::vector<std::shared_ptr<Channel>> snapshot_;

private:
    void MixChannel(Channel& ch, float* out, int frames);
    void TopUp(Channel& ch, int deviceFrames);
    void CheckEnd(Channel& ch, int64_t heardDevice);
    void UpdatePosition(Channel& ch);
};

std::shared_ptr<Output> CurrentOutput();
// Mixing-thread body of the "No sound" device and of a lost endpoint: runs
// MixCycle against the clock until stopEvent is set.
std::shared_ptr<Output> CreateNullOutput();
std::shared_ptr<Output> CreateWasapiOutput(int device);  // 1..n, -1 default

// ---- Devices ----
struct DeviceEntry {
    std::wstring id;
    std::string name;  // ANSI
    std::string idAnsi;
    bool enabled = true;
    bool isDefault = false;
};
// Refreshes the list of endpoints (keeps numbers stable within the run).
void RefreshDevices();
std::vector<DeviceEntry> DeviceSnapshot();
bool DescribeDevice(DWORD n, BASS_DEVICEINFO* info);
int WasapiStartError(Output* out);

// ---- Sources ----
std::unique_ptr<StreamSource> OpenFileSource(const std::wstring& path, int* error);
// MIDI files (midi_stream.cpp): whether the file begins like one, and its
// synthesiser source (flags and freq as BASS_MIDI_StreamCreateFile takes them).
bool IsMidiFile(const std::wstring& path);
std::unique_ptr<StreamSource> OpenMidiSource(const std::wstring& path, DWORD flags, DWORD freq, int* error);
// A path argument of the create functions (BASS_UNICODE: UTF-16, else ANSI).
std::wstring PathArg(const void* file, DWORD flags);
// The checks and bookkeeping of a stream created from a file, around the
// opener that makes its source.
HSTREAM CreateFileStream(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                         const std::function<std::unique_ptr<StreamSource>(const std::wstring&, int*)>& open);
std::unique_ptr<StreamSource> CreateProcSource(DWORD freq, DWORD chans, bool isFloat, STREAMPROC* proc, void* user);
std::unique_ptr<StreamSource> CreateTempoSource(std::shared_ptr<Channel> sourceChannel);
// Decodes `inner` ahead on a thread of its own, up to capacityFrames.
std::unique_ptr<StreamSource> CreateReadAheadSource(std::unique_ptr<StreamSource> inner, int64_t capacityFrames);

std::string WideToAnsi(const std::wstring& s);
// A file name argument: UTF-16 with BASS_UNICODE, else ANSI code page text.
std::wstring PathArg(const void* file, DWORD flags);
const char* ChannelTags(Channel& ch, DWORD type);
// Remembers a freed channel for AudioWaitCallbacksIdle.
void RememberFreed(const std::shared_ptr<Channel>& ch);
// Channels not yet wholly torn down (their sources included). Any thread.
int LiveChannelCount();
// Run at process exit once a decoder or an encoder was started: frees every
// stream still open and waits (bounded) until the freed ones are torn down,
// the encoders' files are written and the decoders have wound down, so that
// no teardown or file is cut off by the exit.
void ReleaseEngineAtExit();
// Has ReleaseEngineAtExit run at process exit (once, whoever asks first).
void ReleaseEngineAtProcessExit();

}  // namespace velmora::audio
