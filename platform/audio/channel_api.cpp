// Channel calls: transport, positions, attributes, data, tags, syncs,
// processors and effects.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/engine_internal.h"

using namespace velmora::audio;

namespace {

// Sets BASS_ERROR_HANDLE on a miss, so callers only return their failure value.
std::shared_ptr<Channel> Get(DWORD handle)
{
    auto ch = FindChannel(handle);
    if (!ch)
        SetError(BASS_ERROR_HANDLE);
    return ch;
}

// Held together with the proc lock, so any sync fired while it is held is queued rather than run
// inline.
struct DepthGuard {
    DepthGuard() { ++ProcDepth(); }
    ~DepthGuard() { --ProcDepth(); }
};

// Inserts e before the first entry of lower priority: higher priorities run
// first, equal ones in attach order.
void InsertSorted(Channel& ch, DspEntry e)
{
    // For example, with priorities [5,3,3,1], a new 3 goes in after both existing 3s and before
    // the 1.
    e.order = ++ch.dspOrder;
    auto it = std::find_if(ch.dsps.begin(), ch.dsps.end(), [&](const DspEntry& d) { return d.priority < e.priority; });
    ch.dsps.insert(it, std::move(e));
}

}  // namespace

extern "C" {

// Decode channels cannot play. With restart, a flush to frame 0 is requested for the mixing
// thread, and position is set to 0 so queries show it immediately. Without restart, playback
// resumes where it was. The channel is handed to the output on every call.
BOOL BASS_ChannelPlay(DWORD handle, BOOL restart)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (ch->decode)
        return Fail(BASS_ERROR_DECODE);
    auto out = CurrentOutput();
    if (!out)
        return Fail(BASS_ERROR_START);
    if (restart) {
        ch->flushFrame.store(0);
        ch->flushRequest.store(true);
        ch->position.store(0);
    }
    ch->ended.store(false);
    ch->state.store(BASS_ACTIVE_PLAYING);
    out->AddChannel(ch);
    return Ok();
}

BOOL BASS_ChannelPause(DWORD handle)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (ch->decode)
        return Fail(BASS_ERROR_DECODE);
    int expected = BASS_ACTIVE_PLAYING;
    // Only playing moves to paused. A paused channel gives BASS_ERROR_ALREADY; any other state
    // gives BASS_ERROR_NOPLAY.
    if (!ch->state.compare_exchange_strong(expected, BASS_ACTIVE_PAUSED)) {
        if (expected == BASS_ACTIVE_PAUSED)
            return Fail(BASS_ERROR_ALREADY);
        return Fail(BASS_ERROR_NOPLAY);
    }
    return Ok();
}

BOOL BASS_ChannelStop(DWORD handle)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (ch->decode)
        return Fail(BASS_ERROR_DECODE);
    // The flush is requested only on an actual transition to stopped. Removal from the output
    // happens on every call.
    if (ch->state.exchange(BASS_ACTIVE_STOPPED) != BASS_ACTIVE_STOPPED) {
        // The mixing thread drops the ring and rewinds to what was heard.
        ch->flushFrame.store(ch->position.load());
        ch->flushRequest.store(true);
    }
    if (auto out = CurrentOutput())
        out->RemoveChannel(handle);
    return Ok();
}

// An unknown handle reports stopped, with BASS_ERROR_HANDLE set by Get. A decode channel is
// stopped once it has ended, otherwise stalled or playing. A playback channel that is playing but
// stalled reports stalled.
DWORD BASS_ChannelIsActive(DWORD handle)
{
    auto ch = Get(handle);
    if (!ch)
        return BASS_ACTIVE_STOPPED;
    SetError(BASS_OK);
    if (ch->decode) {
        if (ch->ended.load())
            return BASS_ACTIVE_STOPPED;
        return ch->stalled.load() ? BASS_ACTIVE_STALLED : BASS_ACTIVE_PLAYING;
    }
    int s = ch->state.load();
    if (s == BASS_ACTIVE_PLAYING && ch->stalled.load())
        return BASS_ACTIVE_STALLED;
    return DWORD(s);
}

