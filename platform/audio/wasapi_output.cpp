// WASAPI render endpoints: the device list and the shared-mode, event-driven
// output whose thread is the mixing thread.
#include <windows.h>

#include <avrt.h>
#include <audioclient.h>
#include <mmdeviceapi.h>
#include <propkey.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/audio/device_fill.h"
#include "platform/audio/engine_internal.h"
#include "platform/audio/engine_stats.h"
#include "platform/audio/wine_path.h"

namespace velmora::audio {

namespace {

// The endpoint's friendly name (the system's device property key).
const PROPERTYKEY kDeviceFriendlyName = {{0xa45c254e, 0xdf1c, 0x4efd, {0x80, 0x20, 0x67, 0xd1, 0x46, 0xa8, 0x50, 0xe0}},
                                         14};

// The endpoints seen in this run, numbered from 1 in the order first seen;
// entries are never removed (a vanished endpoint is marked disabled), so the
// numbers and the name pointers handed out stay valid. Any thread, under
// gDeviceLock.
std::mutex gDeviceLock;
std::deque<DeviceEntry> gDevices;

template <class T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

struct ComScope {
    ComScope() { hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED); }
    ~ComScope()
    {
        if (SUCCEEDED(hr))
            CoUninitialize();
    }
    HRESULT hr;
};

std::wstring EndpointId(IMMDevice* dev)
{
    std::wstring out;
    LPWSTR id = nullptr;
    if (SUCCEEDED(dev->GetId(&id)) && id) {
        out = id;
        CoTaskMemFree(id);
    }
    return out;
}

std::wstring FriendlyName(IMMDevice* dev)
{
    std::wstring out;
    IPropertyStore* props = nullptr;
    if (SUCCEEDED(dev->OpenPropertyStore(STGM_READ, &props))) {
        PROPVARIANT v;
        PropVariantInit(&v);
        if (SUCCEEDED(props->GetValue(kDeviceFriendlyName, &v)) && v.vt == VT_LPWSTR && v.pwszVal)
            out = v.pwszVal;
        PropVariantClear(&v);
        props->Release();
    }
    return out;
}

}  // namespace

void RefreshDevices()
{
    ComScope com;
    IMMDeviceEnumerator* en = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&en)))) {
        return;
    }
    std::wstring defaultId;
    IMMDevice* def = nullptr;
    if (SUCCEEDED(en->GetDefaultAudioEndpoint(eRender, eConsole, &def))) {
        defaultId = EndpointId(def);
        SafeRelease(def);
    }
    struct Found {
        std::wstring id, name;
    };
    std::vector<Found> found;
    IMMDeviceCollection* coll = nullptr;
    if (SUCCEEDED(en->EnumAudioEndpoints(eRender, DEVICE_STATE_ACTIVE, &coll))) {
        UINT count = 0;
        coll->GetCount(&count);
        for (UINT i = 0; i < count; ++i) {
            IMMDevice* dev = nullptr;
            if (FAILED(coll->Item(i, &dev)))
                continue;
            found.push_back({EndpointId(dev), FriendlyName(dev)});
            SafeRelease(dev);
        }
        SafeRelease(coll);
    }
    SafeRelease(en);

    std::lock_guard<std::mutex> lock(gDeviceLock);
    for (auto& d : gDevices) {
        d.enabled = false;
        d.isDefault = false;
    }
    for (auto& f : found) {
        auto it = std::find_if(gDevices.begin(), gDevices.end(), [&](const DeviceEntry& d) { return d.id == f.id; });
        if (it == gDevices.end()) {
            DeviceEntry e;
            e.id = f.id;
            e.name = WideToAnsi(f.name);
            e.idAnsi = WideToAnsi(f.id);
            gDevices.push_back(std::move(e));
            it = gDevices.end() - 1;
        }
        it->enabled = true;
        it->isDefault = f.id == defaultId;
    }
}

std::vector<DeviceEntry> DeviceSnapshot()
{
    std::lock_guard<std::mutex> lock(gDeviceLock);
    return std::vector<DeviceEntry>(gDevices.begin(), gDevices.end());
}

