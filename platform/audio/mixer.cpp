// The mixing cycle shared by every output: refills the channels' rings,
// mixes what the device asks for, tracks what has been heard (positions and
// END syncs), and the "No sound" output that runs it against the clock.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <thread>

#include "platform/audio/engine_internal.h"
#include "platform/audio/engine_stats.h"

namespace velmora::audio {

namespace {

// Totals of EngineStats; written by the mixing thread, read by any (relaxed).
std::atomic<uint64_t> gDeviceUnderruns{0};
// Counted once per channel each time its ring runs dry before its source has ended.
std::atomic<uint64_t> gChannelUnderruns{0};
std::atomic<uint64_t> gCycles{0};

// Adds n frames of src (srcCh channels) into dst (dstCh channels) with a
// gain ramp from g0 to g1.
void MixFrames(const float* src, int srcCh, float* dst, int dstCh, int n, float g0, float g1)
{
    // The gain steps linearly from g0 and stops one step short of g1, so the next stretch can
    // start at g1. For n=4, g0=0, g1=1 the frames get 0, 0.25, 0.5, 0.75.
    if (n <= 0)
        return;
    const float step = (g1 - g0) / float(n);
    float g = g0;
    for (int i = 0; i < n; ++i, g += step) {
        const float* s = src + size_t(i) * size_t(srcCh);
        float* d = dst + size_t(i) * size_t(dstCh);
        // Equal counts copy channel by channel, mono is spread to every output channel, and any
        // layout is averaged down to mono.
        if (srcCh == dstCh) {
            for (int c = 0; c < dstCh; ++c)
                d[c] += s[c] * g;
        } else if (srcCh == 1) {
            for (int c = 0; c < dstCh; ++c)
                d[c] += s[0] * g;
        } else if (dstCh == 1) {
            float sum = 0;
            for (int c = 0; c < srcCh; ++c)
                sum += s[c];
            d[0] += sum / float(srcCh) * g;
        } else if (dstCh == 2 && srcCh >= 3) {
            // Front pair, centre and the surrounds folded down (FL FR C LFE SL SR...).
            const float k = 0.7071f;
            float l = s[0], r = s[1];
            if (srcCh >= 3) {
                l += k * s[2];
                r += k * s[2];
            }
            if (srcCh >= 6) {
                l += k * s[4];
                r += k * s[5];
            }
            // Normalises so that equal full-scale inputs give full scale: with six or more
            // channels and all inputs at 1, l = 1 + 0.7071 + 0.7071 = 2.414, times 1/2.414 = 1.
            // The LFE (s[3]) is left out.
            float norm = srcCh >= 6 ? 1.0f / (1.0f + 2 * k) : 1.0f / (1.0f + k);
            d[0] += l * norm * g;
            d[1] += r * norm * g;
        } else {
            // Other layouts keep the channels they share; extra source channels are dropped, and
            // extra output channels get nothing.
            int common = std::min(srcCh, dstCh);
            for (int c = 0; c < common; ++c)
                d[c] += s[c] * g;
        }
    }
}

}  // namespace

EngineStats GetEngineStats()
{
    EngineStats s;
    s.deviceUnderruns = gDeviceUnderruns.load(std::memory_order_relaxed);
    s.channelUnderruns = gChannelUnderruns.load(std::memory_order_relaxed);
    s.cycles = gCycles.load(std::memory_order_relaxed);
    return s;
}

OutputFacts GetOutputFacts()
{
    std::shared_ptr<Output> out = CurrentOutput();
    return out ? out->Facts() : OutputFacts{};
}

void CountDeviceUnderrun() { gDeviceUnderruns.fetch_add(1, std::memory_order_relaxed); }
void CountChannelUnderrun() { gChannelUnderruns.fetch_add(1, std::memory_order_relaxed); }
void CountCycle() { gCycles.fetch_add(1, std::memory_order_relaxed); }

// The same channel object is added only once, because a duplicate would be mixed twice in each
// cycle.
void Output::AddChannel(const std::shared_ptr<Channel>& ch)
{
    std::lock_guard<std::mutex> lock(listLock_);
    for (auto& c : list_) {
        if (c.get() == ch.get())
            return;
    }
    list_.push_back(ch);
}

// Removes the channel from list_ only; a snapshot already taken keeps its own reference until that
// cycle ends.
void Output::RemoveChannel(DWORD handle)
{
    std::lock_guard<std::mutex> lock(listLock_);
    list_.erase(std::remove_if(list_.begin(), list_.end(),
                               [&](const std::shared_ptr<Channel>& c) { return c->handle == handle; }),
                list_.end());
}

void Output::TopUp(Channel& ch, int deviceFrames)
{
    std::unique_lock<std::recursive_mutex> lock(ch.proc, std::try_to_lock);
    if (!lock.owns_lock())
        return;  // a seek or an edit is running: next cycle
    // A pending flush is handled before the state check, so a paused channel also gets
    // repositioned; when the seek fails, the playback is flushed at that frame instead.
    if (ch.flushRequest.exchange(false)) {
        int64_t frame = ch.flushFrame.load();
        if (!ch.SeekLocked(frame))
            ch.FlushPlayback(frame);
    }
    if (ch.state.load() != BASS_ACTIVE_PLAYING || ch.freed.load())
        return;
    const int chans = ch.format.channels;
    // Just ahead of the device: what this cycle mixes, and a little more,
    // refilled by a chunk at least; a downloaded stream waiting to start fills
    // its pre-buffer share.
    const int64_t cycle = int64_t(std::ceil(double(deviceFrames) * double(ch.format.sampleRate) / double(rate))) + 8;
    const int64_t low = std::max<int64_t>(int64_t(ch.format.sampleRate) * kRenderLowMs / 1000, 1) + cycle;
    int64_t have = ch.ringWrite - ch.ringRead;
    int64_t target = low + kRenderChunkFrames;
    if (ch.preBuffering)
        target = std::max(target, ch.PrebufferFrames());
    // Because of this cap and the loop's limit of target - have, at most ringFrames - kBlockFrames
    // frames are ever unread, so writing never overtakes unread frames.
    target = std::min(target, ch.ringFrames - kBlockFrames);
    // Above the low mark there is nothing to do, unless a pre-buffering stream is still short of
    // its share.
    if (have >= low && !(ch.preBuffering && have < target))
        return;
    // Bounded work per cycle so that one slow stream cannot starve the device.
    int64_t budget = std::max<int64_t>({ch.format.sampleRate / 10, kBlockFrames, target - have});
    while (!ch.sourceDone && budget > 0) {
        have = ch.ringWrite - ch.ringRead;
        if (have >= target)
            break;
        int64_t idx = ch.ringWrite % ch.ringFrames;
        // A block never crosses the ring's end (ringFrames - idx), so each render writes into one
        // contiguous stretch.
        int64_t n = std::min<int64_t>({kBlockFrames, target - have, ch.ringFrames - idx, budget});
        double start = 0;
        int64_t got = ch.RenderBlock(ch.ring.data() + size_t(idx) * size_t(chans), int(n), &start);
        if (got == kSourceEnded) {
            ch.sourceDone = true;
            break;
        }
        if (got <= 0)
            break;
        // Each block is bracketed by markers that pair ring positions with source frames;
        // SourceFrameAtRing later maps a heard ring position back to a source frame through them.
        ch.AddMarker(ch.ringWrite, start);
        ch.ringWrite += got;
        ch.AddMarker(ch.ringWrite, ch.NextSourceFrame());
        budget -= got;
    }
}

void Output::TopUpAll(int deviceFrames)
{
    for (auto& ch : snapshot_) {
        // A stopped or paused channel is still topped up when a flush waits, so that the flush
        // gets handled.
        if (ch->state.load() != BASS_ACTIVE_PLAYING && !ch->flushRequest.load())
            continue;
        TopUp(*ch, deviceFrames);
    }
}

void Output::MixChannel(Channel& ch, float* out, int frames)
{
    std::unique_lock<std::recursive_mutex> lock(ch.proc, std::try_to_lock);
    if (!lock.owns_lock())
        return;
    // A flush still pending means TopUp could not lock this cycle; the ring then holds stale
    // frames and is not mixed.
    if (ch.state.load() != BASS_ACTIVE_PLAYING || ch.freed.load() || ch.flushRequest.load())
        return;
    const int chans = ch.format.channels;
    int64_t avail = ch.ringWrite - ch.ringRead;
    // While pre-buffering the channel stays silent and stalled until its share is in the ring, or
    // until the source has ended with less.
    if (ch.preBuffering) {
        if (avail < ch.PrebufferFrames() && !ch.sourceDone) {
            ch.stalled.store(true);
            return;
        }
        ch.preBuffering = false;
    }
    float target = VolumeGain(ch.volume.load());
    // A negative lastGain marks the channel's first mix, which starts at the target with no ramp;
    // after that each cycle ramps from the last gain.
    float g0 = ch.lastGain < 0 ? target : ch.lastGain;
    ch.lastGain = target;

    int produced = 0;
    // The device resampler is set up again only when the device rate changes; deviceRate caches
    // the last rate seen.
    if (ch.deviceRate != rate) {
        ch.deviceRate = rate;
        ch.useDeviceResampler = ch.format.sampleRate != rate;
        if (ch.useDeviceResampler) {
            ch.deviceResampler.configure(chans);
            ch.deviceResampler.setRatio(double(ch.format.sampleRate) / double(rate));
        }
    }
    if (!ch.useDeviceResampler) {
        while (produced < frames && ch.ringRead < ch.ringWrite) {
            int64_t idx = ch.ringRead % ch.ringFrames;
            int n = int(std::min<int64_t>({frames - produced, ch.ringWrite - ch.ringRead, ch.ringFrames - idx}));
            // The ramp is cut by position in the cycle, so a read split at the ring's wrap
            // continues it. With 100 frames and a wrap after 60, the pieces take 0..0.6 and 0.6..1
            // of the change.
            float ga = g0 + (target - g0) * float(produced) / float(frames);
            float gb = g0 + (target - g0) * float(produced + n) / float(frames);
            MixFrames(ch.ring.data() + size_t(idx) * size_t(chans), chans, out + size_t(produced) * size_t(channels),
                      channels, n, ga, gb);
            produced += n;
            ch.ringRead += n;
        }
    } else {
        auto& rs = ch.deviceResampler;
        while (int(rs.available()) < frames && ch.ringRead < ch.ringWrite) {
            int64_t idx = ch.ringRead % ch.ringFrames;
            int64_t n = std::min<int64_t>(
                {int64_t(rs.inputFramesFor(size_t(frames))) + 1, ch.ringWrite - ch.ringRead, ch.ringFrames - idx});
            rs.put(ch.ring.data() + size_t(idx) * size_t(chans), size_t(n));
            ch.ringRead += n;
        }
        // Once the source has ended and the ring is empty, the resampler is flushed once so that
        // its held tail also comes out.
        if (ch.sourceDone && ch.ringRead == ch.ringWrite && !rs.flushed())
            rs.flush();
        size_t need = size_t(frames) * size_t(chans);
        if (chanScratch_.size() < need)
            chanScratch_.resize(need);  // grows once per device format
        produced = int(rs.receive(chanScratch_.data(), size_t(frames)));
        MixFrames(chanScratch_.data(), chans, out, channels, produced, g0, target);
    }

    bool drained = ch.ringRead == ch.ringWrite && (!ch.useDeviceResampler || ch.deviceResampler.available() == 0);
    if (produced < frames && drained) {
        if (ch.sourceDone) {
            if (!ch.endPending) {
                ch.endPending = true;
                // This is the device frame count just after the channel's last real frame;
                // CheckEnd fires once the heard count reaches it, and later cycles do not move it.
                ch.endDeviceFrame = written_ + produced;
            }
        } else {
            // Underrun: a downloaded source waits for its buffer share again.
            CountChannelUnderrun();
            ch.stalled.store(true);
            ch.preBuffering = true;
        }
    } else {
        ch.stalled.store(false);
    }
    if (produced > 0)
        lastCycleAudible_ = true;

    // The frame being heard: what left the ring, minus what still waits in the
    // device resampler and in the device.
    double queued = double(padding.load()) * double(ch.format.sampleRate) / double(rate);
    double pend = ch.useDeviceResampler ? ch.deviceResampler.pendingInputFrames() : 0.0;
    double h = double(ch.ringRead) - pend - queued;
    // The heard position never goes back before ringBase.
    if (h < double(ch.ringBase))
        h = double(ch.ringBase);
    ch.position.store(int64_t(std::llround(ch.SourceFrameAtRing(h))));
}

void Output::CheckEnd(Channel& ch, int64_t heardDevice)
{
    if (!ch.endPending || heardDevice < ch.endDeviceFrame)
        return;
    {
        std::unique_lock<std::recursive_mutex> lock(ch.proc, std::try_to_lock);
        if (!lock.owns_lock())
            return;
        // endPending was first read without the lock, so it is checked again under the lock.
        if (!ch.endPending)
            return;
        ch.endPending = false;
        ch.position.store(int64_t(std::llround(ch.NextSourceFrame())));
    }
    int expected = BASS_ACTIVE_PLAYING;
    // Only a channel still playing is stopped here; if something else changed its state first, no
    // END sync is sent.
    if (!ch.state.compare_exchange_strong(expected, BASS_ACTIVE_STOPPED))
        return;
    ch.ended.store(true);
    RemoveChannel(ch.handle);
    // The END syncs are dispatched after proc has been released.
    ch.DispatchSyncs(BASS_SYNC_END, 0, false);
}

void Output::MixCycle(float* out, int frames)
{
    {
        std::lock_guard<std::mutex> lock(listLock_);
        // The list is copied under listLock_, so channels added or removed during the cycle take
        // effect from the next one.
        snapshot_.assign(list_.begin(), list_.end());
    }
    std::memset(out, 0, sizeof(float) * size_t(frames) * size_t(channels));
    CountCycle();
    TopUpAll(frames);
    lastCycleAudible_ = false;
    for (auto& ch : snapshot_)
        MixChannel(*ch, out, frames);
    written_ += frames;
    // Frames written minus those still queued in the device; with padding 0 (the "No sound"
    // output) that is everything written.
    int64_t heard = written_ - padding.load();
    if (heard < 0)
        heard = 0;
    for (auto& ch : snapshot_)
        CheckEnd(*ch, heard);
    for (auto& ch : snapshot_) {
        // A freed channel is retired only when this snapshot holds its last reference; the
        // moved-from element is then dropped by clear().
        if (ch->freed.load() && ch.use_count() == 1)
            Retire(std::move(ch));
    }
    snapshot_.clear();
}

namespace {

// "No sound": consumes the mix at the real-time rate and throws it away.
class NullOutput final : public Output {
public:
    NullOutput()
    {
        rate = 44100;
        channels = 2;
    }
    ~NullOutput() override { Stop(); }
    bool Start() override
    {
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stop_)
            return false;
        thread_ = std::thread([this] { Run(); });
        return true;
    }
    void Stop() override
    {
        // A second Stop does nothing: the thread is no longer joinable and stop_ is already null.
        if (thread_.joinable()) {
            SetEvent(stop_);
            thread_.join();
        }
        if (stop_) {
            CloseHandle(stop_);
            stop_ = nullptr;
        }
    }

private:
    void Run()
    {
        LARGE_INTEGER freqQ, t0, now;
        QueryPerformanceFrequency(&freqQ);
        QueryPerformanceCounter(&t0);
        // The buffer holds a tenth of a second, the most that one cycle mixes.
        std::vector<float> buf(size_t(rate) / 10 * size_t(channels));
        int64_t done = 0;
        while (WaitForSingleObject(stop_, 10) == WAIT_TIMEOUT) {
            QueryPerformanceCounter(&now);
            // Frames due since the start by the performance counter. For example, after 25 ms at
            // 44100 Hz due is 1102, so the first cycle mixes 1102 frames.
            int64_t due = (now.QuadPart - t0.QuadPart) * rate / freqQ.QuadPart;
            int64_t n = due - done;
            if (n <= 0)
                continue;
            // After a stall of the process (debugger, suspend) do not race to catch up.
            if (n > rate / 10) {
                // After a 2 s stall, n would be 88200; done jumps to due - 4410, and the cycle
                // mixes only 4410 frames.
                done = due - rate / 10;
                n = rate / 10;
            }
            padding.store(0);
            MixCycle(buf.data(), int(n));
            done += n;
        }
    }

    HANDLE stop_ = nullptr;
    std::thread thread_;
};

}  // namespace

std::shared_ptr<Output> CreateNullOutput() { return std::make_shared<NullOutput>(); }

}  // namespace velmora::audio