QWORD BASS_ChannelGetLength(DWORD handle, DWORD mode)
{
    auto ch = Get(handle);
    if (!ch)
        return QWORD(-1);
    // Only byte mode (the low byte of mode) is supported. For example, 44100 frames of stereo
    // 16-bit give 176400 bytes.
    if ((mode & 0xFF) != BASS_POS_BYTE) {
        SetError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    int64_t len = ch->Source()->Length();
    if (len < 0) {
        SetError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    SetError(BASS_OK);
    return QWORD(len) * QWORD(ch->frameBytes);
}

QWORD BASS_StreamGetFilePosition(HSTREAM handle, DWORD mode)
{
    auto ch = Get(handle);
    if (!ch)
        return QWORD(-1);
    uint64_t downloaded = 0, size = 0;
    // Only the downloaded byte count and the total size are supported, and only when the source
    // reports them.
    if ((mode != BASS_FILEPOS_DOWNLOAD && mode != BASS_FILEPOS_END) ||
        !ch->Source()->DownloadBytes(&downloaded, &size)) {
        SetError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    SetError(BASS_OK);
    return mode == BASS_FILEPOS_DOWNLOAD ? downloaded : size;
}

QWORD BASS_ChannelGetPosition(DWORD handle, DWORD mode)
{
    auto ch = Get(handle);
    if (!ch)
        return QWORD(-1);
    if ((mode & 0xFF) != BASS_POS_BYTE) {
        SetError(BASS_ERROR_NOTAVAIL);
        return QWORD(-1);
    }
    SetError(BASS_OK);
    // While a flush is pending, its target is reported, so a restart or stop is visible at once.
    int64_t p = ch->flushRequest.load() ? ch->flushFrame.load() : ch->position.load();
    return QWORD(std::max<int64_t>(p, 0)) * QWORD(ch->frameBytes);
}

BOOL BASS_ChannelSetPosition(DWORD handle, QWORD pos, DWORD mode)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if ((mode & 0xFF) != BASS_POS_BYTE)
        return Fail(BASS_ERROR_NOTAVAIL);
    if (pos > QWORD(INT64_MAX))
        return Fail(BASS_ERROR_POSITION);
    // Integer division drops any partial frame; for example, byte 10 at 4 bytes per frame seeks to
    // frame 2.
    int64_t frame = int64_t(pos / QWORD(ch->frameBytes));
    DepthGuard depth;
    std::lock_guard<std::recursive_mutex> lock(ch->proc);
    if (!ch->SeekLocked(frame))
        return FALSE;
    // A successful seek cancels a pending flush, so an earlier Stop's rewind does not overwrite
    // it.
    ch->flushRequest.store(false);
    return Ok();
}

double BASS_ChannelBytes2Seconds(DWORD handle, QWORD pos)
{
    auto ch = Get(handle);
    if (!ch)
        return -1.0;
    if (pos == QWORD(-1)) {
        SetError(BASS_ERROR_ILLPARAM);
        return -1.0;
    }
    SetError(BASS_OK);
    // The byte count is truncated to whole frames; for example, 176400 bytes at 4 bytes per frame
    // and 44100 Hz give 1.0 s.
    return double(pos / QWORD(ch->frameBytes)) / double(ch->format.sampleRate);
}

QWORD BASS_ChannelSeconds2Bytes(DWORD handle, double pos)
{
    auto ch = Get(handle);
    if (!ch)
        return QWORD(-1);
    if (!(pos >= 0.0) || !std::isfinite(pos)) {
        SetError(BASS_ERROR_ILLPARAM);
        return QWORD(-1);
    }
    SetError(BASS_OK);
    // The result is rounded to the nearest whole frame. Negative, NaN and infinite values are
    // rejected.
    return QWORD(std::llround(pos * double(ch->format.sampleRate))) * QWORD(ch->frameBytes);
}

BOOL BASS_ChannelGetAttribute(DWORD handle, DWORD attrib, float* value)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (!value)
        return Fail(BASS_ERROR_ILLPARAM);
    switch (attrib) {
    case BASS_ATTRIB_VOL: *value = ch->volume.load(); break;
    case BASS_ATTRIB_FREQ: {
        float f = ch->freq.load();
        *value = f > 0 ? f : float(ch->format.sampleRate);
        break;
    }
    case BASS_ATTRIB_BUFFER: *value = ch->bufferShare.load(); break;
    case BASS_ATTRIB_BITRATE: *value = ch->Source()->Bitrate(); break;
    case BASS_ATTRIB_VBR: *value = ch->Source()->IsVbr() ? 1.0f : 0.0f; break;
    default:
        if (!ch->Source()->GetAttribute(attrib, value))
            return Fail(BASS_ERROR_ILLTYPE);
    }
    return Ok();
}

BOOL BASS_ChannelSetAttribute(DWORD handle, DWORD attrib, float value)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (std::isnan(value))
        return Fail(BASS_ERROR_ILLPARAM);
    switch (attrib) {
    case BASS_ATTRIB_VOL: ch->volume.store(std::clamp(value, 0.0f, 100.0f)); break;
    case BASS_ATTRIB_FREQ: {
        float nominal = float(ch->format.sampleRate);
        // 0 restores the stream's own rate; the resampler takes 1/64..64 times it.
        ch->freq.store(value <= 0.0f ? 0.0f : std::clamp(value, std::max(100.0f, nominal / 64.0f), nominal * 64.0f));
        break;
    }
    case BASS_ATTRIB_BUFFER: ch->bufferShare.store(std::clamp(value, 0.0f, 1.0f)); break;
    case BASS_ATTRIB_BITRATE:
    // These two are read-only.
    case BASS_ATTRIB_VBR: return Fail(BASS_ERROR_ILLTYPE);
    default:
        if (!ch->Source()->SetAttribute(attrib, value))
            return Fail(BASS_ERROR_ILLTYPE);
    }
    return Ok();
}

