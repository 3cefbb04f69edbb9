// Engine-wide calls: configuration, devices, start and stop, plug-ins,
// stream creation and freeing, and the add-on families not built yet
// (encoders: encoder_*.cpp).
#include <shlwapi.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "platform/audio/encoder.h"
#include "platform/audio/engine_internal.h"

using namespace velmora::audio;

namespace velmora::audio {

namespace {

// The output opened by BASS_Init; replaced only by BASS_Init/BASS_Free (UI
// thread), read by any thread under gOutputLock.
std::mutex gOutputLock;
std::shared_ptr<Output> gOutput;
// Device number of gOutput. It is -2 while no output is open, so BASS_GetDeviceInfo never marks a
// device as initialised then.
int gOutputDevice = -2;
// Serialises BASS_Init and BASS_Free against each other.
std::mutex gInitLock;

// Freed channels, for AudioWaitCallbacksIdle (under gFreedLock).
std::mutex gFreedLock;
// Weak references, so this map never keeps a freed channel alive. Expired entries are dropped in
// RememberFreed.
std::unordered_map<DWORD, std::weak_ptr<Channel>> gFreed;

}  // namespace

// With BASS_UNICODE the argument is already wide; otherwise it is converted from the ANSI code
// page. The first call measures the length including the terminator, so n - 1 characters are
// allocated. A null argument or a failed conversion gives an empty string.
std::wstring PathArg(const void* file, DWORD flags)
{
    if (!file)
        return {};
    if (flags & BASS_UNICODE)
        return static_cast<const wchar_t*>(file);
    const char* a = static_cast<const char*>(file);
    int n = MultiByteToWideChar(CP_ACP, 0, a, -1, nullptr, 0);
    std::wstring w(size_t(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1)
        MultiByteToWideChar(CP_ACP, 0, a, -1, w.data(), n);
    return w;
}

// Returns a shared reference, so a caller keeps the output alive even if BASS_Free resets gOutput
// meanwhile.
std::shared_ptr<Output> CurrentOutput()
{
    std::lock_guard<std::mutex> lock(gOutputLock);
    return gOutput;
}

void RememberFreed(const std::shared_ptr<Channel>& ch)
{
    std::lock_guard<std::mutex> lock(gFreedLock);
    // Expired entries are pruned before adding, so the map holds only channels still referenced
    // somewhere. A reused handle overwrites its old entry.
    for (auto it = gFreed.begin(); it != gFreed.end();) {
        if (it->second.expired())
            it = gFreed.erase(it);
        else
            ++it;
    }
    gFreed[ch->handle] = ch;
}

void ReleaseEngineAtExit()
{
    // Runs at process exit through atexit. It frees every stream, then waits up to 3 s for live
    // channels to reach zero, then waits for encoders and decoders.
    for (DWORD h : AllChannelHandles())
        BASS_StreamFree(h);
    // Freed channels are torn down on the engine thread (or by the mixing
    // thread's last reference), which the exit would otherwise kill midway.
    constexpr ULONGLONG kTeardownMs = 3000;
    const ULONGLONG start = GetTickCount64();
    while (LiveChannelCount() > 0 && GetTickCount64() - start < kTeardownMs)
        Sleep(5);
    WaitForEncodersToFinish(kEncoderExitWaitMs);
    WaitForDecodersToWindDown();
}

void ReleaseEngineAtProcessExit()
{
    static std::once_flag once;
    // call_once makes sure atexit is registered only once, however often this is called.
    std::call_once(once, [] { std::atexit(ReleaseEngineAtExit); });
}

bool AudioWaitCallbacksIdle(HSTREAM freedHandle, DWORD timeoutMs)
{
    std::shared_ptr<Channel> ch;
    {
        std::lock_guard<std::mutex> lock(gFreedLock);
        auto it = gFreed.find(freedHandle);
        if (it != gFreed.end())
            ch = it->second.lock();
    }
    // A handle that was never freed, or whose channel is already destroyed, counts as idle.
    if (!ch)
        return true;
    DWORD start = GetTickCount();
    while (ch->callbacksRunning.load() > 0) {
        // Unsigned tick subtraction stays correct when GetTickCount wraps around.
        if (GetTickCount() - start >= timeoutMs)
            return false;
        Sleep(1);
    }
    return true;
}

HSTREAM CreateSourceStream(std::unique_ptr<StreamSource> source, DWORD flags)
{
    if (!source) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    bool decode = (flags & BASS_STREAM_DECODE) != 0;
    if (!decode && !CurrentOutput()) {
        SetError(BASS_ERROR_INIT);
        return 0;
    }
    SourceFormat f = source->Format();
    // Only 1 to 8 channels and 1 to 384000 Hz are accepted.
    if (f.channels < 1 || f.channels > 8 || f.sampleRate < 1 || f.sampleRate > 384000) {
        SetError(BASS_ERROR_FORMAT);
        return 0;
    }
    DWORD h = NewHandle();
    // Only the DECODE and SAMPLE_FLOAT flags reach the channel. Attach runs before
    // RegisterChannel.
    auto ch = std::make_shared<Channel>(h, std::move(source), flags & (BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT));
    ch->Source()->Attach(ch.get());
    RegisterChannel(ch);
    SetError(BASS_OK);
    return h;
}

const char* ChannelTags(Channel& ch, DWORD type)
{
    if (const char* t = ch.Source()->Tags(type))
        return t;
    std::lock_guard<std::mutex> lock(ch.tagLock);
    // File tags are read at most once per channel, on first request and under tagLock.
    // fileTagsRead is set even when no reader exists, so later calls never retry.
    if (!ch.fileTagsRead && !ch.fileName.empty()) {
        ch.fileTagsRead = true;
        if (FileTagReader reader = GetFileTagReader())
            reader(ch.fileName.c_str(), &ch.fileTags);
    }
    for (auto& b : ch.fileTags) {
        if (b.type == type)
            return b.bytes.c_str();
    }
    return nullptr;
}

HSTREAM CreateFileStream(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags,
                         const std::function<std::unique_ptr<StreamSource>(const std::wstring&, int*)>& open)
{
    if (mem || !file) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    // Only whole files are supported; any offset or length gives NOTAVAIL.
    if (offset != 0 || length != 0) {
        SetError(BASS_ERROR_NOTAVAIL);
        return 0;
    }
    if (!(flags & BASS_STREAM_DECODE) && !CurrentOutput()) {
        SetError(BASS_ERROR_INIT);
        return 0;
    }
    std::wstring path = PathArg(file, flags);
    int err = BASS_OK;
    auto src = open(path, &err);
    if (!src) {
        SetError(err);
        return 0;
    }
    HSTREAM h = CreateSourceStream(std::move(src), flags);
    if (h) {
        if (auto ch = FindChannel(h)) {
            std::lock_guard<std::mutex> lock(ch->tagLock);
            // Storing the path after creation is what lets ChannelTags read file tags later.
            ch->fileName = path;
        }
    }
    return h;
}

}  // namespace velmora::audio

extern "C" {

BOOL BASS_SetConfig(DWORD option, DWORD value)
{
    Config& c = GetConfig();
    switch (option) {
    // Values are clamped rather than rejected. A buffer of 2 becomes 10 ms and 9000 becomes 5000;
    // a huge DWORD turns negative through int() and clamps to the minimum.
    case BASS_CONFIG_BUFFER: c.bufferMs.store(std::clamp<int>(int(value), 10, 5000)); break;
    case BASS_CONFIG_UPDATEPERIOD: c.updatePeriodMs.store(std::clamp<int>(int(value), 5, 500)); break;
    case BASS_CONFIG_CURVE_VOL: c.curveVol.store(value != 0); break;
    case BASS_CONFIG_NET_TIMEOUT:
    case BASS_CONFIG_NET_BUFFER:
    case BASS_CONFIG_NET_PREBUF: SetNetValue(option, value); break;
    case BASS_CONFIG_MIDI_VOICES: c.midiVoices.store(std::clamp<int>(int(value), 1, 1000)); break;
    default: return Fail(BASS_ERROR_ILLTYPE);
    }
    return Ok();
}

DWORD BASS_GetConfig(DWORD option)
{
    Config& c = GetConfig();
    NetConfig n = GetNetConfig();
    // The error is set to OK first, so only an unknown option reports failure, with DWORD(-1) as
    // the result.
    SetError(BASS_OK);
    switch (option) {
    case BASS_CONFIG_BUFFER: return DWORD(c.bufferMs.load());
    case BASS_CONFIG_UPDATEPERIOD: return DWORD(c.updatePeriodMs.load());
    case BASS_CONFIG_CURVE_VOL: return c.curveVol.load() ? 1 : 0;
    case BASS_CONFIG_NET_TIMEOUT: return n.timeoutMs;
    case BASS_CONFIG_NET_BUFFER: return n.bufferMs;
    case BASS_CONFIG_NET_PREBUF: return n.prebufPercent;
    case BASS_CONFIG_MIDI_VOICES: return DWORD(c.midiVoices.load());
    default: SetError(BASS_ERROR_ILLTYPE); return DWORD(-1);
    }
}

BOOL BASS_SetConfigPtr(DWORD option, const void* value)
{
    if (option != BASS_CONFIG_NET_AGENT)
        return Fail(BASS_ERROR_ILLTYPE);
    SetNetAgent(static_cast<const char*>(value));
    return Ok();
}

BOOL BASS_GetDeviceInfo(DWORD device, BASS_DEVICEINFO* info)
{
    if (!info)
        return Fail(BASS_ERROR_ILLPARAM);
    int current;
    {
        std::lock_guard<std::mutex> lock(gOutputLock);
        current = gOutput ? gOutputDevice : -2;
    }
    // Device 0 is the null output and is always listed as enabled.
    if (device == 0) {
        info->name = "No sound";
        info->driver = nullptr;
        info->flags = BASS_DEVICE_ENABLED | (current == 0 ? BASS_DEVICE_INIT : 0);
        return Ok();
    }
    // A listing starts at 1: look at the endpoints afresh then.
    if (device == 1)
        RefreshDevices();
    if (!DescribeDevice(device, info))
        return Fail(BASS_ERROR_DEVICE);
    if (current == int(device))
        info->flags |= BASS_DEVICE_INIT;
    return Ok();
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND win, const void* clsid)
{
    std::lock_guard<std::mutex> initLock(gInitLock);
    if (CurrentOutput())
        return Fail(BASS_ERROR_ALREADY);
    // A rate in range is stored even if initialisation then fails; any other value leaves the
    // previous rate.
    if (freq >= 8000 && freq <= 192000)
        GetConfig().initRate.store(int(freq));
    // -1 means the default endpoint; anything below it is rejected.
    if (device < -1)
        return Fail(BASS_ERROR_DEVICE);
    std::shared_ptr<Output> out;
    if (device == 0) {
        out = CreateNullOutput();
    } else {
        RefreshDevices();
        if (device == -1) {
            // No endpoint at all: nothing to open.
            auto devs = DeviceSnapshot();
            bool any = std::any_of(devs.begin(), devs.end(), [](const DeviceEntry& d) { return d.enabled; });
            if (!any)
                return Fail(BASS_ERROR_DEVICE);
        }
        out = CreateWasapiOutput(device);
        if (!out)
            return Fail(BASS_ERROR_DEVICE);
    }
    if (!out->Start())
        return Fail(device == 0 ? BASS_ERROR_DRIVER : WasapiStartError(out.get()));
    {
        // The output is published only after Start succeeds, so CurrentOutput never returns one
        // that failed to start.
        std::lock_guard<std::mutex> lock(gOutputLock);
        gOutput = out;
        gOutputDevice = device;
    }
    return Ok();
}

BOOL BASS_Free(void)
{
    std::lock_guard<std::mutex> initLock(gInitLock);
    std::shared_ptr<Output> out = CurrentOutput();
    if (!out)
        return Fail(BASS_ERROR_INIT);
    // Every stream is freed while the output still runs; only then is it stopped and cleared.
    for (DWORD h : AllChannelHandles())
        BASS_StreamFree(h);
    out->Stop();
    {
        std::lock_guard<std::mutex> lock(gOutputLock);
        gOutput.reset();
        gOutputDevice = -2;
    }
    return Ok();
}

HPLUGIN BASS_PluginLoad(const void* file, DWORD flags)
{
    std::wstring path = PathArg(file, flags);
    // Only full paths, so nothing is ever found through the search path.
    if (path.empty() || PathIsRelativeW(path.c_str())) {
        SetError(BASS_ERROR_FILEOPEN);
        return 0;
    }
    // Directories and missing files fail as FILEOPEN; an existing file still ends in FILEFORM
    // below.
    DWORD attr = GetFileAttributesW(path.c_str());
    if (attr == INVALID_FILE_ATTRIBUTES || (attr & FILE_ATTRIBUTE_DIRECTORY)) {
        SetError(BASS_ERROR_FILEOPEN);
        return 0;
    }
    // The engine has no foreign plug-in format: the file is never loaded.
    SetError(BASS_ERROR_FILEFORM);
    return 0;
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, QWORD offset, QWORD length, DWORD flags)
{
    return CreateFileStream(mem, file, offset, length, flags, [&](const std::wstring& path, int* error) {
        // MIDI files are known by their first bytes and go to the synthesiser.
        return IsMidiFile(path) ? OpenMidiSource(path, flags & ~DWORD(BASS_MIDI_SINCINTER), 0, error)
                                : OpenFileSource(path, error);
    });
}

static HSTREAM CreateUrl(bool aac, const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    if (!url) {
        SetError(BASS_ERROR_ILLPARAM);
        return 0;
    }
    UrlStreamOpener opener = FindUrlOpener(aac);
    if (!opener) {
        SetError(BASS_ERROR_FILEFORM);
        return 0;
    }
    if (!(flags & BASS_STREAM_DECODE) && !CurrentOutput()) {
        SetError(BASS_ERROR_INIT);
        return 0;
    }
    // If the opener fails without setting an error, UNKNOWN is reported.
    int err = BASS_ERROR_UNKNOWN;
    auto src = opener(url, offset, flags, proc, user, &err);
    if (!src) {
        SetError(err);
        return 0;
    }
    return CreateSourceStream(std::move(src), flags);
}

HSTREAM BASS_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    return CreateUrl(false, url, offset, flags, proc, user);
}

HSTREAM BASS_AAC_StreamCreateURL(const char* url, DWORD offset, DWORD flags, DOWNLOADPROC* proc, void* user)
{
    return CreateUrl(true, url, offset, flags, proc, user);
}

HSTREAM BASS_StreamCreate(DWORD freq, DWORD chans, DWORD flags, STREAMPROC* proc, void* user)
{
    if (!proc || freq < 1 || freq > 384000 || chans < 1 || chans > 8) {
        // A missing proc is reported as ILLPARAM; a bad rate or channel count is reported as
        // FORMAT.
        SetError(proc ? BASS_ERROR_FORMAT : BASS_ERROR_ILLPARAM);
        return 0;
    }
    return CreateSourceStream(CreateProcSource(freq, chans, (flags & BASS_SAMPLE_FLOAT) != 0, proc, user), flags);
}

HSTREAM BASS_FX_TempoCreate(DWORD chan, DWORD flags)
{
    auto src = FindChannel(chan);
    if (!src) {
        SetError(BASS_ERROR_HANDLE);
        return 0;
    }
    if (!src->decode) {
        SetError(BASS_ERROR_DECODE);
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(src->proc);
        // A source feeds at most one tempo stream. The claim is made under src->proc, so a second
        // BASS_FX_TempoCreate on the same channel gets ALREADY.
        if (src->usedByTempo) {
            SetError(BASS_ERROR_ALREADY);
            return 0;
        }
        src->usedByTempo = true;
    }
    HSTREAM h = CreateSourceStream(CreateTempoSource(src), flags & (BASS_STREAM_DECODE | BASS_SAMPLE_FLOAT));
    if (!h) {
        // The creation error is saved first and set again after the claim is released, so the
        // caller sees why creation failed.
        int err = BASS_ErrorGetCode();
        std::lock_guard<std::recursive_mutex> lock(src->proc);
        src->usedByTempo = false;
        SetError(err);
        return 0;
    }
    if (flags & BASS_FX_FREESOURCE) {
        if (auto ch = FindChannel(h))
            ch->freeWithMe = chan;
    }
    return h;
}

BOOL BASS_StreamFree(HSTREAM handle)
{
    // TakeChannel removes the handle, so freeing the same handle twice fails with HANDLE the
    // second time.
    std::shared_ptr<Channel> ch = TakeChannel(handle);
    if (!ch)
        return Fail(BASS_ERROR_HANDLE);
    ch->freed.store(true);
    ch->state.store(BASS_ACTIVE_STOPPED);
    if (auto out = CurrentOutput())
        out->RemoveChannel(handle);
    std::vector<TapEntry> taps;
    {
        std::lock_guard<std::mutex> lock(ch->tapLock);
        // Taps are swapped out under tapLock but notified after it is released.
        taps.swap(ch->taps);
    }
    for (auto& t : taps)
        t.tap->OnChannelFreed();
    DWORD child = ch->freeWithMe;
    // RememberFreed runs before Retire, so AudioWaitCallbacksIdle can find the channel while it
    // winds down.
    RememberFreed(ch);
    Retire(std::move(ch));
    // The chained source is freed last, through the same path.
    if (child)
        BASS_StreamFree(child);
    return Ok();
}

}  // extern "C"
