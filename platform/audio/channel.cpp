// A channel's processing: source, playback-rate resampler, processors and
// effects and taps; the decoding read; seeking; the position map of the ring.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/engine_internal.h"

namespace velmora::audio {

namespace {

// Marker capacity: one per rendered block; a ring of 5 s at 384 kHz in
// blocks of 64 frames at worst is well covered, older ones merge away.
constexpr size_t kMarkerCapacity = 1024;

// Raises the shared ProcDepth counter for as long as it lives. DispatchSyncs checks that counter
// and queues callbacks instead of running them while a render is in progress.
struct DepthGuard {
    DepthGuard() { ++ProcDepth(); }
    ~DepthGuard() { --ProcDepth(); }
};

// Channels constructed and not yet wholly destroyed, source included.
std::atomic<int> gLiveChannels{0};

}  // namespace

// frameBytes counts output bytes per frame: 4 per channel for float and 2 for 16-bit, so a stereo
// 16-bit stream gives 4. A source whose BufferLevel is non-negative counts as a network source,
// which changes how much must be prebuffered.
Channel::Channel(DWORD h, std::unique_ptr<StreamSource> source, DWORD f)
    : handle(h),
      flags(f),
      decode((f & BASS_STREAM_DECODE) != 0),
      isFloat((f & BASS_SAMPLE_FLOAT) != 0),
      format(source->Format()),
      frameBytes(source->Format().channels * (((f & BASS_SAMPLE_FLOAT) != 0) ? 4 : 2)),
      networkSource(source->BufferLevel() >= 0.0f),
      source_(std::move(source))
{
    // The marker ring has a fixed capacity; AddMarker and SourceFrameAtRing use markers.size() as
    // the modulus.
    markers.resize(kMarkerCapacity);
    if (!decode) {
        int ms = std::clamp(GetConfig().bufferMs.load(), 10, 5000);
        // Ring length is the configured buffer (clamped to 10..5000 ms) plus one block; for
        // example 44100 Hz at 500 ms gives 22050 + kBlockFrames frames.
        ringFrames = int64_t(format.sampleRate) * ms / 1000 + kBlockFrames;
        ring.assign(size_t(ringFrames) * size_t(format.channels), 0.0f);
    }
    // Two blocks of room, because RenderBlock clamps each resampler read to at most 2 *
    // kBlockFrames frames.
    scratch_.resize(size_t(kBlockFrames) * 2 * size_t(format.channels));
    if (!isFloat)
        pcm16_.resize(size_t(kBlockFrames) * size_t(format.channels));
    // The first marker maps ring frame 0 to source frame 0.
    AddMarker(0, 0.0);
    gLiveChannels.fetch_add(1);
}

Channel::~Channel()
{
    // The source first, so that the count below also covers its teardown.
    source_.reset();
    gLiveChannels.fetch_sub(1);
}

int LiveChannelCount() { return gLiveChannels.load(); }

void Channel::FireSync(DWORD type, DWORD data) { DispatchSyncs(type, data, false); }

// Runs under the small lock. A download report sets downloadDone, so a DOWNLOAD sync attached
// later fires at once. One-time syncs are marked fired here, so each is collected at most once.
// Each job holds only a weak reference to the channel.
void Channel::CollectSyncs(DWORD type, DWORD data, std::vector<SyncJob>* jobs)
{
    std::lock_guard<std::mutex> lock(small);
    if (type == BASS_SYNC_DOWNLOAD)
        downloadDone = true;
    for (auto& s : syncs) {
        if (s.type != type || s.fired)
            continue;
        if (s.onetime)
            s.fired = true;
        SyncJob job;
        job.sync = s.handle;
        job.channel = handle;
        job.data = data;
        job.proc = s.proc;
        job.user = s.user;
        job.onetime = s.onetime;
        job.owner = weak_from_this();
        jobs->push_back(job);
    }
}

// The lock in CollectSyncs is released before any callback runs. A job runs inline only when the
// caller allows it and no render is in progress (ProcDepth 0); otherwise it is queued.
void Channel::DispatchSyncs(DWORD type, DWORD data, bool inlineAllowed)
{
    std::vector<SyncJob> jobs;
    CollectSyncs(type, data, &jobs);
    for (auto& j : jobs) {
        if (inlineAllowed && ProcDepth() == 0) {
            RunSyncInline(j);
        } else {
            QueueSync(j);
        }
    }
}

// A marker at the same ring frame as the newest one overwrites it. When the ring is full, the
// oldest marker is dropped: with capacity 1024 and head 5, head becomes 6, the count becomes 1023,
// and the new marker goes into slot (6+1023)%1024 = 5.
void Channel::AddMarker(int64_t ringFrame, double sourceFrame)
{
    size_t cap = markers.size();
    if (markerCount > 0) {
        Marker& last = markers[(markerHead + markerCount - 1) % cap];
        if (last.ringFrame == ringFrame) {
            last.sourceFrame = sourceFrame;
            return;
        }
    }
    if (markerCount == cap) {
        markerHead = (markerHead + 1) % cap;
        --markerCount;
    }
    markers[(markerHead + markerCount) % cap] = Marker{ringFrame, sourceFrame};
    ++markerCount;
}

// Consumes markers as r advances and interpolates linearly between the first two that remain. For
// example, with a at (ring 0, source 1000), b at (ring 100, source 1150) and r = 40, the result is
// 1000 + 40*150/100 = 1060. With a single marker, or two at the same ring frame, it returns the
// first marker's source frame.
double Channel::SourceFrameAtRing(double r)
{
    size_t cap = markers.size();
    if (markerCount == 0)
        return 0.0;
    // Drop markers wholly before r (the next one is still at or before r).
    while (markerCount >= 2 && double(markers[(markerHead + 1) % cap].ringFrame) <= r) {
        markerHead = (markerHead + 1) % cap;
        --markerCount;
    }
    const Marker& a = markers[markerHead];
    if (markerCount >= 2) {
        const Marker& b = markers[(markerHead + 1) % cap];
        double span = double(b.ringFrame - a.ringFrame);
        if (span > 0)
            return a.sourceFrame + (r - double(a.ringFrame)) * (b.sourceFrame - a.sourceFrame) / span;
    }
    return a.sourceFrame;
}

double Channel::NextSourceFrame()
{
    // Frames the resampler has taken in but not yet emitted are subtracted, so the result is the
    // source frame behind the next output frame. The result is clamped at 0.
    double pos = double(source_->Position());
    if (rateActive_)
        pos -= rateResampler_.pendingInputFrames();
    return pos < 0 ? 0 : pos;
}

// Entries run in list order: an effect, a tap or a user DSPPROC. dspIterating counts nested
// passes, so entries marked removed are erased only when the outermost pass ends. Indexing, with
// the size re-read on each turn, keeps the loop valid if an entry is inserted during the pass.
void Channel::RunProcessors(float* buf, int frames)
{
    if (dsps.empty())
        return;
    ++dspIterating;
    const int chans = format.channels;
    for (size_t i = 0; i < dsps.size(); ++i) {
        if (dsps[i].removed)
            continue;
        if (dsps[i].fx) {
            dsps[i].fx->fx->Process(buf, frames, chans, format.sampleRate);
            continue;
        }
        if (dsps[i].tap) {
            dsps[i].tap->OnAudio(buf, frames, chans, format.sampleRate);
            continue;
        }
        DSPPROC* proc = dsps[i].proc;
        void* user = dsps[i].user;
        DWORD h = dsps[i].handle;
        // Count first, then look: BASS_StreamFree sets freed before it counts.
        callbacksRunning.fetch_add(1);
        if (freed.load()) {
            callbacksRunning.fetch_sub(1);
            // Once the channel is freed, none of the remaining entries run in this pass.
            break;
        }
        if (isFloat) {
            proc(h, handle, buf, DWORD(frames * chans * 4), user);
        } else {
            // 16-bit callbacks see a converted copy. For example, 0.5 becomes lrint(16383.5) =
            // 16384 and comes back as 16384/32768 = 0.5.
            size_t n = size_t(frames) * size_t(chans);
            for (size_t k = 0; k < n; ++k) {
                float v = std::clamp(buf[k], -1.0f, 1.0f) * 32767.0f;
                pcm16_[k] = short(std::lrint(v));
            }
            proc(h, handle, pcm16_.data(), DWORD(n * 2), user);
            for (size_t k = 0; k < n; ++k)
                buf[k] = float(pcm16_[k]) / 32768.0f;
        }
        callbacksRunning.fetch_sub(1);
    }
    --dspIterating;
    if (dspIterating == 0)
        CompactDsps();
}

void Channel::CompactDsps()
{
    dsps.erase(std::remove_if(dsps.begin(), dsps.end(), [](const DspEntry& e) { return e.removed; }), dsps.end());
}

void Channel::ResetEffects()
{
    for (auto& d : dsps) {
        if (d.fx && !d.removed)
            d.fx->fx->Reset();
    }
}

// Returns the number of frames produced, 0 when nothing is ready yet, or kSourceEnded once nothing
// more will come. startFrame receives the source frame of the first output frame. The resampler is
// engaged as soon as freq differs from the nominal rate by more than 0.001; for example, 88200 on
// a 44100 stream gives a ratio of 2.0.
int64_t Channel::RenderBlock(float* out, int maxFrames, double* startFrame)
{
    DepthGuard depth;
    maxFrames = std::min(maxFrames, kBlockFrames);
    const int chans = format.channels;
    const float f = freq.load();
    const bool wantRate = f > 0.0f && std::fabs(f - float(format.sampleRate)) > 0.001f;
    if (wantRate && !rateActive_) {
        rateResampler_.configure(chans);
        rateActive_ = true;
        rateFlushed_ = false;
    }
    int64_t got = 0;
    if (!rateActive_) {
        *startFrame = double(source_->Position());
        if (sourceEnded_)
            return kSourceEnded;
        while (got < maxFrames) {
            int64_t n = source_->Read(out + got * chans, maxFrames - got);
            if (n == kSourceEnded) {
                sourceEnded_ = true;
                break;
            }
            if (n <= 0)
                break;
            got += n;
        }
        // A partial block that hit the end is still returned; the sticky sourceEnded_ makes the
        // next call report kSourceEnded.
        if (got == 0)
            return sourceEnded_ ? kSourceEnded : 0;
    } else {
        // While the resampler is active but the rate is back to nominal, the ratio is 1.0 and
        // buffered frames keep draining.
        double ratio = (wantRate ? double(f) : double(format.sampleRate)) / double(format.sampleRate);
        rateResampler_.setRatio(ratio);
        // Back to the nominal rate and nothing buffered: leave the resampler.
        while (rateResampler_.available() < size_t(maxFrames) && !rateFlushed_) {
            size_t need = rateResampler_.inputFramesFor(size_t(maxFrames));
            // The clamp keeps each read within scratch_.
            need = std::clamp<size_t>(need, 1, size_t(kBlockFrames) * 2);
            // After the end, the source is not read again; flushing lets the resampler give out
            // its remaining tail.
            int64_t n = sourceEnded_ ? kSourceEnded : source_->Read(scratch_.data(), int64_t(need));
            if (n == kSourceEnded) {
                sourceEnded_ = true;
                rateResampler_.flush();
                rateFlushed_ = true;
                break;
            }
            if (n <= 0)
                break;
            rateResampler_.put(scratch_.data(), size_t(n));
        }
        *startFrame = NextSourceFrame();
        got = int64_t(rateResampler_.receive(out, size_t(maxFrames)));
        if (got == 0) {
            if (rateFlushed_)
                return kSourceEnded;
            return 0;
        }
    }
    RunProcessors(out, int(got));
    return got;
}

// Fills out one block at a time. The published position is the rounded next source frame. The
// channel counts as stalled when nothing came and the end was not reached. If frames arrive before
// the end, they are returned now and kSourceEnded comes on the next call. ended.exchange makes
// fireEnd true only the first time the end is reported.
int64_t Channel::ReadDecoded(float* out, int64_t maxFrames, bool* fireEnd)
{
    *fireEnd = false;
    int64_t total = 0;
    bool hitEnd = false;
    while (total < maxFrames) {
        double start = 0;
        int64_t n = RenderBlock(out + total * format.channels, int(std::min<int64_t>(maxFrames - total, kBlockFrames)),
                                &start);
        if (n == kSourceEnded) {
            hitEnd = true;
            break;
        }
        if (n <= 0)
            break;
        total += n;
    }
    position.store(int64_t(std::llround(NextSourceFrame())));
    stalled.store(total == 0 && !hitEnd);
    if (hitEnd && total == 0) {
        if (!ended.exchange(true))
            *fireEnd = true;
        return kSourceEnded;
    }
    return total;
}

bool Channel::SeekLocked(int64_t frame)
{
    if (frame < 0)
        return Fail(BASS_ERROR_POSITION);
    // A negative length means the length is unknown, so no upper bound is checked.
    int64_t len = source_->Length();
    if (len >= 0 && frame > len)
        return Fail(BASS_ERROR_POSITION);
    if (!source_->CanSeek())
        return Fail(BASS_ERROR_NOTAVAIL);
    if (!source_->Seek(frame))
        return Fail(BASS_ERROR_POSITION);
    SourceMoved(frame);
    return true;
}

bool Channel::RestartLocked()
{
    if (!source_->Restart())
        return Fail(BASS_ERROR_NOTAVAIL);
    SourceMoved(0);
    return true;
}

// Clears the end state and any buffered resampler input. The resampler is switched off only if the
// rate is now nominal. Effects are reset so their state from the old position does not carry over.
// Playback channels also drop their ring.
void Channel::SourceMoved(int64_t frame)
{
    sourceEnded_ = false;
    rateFlushed_ = false;
    if (rateActive_) {
        rateResampler_.clear();
        float f = freq.load();
        if (!(f > 0.0f) || std::fabs(f - float(format.sampleRate)) <= 0.001f)
            rateActive_ = false;
    }
    ResetEffects();
    ended.store(false);
    position.store(frame);
    if (!decode)
        FlushPlayback(frame);
}

// Empties the ring and restarts the position map at ring 0 = sourceFrame. Playback then waits to
// prebuffer again.
void Channel::FlushPlayback(int64_t sourceFrame)
{
    ringRead = ringWrite = 0;
    ringBase = 0;
    markerHead = markerCount = 0;
    AddMarker(0, double(sourceFrame));
    sourceDone = false;
    endPending = false;
    if (useDeviceResampler)
        deviceResampler.clear();
    preBuffering = true;
    ended.store(false);
    position.store(sourceFrame);
}

// A non-network source starts after one frame. A network source waits for its share of the ring
// minus one block; for example, a 0.5 share of a 22050 + kBlockFrames ring gives 11025 frames.
int64_t Channel::PrebufferFrames() const
{
    if (!networkSource)
        return 1;
    float share = std::clamp(bufferShare.load(), 0.0f, 1.0f);
    return std::max<int64_t>(1, int64_t(share * float(ringFrames - kBlockFrames)));
}

// NaN and non-positive values give 0, and values of 1 and above pass through unchanged. With the
// curve on, v = 0.5 maps to -30 dB, which is about 0.0316.
float VolumeGain(float v)
{
    if (!(v > 0.0f))
        return 0.0f;
    if (v >= 1.0f || !GetConfig().curveVol.load())
        return v;
    // Logarithmic curve: 0..1 spans -60 dB..0 dB; the very bottom is silence.
    float db = (v - 1.0f) * 60.0f;
    return std::pow(10.0f, db / 20.0f);
}

}  // namespace velmora::audio