// Fills info for device n >= 1 from the stable list; false past its end.
bool DescribeDevice(DWORD n, BASS_DEVICEINFO* info)
{
    std::lock_guard<std::mutex> lock(gDeviceLock);
    if (n < 1 || n > gDevices.size())
        return false;
    const DeviceEntry& d = gDevices[n - 1];
    info->name = d.name.c_str();
    info->driver = d.idAnsi.c_str();
    info->flags = (d.enabled ? BASS_DEVICE_ENABLED : 0) | (d.isDefault ? BASS_DEVICE_DEFAULT : 0);
    return true;
}

namespace {

// The device buffer. Under Wine the sound driver advances one period per
// timer tick whatever the time, and a sound server stream takes as much ahead
// as the buffer is long: when the process is busy (starting up, decoding) its
// ticks fall behind or run ahead, and a short buffer then fills up and loses
// what comes next, which is the start of a track. A long buffer rides over
// that. Elsewhere the buffer leaves the fill room to grow after a stall to
// its most beyond a period (a buffer of little more than the usual fill kept
// it at 40 ms, so that every stall of a busy machine was heard again). Only a
// short part of either is kept filled (DeviceFill), so that pause, seeks,
// volume and effects are still heard at once.
REFERENCE_TIME DeviceBufferTime()
{
    constexpr REFERENCE_TIME kMs = 10000;
    return TakesWinePath() ? 500 * kMs : (DeviceFill::kMostMs + 50) * kMs;
}

// The mixing thread's clock: Wine's tick count moves in steps of about 16 ms,
// too coarse to tell a late tick from a punctual one.
uint64_t NowMs()
{
    static const int64_t freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return int64_t(f.QuadPart);
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return uint64_t(now.QuadPart / freq * 1000 + now.QuadPart % freq * 1000 / freq);
}

enum class SampleKind { Float32, Int16, Int24In32, Int32 };

class WasapiOutput final : public Output {
public:
    explicit WasapiOutput(std::wstring id) : id_(std::move(id)) {}
    ~WasapiOutput() override { Stop(); }

    bool Start() override
    {
        stop_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        ready_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        if (!stop_ || !ready_)
            return false;
        thread_ = std::thread([this] { Run(); });
        WaitForSingleObject(ready_, INFINITE);
        if (!ok_) {
            thread_.join();
            return false;
        }
        return true;
    }

    void Stop() override
    {
        if (thread_.joinable()) {
            stopping_.store(true);
            SetEvent(stop_);
            thread_.join();
        }
        for (HANDLE* h : {&stop_, &ready_}) {
            if (*h) {
                CloseHandle(*h);
                *h = nullptr;
            }
        }
    }

    int error = BASS_ERROR_DRIVER;

    OutputFacts Facts() const override
    {
        OutputFacts f;
        f.device = true;
        f.waitsForEvent = !polled_;
        f.bufferMs = MsOf(bufferFrames_);
        f.fillMs = MsOf(fillTarget_.load(std::memory_order_relaxed));
        f.fillMostMs = MsOf(fillMost_);
        return f;
    }

private:
    int MsOf(int64_t frames) const { return rate > 0 ? int(frames * 1000 / rate) : 0; }