BOOL BASS_ChannelGetInfo(DWORD handle, BASS_CHANNELINFO* info)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    if (!info)
        return Fail(BASS_ERROR_ILLPARAM);
    info->freq = DWORD(ch->format.sampleRate);
    info->chans = DWORD(ch->format.channels);
    info->flags = (ch->isFloat ? BASS_SAMPLE_FLOAT : 0) | (ch->decode ? BASS_STREAM_DECODE : 0) |
                  (ch->format.channels == 1 ? BASS_SAMPLE_MONO : 0);
    info->ctype = ch->format.ctype;
    info->origres = DWORD(ch->format.originalBits);
    info->filename = ch->Source()->FileName();
    return Ok();
}

DWORD BASS_ChannelGetData(DWORD handle, void* buffer, DWORD length)
{
    auto ch = Get(handle);
    if (!ch)
        return DWORD(-1);
    // A playback channel answers only BASS_DATA_AVAILABLE, giving the frames between ringRead and
    // ringWrite in bytes.
    if (!ch->decode) {
        if (length == BASS_DATA_AVAILABLE) {
            SetError(BASS_OK);
            int64_t have = ch->ringWrite - ch->ringRead;  // a glance, not a promise
            return DWORD(std::max<int64_t>(have, 0) * ch->frameBytes);
        }
        SetError(BASS_ERROR_NOTAVAIL);
        return DWORD(-1);
    }
    if (!buffer) {
        SetError(BASS_ERROR_ILLPARAM);
        return DWORD(-1);
    }
    const bool wantFloat = (length & BASS_DATA_FLOAT) || ch->isFloat;
    // The low 28 bits give the byte count, rounded down to whole frames; for example, 1000 bytes
    // of stereo 16-bit is 250 frames. A request smaller than one frame returns 0 with no error.
    const DWORD bytes = length & 0x0FFFFFFF;
    const int chans = ch->format.channels;
    const DWORD frameBytes = DWORD(chans) * (wantFloat ? 4 : 2);
    int64_t frames = bytes / frameBytes;
    if (frames == 0) {
        SetError(BASS_OK);
        return 0;
    }
    int64_t got;
    bool fireEnd = false;
    {
        std::lock_guard<std::recursive_mutex> lock(ch->proc);
        if (wantFloat) {
            got = ch->ReadDecoded(static_cast<float*>(buffer), frames, &fireEnd);
        } else {
            // A per-thread buffer that only grows and is reused across calls.
            thread_local std::vector<float> tmp;
            if (tmp.size() < size_t(frames) * size_t(chans))
                tmp.resize(size_t(frames) * size_t(chans));
            got = ch->ReadDecoded(tmp.data(), frames, &fireEnd);
            auto* out = static_cast<int16_t*>(buffer);
            // The got > 0 test skips conversion when the read returned kSourceEnded.
            for (int64_t i = 0; got > 0 && i < got * chans; ++i) {
                out[i] = int16_t(std::lrint(std::clamp(tmp[size_t(i)], -1.0f, 1.0f) * 32767.0f));
            }
        }
    }
    // The end sync is dispatched after the proc lock is released, and it may run inline.
    if (fireEnd)
        ch->DispatchSyncs(BASS_SYNC_END, 0, true);
    if (got == kSourceEnded) {
        SetError(BASS_ERROR_ENDED);
        return DWORD(-1);
    }
    SetError(BASS_OK);
    return DWORD(got) * frameBytes;
}

