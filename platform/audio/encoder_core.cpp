// Encoder objects: the tap on the channel, the ring it fills, the writer
// thread that drains it into the backend, and the encoder handles.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/audio/encoder.h"
#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

constexpr int kRingSeconds = 4;
constexpr int kChunkFrames = 4096;
constexpr DWORD kWriterWakeMs = 50;
// A decoding channel's reader waits this long for room before a block is
// dropped (a writer stuck on a dying disk must not hang the reader).
constexpr DWORD kReaderWaitMs = 5000;
// The thread that ends an encoder waits for its file only while the writer
// gets on with it: a writer that made no step for kStillMs (its disk holds
// it up), or that took kMostWaitMs in all, is let go and finishes alone.
// kStillMs leaves room for a loaded machine that schedules the writer late.
constexpr DWORD kStillMs = 500;
constexpr ULONGLONG kMostWaitMs = 1000;

class Encoder;
void Forget(HENCODE h);
void KeepFinishing(std::shared_ptr<Encoder> encoder);

class Encoder : public ChannelTap, public std::enable_shared_from_this<Encoder> {
public:
    Encoder(DWORD channel, const EncoderFormat& format, bool decoding, bool autoFree,
            std::unique_ptr<EncoderBackend> backend, std::unique_ptr<EncodedFile> file)
        : channel_(channel),
          format_(format),
          decoding_(decoding),
          autoFree_(autoFree),
          backend_(std::move(backend)),
          file_(std::move(file))
    {
        capacity_ = uint64_t(std::max(format.sampleRate, 8000)) * kRingSeconds;
        ring_.assign(size_t(capacity_) * size_t(format.channels), 0.0f);
        wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        done_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    }
    ~Encoder() override
    {
        if (wake_)
            CloseHandle(wake_);
        if (done_)
            CloseHandle(done_);
    }

    HENCODE handle = 0;
    DWORD tapId = 0;
    const DWORD channel_;
    bool AutoFree() const { return autoFree_; }

    void Start()
    {
        writer_ = std::thread([self = shared_from_this()] { self->WriterMain(); });
    }

    // ChannelTap: mixing thread or the decoding reader.
    void OnAudio(const float* samples, int frames, int channels, int) override
    {
        if (ending_.load(std::memory_order_acquire) || channels != format_.channels || frames <= 0)
            return;
        const uint64_t n = uint64_t(frames);
        uint64_t w = writePos_.load(std::memory_order_relaxed);
        auto room = [&] { return capacity_ - (w - readPos_.load(std::memory_order_acquire)); };
        if (room() < n) {
            if (!decoding_) {
                Drop(n);
                return;
            }
            const ULONGLONG start = GetTickCount64();
            while (room() < n) {
                if (ending_.load(std::memory_order_acquire) || GetTickCount64() - start > kReaderWaitMs) {
                    Drop(n);
                    return;
                }
                SetEvent(wake_);
                Sleep(1);
            }
        }
        // Losing again only after the writer has caught up: a small block
        // that fits into a ring still full is no recovery.
        if (losing_ && room() - n >= capacity_ / 2)
            losing_ = false;
        const size_t chans = size_t(format_.channels);
        uint64_t at = w % capacity_;
        uint64_t first = std::min(n, capacity_ - at);
        std::copy(samples, samples + first * chans, ring_.data() + at * chans);
        if (first < n)
            std::copy(samples + first * chans, samples + n * chans, ring_.data());
        writePos_.store(w + n, std::memory_order_release);
        SetEvent(wake_);
    }

    void OnChannelFreed() override
    {
        End(ENCODER_CHANNEL_FREED);
        if (autoFree_)
            Forget(handle);
    }

    // Ends the encoder. Its file is complete on return unless the disk held
    // the writer up: that one finishes alone, and the process exit waits
    // for it (WaitForEncodersToFinish). Any thread but the writer itself.
    void End(int reason)
    {
        bool expected = false;
        if (endRequested_.compare_exchange_strong(expected, true))
            reason_.store(reason);
        ending_.store(true, std::memory_order_release);
        SetEvent(wake_);
        std::lock_guard<std::mutex> lock(joinLock_);
        if (!writer_.joinable())
            return;
        if (WaitWhileWriting()) {
            writer_.join();
        } else {
            writer_.detach();
            KeepFinishing(shared_from_this());
        }
    }
    HANDLE DoneEvent() const { return done_; }