    bool Open()
    {
        IMMDeviceEnumerator* en = nullptr;
        if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                    reinterpret_cast<void**>(&en)))) {
            return false;
        }
        HRESULT hr = id_.empty() ? en->GetDefaultAudioEndpoint(eRender, eConsole, &device_)
                                 : en->GetDevice(id_.c_str(), &device_);
        SafeRelease(en);
        if (FAILED(hr)) {
            error = BASS_ERROR_DEVICE;
            return false;
        }
        if (FAILED(device_->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, reinterpret_cast<void**>(&client_))))
            return false;
        WAVEFORMATEX* mix = nullptr;
        if (FAILED(client_->GetMixFormat(&mix)) || !mix)
            return false;
        rate = int(mix->nSamplesPerSec);
        channels = mix->nChannels;
        kind_ = SampleKind::Float32;
        bool isFloat = mix->wFormatTag == WAVE_FORMAT_IEEE_FLOAT;
        WORD validBits = mix->wBitsPerSample;
        if (mix->wFormatTag == WAVE_FORMAT_EXTENSIBLE) {
            auto* ext = reinterpret_cast<WAVEFORMATEXTENSIBLE*>(mix);
            isFloat = IsEqualGUID(ext->SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT);
            validBits = ext->Samples.wValidBitsPerSample;
        }
        if (!isFloat) {
            if (mix->wBitsPerSample == 16)
                kind_ = SampleKind::Int16;
            else if (mix->wBitsPerSample == 32 && validBits == 24)
                kind_ = SampleKind::Int24In32;
            else if (mix->wBitsPerSample == 32)
                kind_ = SampleKind::Int32;
            else {
                CoTaskMemFree(mix);
                error = BASS_ERROR_FORMAT;
                return false;
            }
        } else if (mix->wBitsPerSample != 32) {
            CoTaskMemFree(mix);
            error = BASS_ERROR_FORMAT;
            return false;
        }
        REFERENCE_TIME bufferTime = DeviceBufferTime();
        // Under Wine the mixing thread polls (see Run) and registers no event:
        // Wine's sound driver signals it on every tick through its server while
        // holding the driver's lock, so a busy server would hold up both the
        // tick that feeds the sound server and our own look at the device, long
        // enough for the sound server to run dry.
        hr = client_->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                 (polled_ ? 0 : AUDCLNT_STREAMFLAGS_EVENTCALLBACK) | AUDCLNT_STREAMFLAGS_NOPERSIST,
                                 bufferTime, 0, mix, nullptr);
        CoTaskMemFree(mix);
        if (FAILED(hr))
            return false;
        if (!polled_) {
            event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (!event_ || FAILED(client_->SetEventHandle(event_)))
                return false;
        }
        if (FAILED(client_->GetBufferSize(&bufferFrames_)))
            return false;
        if (FAILED(client_->GetService(__uuidof(IAudioRenderClient), reinterpret_cast<void**>(&render_))))
            return false;
        mixBuf_.assign(size_t(bufferFrames_) * size_t(channels), 0.0f);
        REFERENCE_TIME period = 0;
        if (FAILED(client_->GetDevicePeriod(&period, nullptr)) || period <= 0)
            period = 100000;
        fill_ = std::make_unique<DeviceFill>(rate, int64_t(bufferFrames_), int64_t(period) * rate / 10000000, polled_);
        fillTarget_.store(fill_->Target());
        fillMost_ = fill_->Most();
        // Prime with silence so the first period does not underrun.
        const UINT32 prime = UINT32(fill_->Base());
        BYTE* data = nullptr;
        if (SUCCEEDED(render_->GetBuffer(prime, &data)))
            render_->ReleaseBuffer(prime, AUDCLNT_BUFFERFLAGS_SILENT);
        if (FAILED(client_->Start())) {
            error = BASS_ERROR_START;
            return false;
        }
        return true;
    }

    void Close()
    {
        if (client_)
            client_->Stop();
        SafeRelease(render_);
        SafeRelease(client_);
        SafeRelease(device_);
        if (event_) {
            CloseHandle(event_);
            event_ = nullptr;
        }
    }

    void Write(BYTE* data, int frames)
    {
        size_t n = size_t(frames) * size_t(channels);
        switch (kind_) {
        case SampleKind::Float32: std::memcpy(data, mixBuf_.data(), n * sizeof(float)); break;
        case SampleKind::Int16: {
            auto* d = reinterpret_cast<int16_t*>(data);
            for (size_t i = 0; i < n; ++i)
                d[i] = int16_t(std::clamp(mixBuf_[i], -1.0f, 1.0f) * 32767.0f);
            break;
        }
        case SampleKind::Int24In32:
        case SampleKind::Int32: {
            auto* d = reinterpret_cast<int32_t*>(data);
            for (size_t i = 0; i < n; ++i)
                d[i] = int32_t(double(std::clamp(mixBuf_[i], -1.0f, 1.0f)) * 2147483392.0);
            break;
        }
        }
    }

    void Run()
    {
        ComScope com;
        ok_ = Open();
        if (!ok_) {
            Close();
            SetEvent(ready_);
            return;
        }
        SetEvent(ready_);
        DWORD taskIndex = 0;
        HANDLE task = AvSetMmThreadCharacteristicsW(L"Pro Audio", &taskIndex);
        // The fill is short: the mixing thread must come on time on a busy machine.
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
        // Under Wine every wait on an event goes through its server, which other
        // processes can keep busy for tens of milliseconds; a sleep does not, so
        // the device is looked at every 2 ms instead of waiting for its event.
        HANDLE waits[2] = {stop_, event_};
        int timeouts = 0;
        bool lost = false;
        while (!lost) {
            if (polled_) {
                if (stopping_.load())
                    break;
                Sleep(2);
            } else {
                DWORD w = WaitForMultipleObjects(2, waits, FALSE, 200);
                if (w == WAIT_OBJECT_0)
                    break;
                if (w == WAIT_TIMEOUT) {
                    // An endpoint that stops asking without an error for two seconds is
                    // as good as gone (a busy machine can hold it up for a moment).
                    if (++timeouts >= 10)
                        lost = true;
                    continue;
                }
                timeouts = 0;
            }
            UINT32 pad = 0;
            if (FAILED(client_->GetCurrentPadding(&pad))) {
                lost = true;
                break;
            }
            // The fill never asks for more than the buffer has room for.
            const UINT32 avail = UINT32(fill_->Observe(pad, NowMs(), lastCycleAudible_));
            fillTarget_.store(fill_->Target(), std::memory_order_relaxed);
            if (fill_->RanDry())
                CountDeviceUnderrun();
            if (avail == 0)
                continue;
            BYTE* data = nullptr;
            if (FAILED(render_->GetBuffer(avail, &data))) {
                lost = true;
                break;
            }
            padding.store(int64_t(pad) + avail);
            MixCycle(mixBuf_.data(), int(avail));
            Write(data, int(avail));
            render_->ReleaseBuffer(avail, 0);
        }
        if (lost)
            RunClock();
        if (task)
            AvRevertMmThreadCharacteristics(task);
        Close();
    }

    // The endpoint went away: keep the channels moving in real time (positions
    // advance, END syncs fire) until the engine is freed.
    void RunClock()
    {
        LARGE_INTEGER freqQ, t0, now;
        QueryPerformanceFrequency(&freqQ);
        QueryPerformanceCounter(&t0);
        int64_t done = 0;
        int64_t maxFrames = int64_t(mixBuf_.size()) / channels;
        while (WaitForSingleObject(stop_, 10) == WAIT_TIMEOUT) {
            QueryPerformanceCounter(&now);
            int64_t due = (now.QuadPart - t0.QuadPart) * rate / freqQ.QuadPart;
            int64_t n = std::min(due - done, maxFrames);
            if (n <= 0)
                continue;
            padding.store(0);
            MixCycle(mixBuf_.data(), int(n));
            done += n;
            if (due - done > maxFrames)
                done = due;
        }
    }

    std::wstring id_;
    HANDLE stop_ = nullptr;
    HANDLE ready_ = nullptr;
    HANDLE event_ = nullptr;
    std::thread thread_;
    bool ok_ = false;
    IMMDevice* device_ = nullptr;
    IAudioClient* client_ = nullptr;
    IAudioRenderClient* render_ = nullptr;
    UINT32 bufferFrames_ = 0;
    std::unique_ptr<DeviceFill> fill_;     // how much to keep queued (mixing thread)
    std::atomic<int64_t> fillTarget_{0};   // its target, for Facts
    int64_t fillMost_ = 0;                 // set before Start returns
    const bool polled_ = TakesWinePath();  // looked at on a sleep, without its event
    std::atomic<bool> stopping_{false};
    SampleKind kind_ = SampleKind::Float32;
    std::vector<float> mixBuf_;
};

}  // namespace

std::shared_ptr<Output> CreateWasapiOutput(int device)
{
    std::wstring id;
    if (device > 0) {
        std::lock_guard<std::mutex> lock(gDeviceLock);
        if (size_t(device) > gDevices.size() || !gDevices[size_t(device) - 1].enabled)
            return nullptr;
        id = gDevices[size_t(device) - 1].id;
    }
    return std::make_shared<WasapiOutput>(id);
}

int WasapiStartError(Output* out)
{
    auto* w = dynamic_cast<WasapiOutput*>(out);
    return w ? w->error : BASS_ERROR_DRIVER;
}

}  // namespace velmora::audio