const char* BASS_ChannelGetTags(DWORD handle, DWORD tags)
{
    auto ch = Get(handle);
    if (!ch)
        return nullptr;
    const char* t = ChannelTags(*ch, tags);
    SetError(t ? BASS_OK : BASS_ERROR_NOTAVAIL);
    return t;
}

HSYNC BASS_ChannelSetSync(DWORD handle, DWORD type, QWORD param, SYNCPROC* proc, void* user)
{
    auto ch = Get(handle);
    if (!ch)
        return 0;
    if (!proc) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    // The ONETIME flag is stripped; only END, META, DOWNLOAD and FREE are accepted.
    DWORD base = type & ~DWORD(BASS_SYNC_ONETIME);
    if (base != BASS_SYNC_END && base != BASS_SYNC_META && base != BASS_SYNC_DOWNLOAD && base != BASS_SYNC_FREE) {
        SetError(BASS_ERROR_ILLTYPE);
        return 0;
    }
    SyncEntry s;
    s.handle = NewHandle();
    s.type = base;
    s.onetime = (type & BASS_SYNC_ONETIME) != 0;
    s.proc = proc;
    s.user = user;
    bool fireNow = false;
    {
        // Decided under the lock the source's report takes, so the sync fires
        // exactly once whichever comes first.
        std::lock_guard<std::mutex> lock(ch->small);
        fireNow = base == BASS_SYNC_DOWNLOAD && ch->downloadDone;
        if (fireNow && s.onetime)
            s.fired = true;
        ch->syncs.push_back(s);
    }
    // The job is queued, not run inline, and its data is left at the default.
    if (fireNow) {
        SyncJob job;
        job.sync = s.handle;
        job.channel = ch->handle;
        job.proc = proc;
        job.user = user;
        job.onetime = s.onetime;
        job.owner = ch;
        QueueSync(job);
    }
    SetError(BASS_OK);
    return s.handle;
}

BOOL BASS_ChannelRemoveSync(DWORD handle, HSYNC sync)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    std::lock_guard<std::mutex> lock(ch->small);
    // Erases the first entry with the matching handle.
    for (size_t i = 0; i < ch->syncs.size(); ++i) {
        if (ch->syncs[i].handle == sync) {
            ch->syncs.erase(ch->syncs.begin() + long(i));
            return Ok();
        }
    }
    return Fail(BASS_ERROR_HANDLE);
}

// The new entry is inserted by priority under the proc lock. Because that lock is recursive, a
// callback already running under it on the same thread can attach.
HDSP BASS_ChannelSetDSP(DWORD handle, DSPPROC* proc, void* user, int priority)
{
    auto ch = Get(handle);
    if (!ch)
        return 0;
    if (!proc) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    DspEntry e;
    e.handle = NewHandle();
    e.priority = priority;
    e.proc = proc;
    e.user = user;
    DWORD h = e.handle;
    {
        DepthGuard depth;
        std::lock_guard<std::recursive_mutex> lock(ch->proc);
        InsertSorted(*ch, std::move(e));
    }
    SetError(BASS_OK);
    return h;
}

// The match requires the entry's kind to agree with fx, so a DSP handle cannot remove an effect or
// the reverse. Taps are never matched here and are removed only by RemoveChannelTap. A removed
// effect is unregistered, so FindFx no longer finds it.
static BOOL RemoveEntry(DWORD handle, DWORD entry, bool fx)
{
    auto ch = Get(handle);
    if (!ch)
        return FALSE;
    DepthGuard depth;
    std::lock_guard<std::recursive_mutex> lock(ch->proc);
    for (auto& d : ch->dsps) {
        if (d.handle == entry && !d.removed && !d.tap && (d.fx != nullptr) == fx) {
            // Inside the pass (a processor removing itself or another) the entry
            // is skipped from now on and erased once the pass is over.
            d.removed = true;
            if (ch->dspIterating == 0)
                ch->CompactDsps();
            if (fx)
                UnregisterHandle(entry);
            return Ok();
        }
    }
    return Fail(BASS_ERROR_HANDLE);
}

BOOL BASS_ChannelRemoveDSP(DWORD handle, HDSP dsp) { return RemoveEntry(handle, dsp, false); }