    void SetLossNotify(EncoderLossProc proc, void* user)
    {
        lossUser_.store(user);
        lossNotify_.store(proc);
    }
    bool Running() const { return !ending_.load() && !failed_.load(); }
    uint64_t Dropped() const { return dropped_.load(); }
    void SetNotify(EncoderEndProc proc, void* user)
    {
        std::lock_guard<std::mutex> lock(notifyLock_);
        notify_ = proc;
        notifyUser_ = user;
    }
    bool Ended() const { return finished_.load(); }

private:
    // True once the file is complete; false when the writer stood still for
    // kStillMs or the wait reached kMostWaitMs.
    bool WaitWhileWriting()
    {
        const ULONGLONG start = GetTickCount64();
        uint64_t seen = steps_.load();
        for (;;) {
            if (WaitForSingleObject(done_, kStillMs) == WAIT_OBJECT_0)
                return true;
            const uint64_t now = steps_.load();
            if (now == seen || GetTickCount64() - start >= kMostWaitMs)
                return false;
            seen = now;
        }
    }

    // The tap's thread: the block is lost; the first of a run is told.
    void Drop(uint64_t frames)
    {
        dropped_.fetch_add(frames, std::memory_order_relaxed);
        if (losing_)
            return;
        losing_ = true;
        if (EncoderLossProc proc = lossNotify_.load())
            proc(handle, lossUser_.load());
    }

    void WriterMain()
    {
        bool ok = true;
        for (;;) {
            WaitForSingleObject(wake_, kWriterWakeMs);
            const bool last = ending_.load(std::memory_order_acquire);
            if (ok)
                ok = Drain();
            if (!ok) {
                // The file refused bytes: stop taking audio; what is written stays.
                failed_.store(true);
                ending_.store(true, std::memory_order_release);
                bool expected = false;
                if (endRequested_.compare_exchange_strong(expected, true))
                    reason_.store(ENCODER_WRITE_FAILED);
                break;
            }
            if (last)
                break;
        }
        backend_->Finish(*file_, !ok);
        file_->Close();
        finished_.store(true);
        EncoderEndProc proc;
        void* user;
        {
            std::lock_guard<std::mutex> lock(notifyLock_);
            proc = notify_;
            user = notifyUser_;
            notify_ = nullptr;
        }
        if (proc)
            proc(handle, reason_.load(), user);
        SetEvent(done_);
    }

    // Everything in the ring now, in chunks; false when a write failed.
    bool Drain()
    {
        const size_t chans = size_t(format_.channels);
        for (;;) {
            uint64_t r = readPos_.load(std::memory_order_relaxed);
            uint64_t avail = writePos_.load(std::memory_order_acquire) - r;
            if (avail == 0)
                return true;
            uint64_t at = r % capacity_;
            uint64_t n = std::min<uint64_t>({avail, capacity_ - at, uint64_t(kChunkFrames)});
            bool ok = backend_->Encode(ring_.data() + at * chans, int(n), *file_);
            readPos_.store(r + n, std::memory_order_release);
            steps_.fetch_add(1);
            if (!ok)
                return false;
        }
    }

    const EncoderFormat format_;
    const bool decoding_;
    const bool autoFree_;
    std::unique_ptr<EncoderBackend> backend_;
    std::unique_ptr<EncodedFile> file_;
    // Ring of frames: written by the tap, read by the writer.
    std::vector<float> ring_;
    uint64_t capacity_ = 0;
    std::atomic<uint64_t> writePos_{0};
    std::atomic<uint64_t> readPos_{0};
    std::atomic<uint64_t> dropped_{0};
    std::atomic<uint64_t> steps_{0};  // chunks the writer has encoded
    bool losing_ = false;             // the tap's thread: dropping, not yet caught up
    std::atomic<EncoderLossProc> lossNotify_{nullptr};
    std::atomic<void*> lossUser_{nullptr};
    HANDLE wake_ = nullptr;
    HANDLE done_ = nullptr;  // set by the writer as its last act
    std::thread writer_;
    std::mutex joinLock_;
    std::atomic<bool> ending_{false};
    std::atomic<bool> endRequested_{false};
    std::atomic<bool> failed_{false};
    std::atomic<bool> finished_{false};
    std::atomic<int> reason_{ENCODER_STOPPED};
    std::mutex notifyLock_;
    EncoderEndProc notify_ = nullptr;
    void* notifyUser_ = nullptr;
};

// Encoder handles: any thread, under gEncoderLock (lookups and edits only).
std::mutex gEncoderLock;
std::unordered_map<HENCODE, std::shared_ptr<Encoder>> gEncoders;

std::shared_ptr<Encoder> FindEncoder(HENCODE h)
{
    std::lock_guard<std::mutex> lock(gEncoderLock);
    auto it = gEncoders.find(h);
    return it == gEncoders.end() ? nullptr : it->second;
}

void Forget(HENCODE h)
{
    std::lock_guard<std::mutex> lock(gEncoderLock);
    gEncoders.erase(h);
}

// Writers let go while their disk held them up, until they are done (under
// gFinishingLock).
std::mutex gFinishingLock;
std::vector<std::shared_ptr<Encoder>> gFinishing;

void KeepFinishing(std::shared_ptr<Encoder> encoder)
{
    std::lock_guard<std::mutex> lock(gFinishingLock);
    std::erase_if(gFinishing, [](const std::shared_ptr<Encoder>& e) { return e->Ended(); });
    gFinishing.push_back(std::move(encoder));
}

}  // namespace

bool WaitForEncodersToFinish(DWORD timeoutMs)
{
    std::vector<std::shared_ptr<Encoder>> waiting;
    {
        std::lock_guard<std::mutex> lock(gFinishingLock);
        waiting = gFinishing;
    }
    const ULONGLONG start = GetTickCount64();
    for (const auto& e : waiting) {
        const ULONGLONG spent = GetTickCount64() - start;
        const DWORD left = spent >= timeoutMs ? 0 : DWORD(timeoutMs - spent);
        if (WaitForSingleObject(e->DoneEvent(), left) != WAIT_OBJECT_0)
            return false;
    }
    std::lock_guard<std::mutex> lock(gFinishingLock);
    std::erase_if(gFinishing, [](const std::shared_ptr<Encoder>& e) { return e->Ended(); });
    return true;
}

bool EncoderFormatOf(DWORD handle, EncoderFormat* format, bool* isFloat)
{
    auto ch = FindChannel(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE);
    format->sampleRate = ch->format.sampleRate;
    format->channels = ch->format.channels;
    if (isFloat)
        *isFloat = ch->isFloat;
    return true;
}

HENCODE StartEncoder(DWORD handle, DWORD flags, const void* fileName, std::unique_ptr<EncoderBackend> backend)
{
    auto ch = FindChannel(handle);
    if (!ch) {
        SetError(BASS_ERROR_HANDLE);
        return 0;
    }
    if (!backend)
        return 0;  // the maker set the error
    std::wstring path = PathArg(fileName, flags);
    if (path.empty()) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    auto file = std::make_unique<EncodedFile>();
    int error = BASS_OK;
    if (!file->Open(path, &error)) {
        SetError(error);
        return 0;
    }
    if (!backend->Begin(*file)) {
        file->Close();
        DeleteFileW(path.c_str());
        SetError(BASS_ERROR_CREATE);
        return 0;
    }
    EncoderFormat format{ch->format.sampleRate, ch->format.channels};
    auto encoder = std::make_shared<Encoder>(handle, format, ch->decode, (flags & BASS_ENCODE_AUTOFREE) != 0,
                                             std::move(backend), std::move(file));
    encoder->handle = NewHandle();
    {
        std::lock_guard<std::mutex> lock(gEncoderLock);
        gEncoders[encoder->handle] = encoder;
    }
    // A writer the exit would cut off leaves a file without its sizes.
    ReleaseEngineAtProcessExit();
    encoder->Start();
    encoder->tapId = AddChannelTap(handle, encoder, kEncoderPriority);
    if (!encoder->tapId) {
        // The channel was freed meanwhile.
        encoder->End(ENCODER_CHANNEL_FREED);
        Forget(encoder->handle);
        SetError(BASS_ERROR_HANDLE);
        return 0;
    }
    SetError(BASS_OK);
    return encoder->handle;
}

namespace {
// Runs `set` on an encoder that has not ended; false (BASS_ERROR_HANDLE)
// for any other handle.
template <class Set>
bool SetOnRunningEncoder(HENCODE h, Set set)
{
    auto e = FindEncoder(h);
    if (!e || e->Ended())
        return Fail(BASS_ERROR_HANDLE);
    set(*e);
    return Ok();
}
}  // namespace

bool SetEncoderEndNotify(HENCODE h, EncoderEndProc proc, void* user)
{
    return SetOnRunningEncoder(h, [&](Encoder& e) { e.SetNotify(proc, user); });
}

bool SetEncoderLossNotify(HENCODE h, EncoderLossProc proc, void* user)
{
    return SetOnRunningEncoder(h, [&](Encoder& e) { e.SetLossNotify(proc, user); });
}

bool IsEncoderRunning(HENCODE h)
{
    auto e = FindEncoder(h);
    return e && e->Running();
}

uint64_t EncoderDroppedFrames(HENCODE h)
{
    auto e = FindEncoder(h);
    return e ? e->Dropped() : 0;
}

}  // namespace velmora::audio

using namespace velmora::audio;

extern "C" BOOL BASS_Encode_Stop(DWORD handle)
{
    std::vector<std::shared_ptr<Encoder>> targets;
    if (auto e = FindEncoder(handle)) {
        targets.push_back(e);
    } else {
        // A channel handle stops every encoder on it.
        std::lock_guard<std::mutex> lock(gEncoderLock);
        for (auto& [h, e] : gEncoders)
            if (e->channel_ == handle)
                targets.push_back(e);
    }
    if (targets.empty())
        return Fail(BASS_ERROR_HANDLE);
    for (auto& e : targets) {
        if (e->tapId)
            RemoveChannelTap(e->channel_, e->tapId);
        e->End(ENCODER_STOPPED);
        Forget(e->handle);
    }
    return Ok();
}