HFX BASS_ChannelSetFX(DWORD handle, DWORD type, int priority)
{
    auto ch = Get(handle);
    if (!ch)
        return 0;
    size_t blockSize = 0;
    // The type lookup also gives the size of the parameter block used by the set and get calls. A
    // factory that yields nothing is reported as BASS_ERROR_MEM.
    FxFactory factory = FindFxType(type, &blockSize);
    if (!factory) {
        SetError(BASS_ERROR_ILLTYPE);
        return 0;
    }
    auto entry = std::make_shared<FxEntry>();
    entry->fx = factory(type);
    if (!entry->fx) {
        SetError(BASS_ERROR_MEM);
        return 0;
    }
    // The effect is prepared for the channel's rate and channel count before it can be reached by
    // a processing pass.
    entry->fx->Prepare(ch->format.sampleRate, ch->format.channels);
    entry->handle = NewHandle();
    entry->type = type;
    entry->blockSize = blockSize;
    entry->channel = ch;
    DspEntry e;
    e.handle = entry->handle;
    e.priority = priority;
    e.fx = entry;
    {
        DepthGuard depth;
        std::lock_guard<std::recursive_mutex> lock(ch->proc);
        InsertSorted(*ch, std::move(e));
    }
    RegisterFx(entry);
    SetError(BASS_OK);
    return entry->handle;
}

BOOL BASS_ChannelRemoveFX(DWORD handle, HFX fx) { return RemoveEntry(handle, fx, true); }

BOOL BASS_FXSetParameters(HFX handle, const void* params)
{
    auto fx = FindFx(handle);
    if (!fx)
        return Fail(BASS_ERROR_HANDLE);
    if (!params)
        return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> lock(fx->paramLock);
    const auto* p = static_cast<const unsigned char*>(params);
    // Exactly blockSize bytes are copied from params and kept, so the get call can return them
    // verbatim.
    fx->lastBlock.assign(p, p + fx->blockSize);
    fx->fx->SetParameters(params);
    return Ok();
}

BOOL BASS_FXGetParameters(HFX handle, void* params)
{
    auto fx = FindFx(handle);
    if (!fx)
        return Fail(BASS_ERROR_HANDLE);
    if (!params)
        return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> lock(fx->paramLock);
    // Returns the last block set, if any; otherwise the effect reports its own parameters.
    if (!fx->lastBlock.empty()) {
        std::memcpy(params, fx->lastBlock.data(), fx->blockSize);
    } else {
        fx->fx->GetParameters(params);
    }
    return Ok();
}

}  // extern "C"

namespace velmora::audio {

// A tap is recorded twice: in taps under tapLock, and as a processing entry under the proc lock. A
// null tap on a valid channel gives BASS_ERROR_ILLPARAM.
DWORD AddChannelTap(DWORD channel, std::shared_ptr<ChannelTap> tap, int priority)
{
    auto ch = FindChannel(channel);
    if (!ch || !tap) {
        SetError(ch ? BASS_ERROR_ILLPARAM : BASS_ERROR_HANDLE);
        return 0;
    }
    DWORD id = NewHandle();
    {
        std::lock_guard<std::mutex> lock(ch->tapLock);
        ch->taps.push_back({id, tap});
    }
    DspEntry e;
    e.handle = id;
    e.priority = priority;
    e.tap = std::move(tap);
    {
        DepthGuard depth;
        std::lock_guard<std::recursive_mutex> lock(ch->proc);
        InsertSorted(*ch, std::move(e));
    }
    SetError(BASS_OK);
    return id;
}

bool RestartProcStream(HSTREAM handle, const std::function<void()>& reposition)
{
    auto ch = FindChannel(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE);
    DepthGuard depth;
    // The restart and the reposition callback both run while the proc lock is still held.
    std::lock_guard<std::recursive_mutex> lock(ch->proc);
    if (!ch->RestartLocked())
        return false;
    // A Stop's rewind to what was heard is overtaken by the new start.
    ch->flushRequest.store(false);
    reposition();
    return Ok();
}

bool RemoveChannelTap(DWORD channel, DWORD tapId)
{
    auto ch = FindChannel(channel);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE);
    // The taps list is checked first; an unknown id fails before the processing list is touched.
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(ch->tapLock);
        for (size_t i = 0; i < ch->taps.size(); ++i) {
            if (ch->taps[i].id == tapId) {
                ch->taps.erase(ch->taps.begin() + long(i));
                found = true;
                break;
            }
        }
    }
    if (!found)
        return Fail(BASS_ERROR_HANDLE);
    DepthGuard depth;
    std::lock_guard<std::recursive_mutex> lock(ch->proc);
    for (auto& d : ch->dsps) {
        if (d.handle == tapId && d.tap) {
            // As in RemoveEntry, the entry is erased only once no pass is running.
            d.removed = true;
            if (ch->dspIterating == 0)
                ch->CompactDsps();
            break;
        }
    }
    return Ok();
}

}  // namespace velmora::audio
