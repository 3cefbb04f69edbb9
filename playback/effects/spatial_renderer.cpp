/*
 * Places a stereo signal around the listener with Steam Audio, one shared renderer per process.
 * The UI thread creates it, then InitSpatialRenderer loads the library and builds the context,
 * HRTF and the current mode's effects under the lock, primes them and only then sets ready. The
 * mixing thread's ProcessSpatialAudio only tries that lock, cuts the call into chunks, and
 * ProcessChunk gathers frames into 128-frame blocks through the input FIFO, renders each block as
 * binaural or virtual 5.1, queues it in the output FIFO and copies queued frames back. Every
 * library call runs inside Guarded, so a fault becomes error text and a release instead of a
 * crash.
 */
#include "playback/effects/spatial_renderer.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "platform/steamaudio/phonon_library.h"
#include "playback/effects/effect_params.h"
#include "playback/effects/fault_guard.h"

namespace {

// Created on the UI thread on the first request and published whole; never
// destroyed. Read by any thread.
std::atomic<SpatialRenderer*> gSpatialRenderer{nullptr};

// Indexed like surround[] and feeds[]; used only in error text.
const char* const kSpeakerNames[kSpatialSpeakers] = {"FL", "FR", "C", "SL", "SR", "RC"};

// Adapts any callable to the plain function pointer RunFaultGuarded takes: the capture-free lambda
// converts to a pointer and gets the callable back through the context pointer, so f only has to
// live for the synchronous call.
template <class F>
bool Guarded(F& f, DWORD* code)
{
    return RunFaultGuarded([](void* p) { (*static_cast<F*>(p))(); }, &f, code);
}

// Formats into errorText, whose size the 256 matches; the last element is forced to a terminator
// so a cut-off message still ends inside the array.
void SetError(SpatialRenderer* r, const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    vswprintf(r->errorText, 256, format, args);
    va_end(args);
    r->errorText[255] = L'\0';
}

// The first call measures the text including its terminator, so n of 1 is an empty text and n of 0
// a failure; both give an empty string. The second call writes n characters, terminator included,
// into a string whose length is n - 1.
std::wstring FromUtf8(const char* text)
{
    int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    if (n <= 1)
        return std::wstring();
    std::wstring out(size_t(n - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, out.data(), n);
    return out;
}

// Picks one of four messages by the exception code; the third case matches a whole family of codes
// by their upper 16 bits, and every other code gets the generic text.
void SetFaultError(SpatialRenderer* r, DWORD code)
{
    if (code == 0xC0000005u)
        SetError(r,
                 L"Steam Audio crashed with an access violation (0x%08X) during processing. phonon.dll may be "
                 L"incompatible with this system.",
                 unsigned(code));
    else if (code == 0xC000001Du || code == 0xC000001Eu)
        SetError(r,
                 L"Steam Audio crashed with an illegal instruction (0x%08X). Your CPU may not support the required "
                 L"instruction set.",
                 unsigned(code));
    else if ((code >> 16) == 0xC06Du)
        SetError(r, L"Steam Audio failed to load a required DLL (0x%08X). phonon.dll may have missing dependencies.",
                 unsigned(code));
    else
        SetError(r,
                 L"Steam Audio crashed during processing (exception 0x%08X). phonon.dll may be incompatible or "
                 L"corrupt.",
                 unsigned(code));
}

// Releases the eight effects; a library that faults while releasing has its
// objects forgotten.
void ReleaseEffects(SpatialRenderer* r)
{
    const PhononLibrary* lib = r->library;
    auto release = [&] {
        for (IPLBinauralEffect& e : r->binaural)
            if (e)
                lib->effectRelease(&e);
        for (IPLBinauralEffect& e : r->surround)
            if (e)
                lib->effectRelease(&e);
    };
    // The handles are cleared whether or not the release faulted or a library was loaded, so
    // nothing is released twice.
    DWORD code = 0;
    if (lib)
        Guarded(release, &code);
    for (IPLBinauralEffect& e : r->binaural)
        e = nullptr;
    for (IPLBinauralEffect& e : r->surround)
        e = nullptr;
}

void ReleaseAll(SpatialRenderer* r)
{
    // Effects go first, then the HRTF and the context they were created with.
    ReleaseEffects(r);
    const PhononLibrary* lib = r->library;
    auto release = [&] {
        if (r->hrtf)
            lib->hrtfRelease(&r->hrtf);
        if (r->context)
            lib->contextRelease(&r->context);
    };
    DWORD code = 0;
    if (lib)
        Guarded(release, &code);
    r->hrtf = nullptr;
    r->context = nullptr;
}

// Needs a context and HRTF already created; the log is cleared so that it holds only this call's
// messages.
IPLerror CreateEffect(SpatialRenderer* r, IPLBinauralEffect* effect)
{
    IPLAudioSettings audio{r->sampleRate, kSpatialFrames};
    IPLBinauralEffectSettings settings{r->hrtf};
    ClearPhononLog();
    return r->library->effectCreate(r->context, &audio, &settings, effect);
}

// The effects of the current mode, stopping at the first failure, reported
// in errorText when `report` is set.
bool CreateModeEffects(SpatialRenderer* r, bool report)
{
    // Mode 1 builds all six speakers even without the rear one, because RenderSurround reads
    // rearSpeaker on every block without any rebuild.
    if (r->mode == 0) {
        for (int i = 0; i < 2; ++i) {
            IPLerror e = CreateEffect(r, &r->binaural[i]);
            if (e != IPL_STATUS_SUCCESS) {
                // Effects created before this one stay in the array until the caller's release.
                r->binaural[i] = nullptr;
                if (report)
                    SetError(r,
                             i == 0 ? L"Binaural effect (L) creation failed (error %d)."
                                    : L"Binaural effect (R) creation failed (error %d).",
                             int(e));
                return false;
            }
        }
        return true;
    }
    for (int i = 0; i < kSpatialSpeakers; ++i) {
        IPLerror e = CreateEffect(r, &r->surround[i]);
        if (e != IPL_STATUS_SUCCESS) {
            r->surround[i] = nullptr;
            if (report)
                SetError(r, L"%ls mode: binaural effect (%hs) creation failed (error %d).", L"5.1 Surround",
                         kSpeakerNames[i], int(e));
            return false;
        }
    }
    return true;
}

// The caller fills mono first and must read outLeft and outRight before the next Apply overwrites
// them.
void Apply(SpatialRenderer* r, IPLBinauralEffect effect, const IPLVector3& direction)
{
    IPLBinauralEffectParams params{direction, IPL_HRTFINTERPOLATION_NEAREST, 1.0f, r->hrtf, nullptr};
    float* inData[1] = {r->mono};
    float* outData[2] = {r->outLeft, r->outRight};
    IPLAudioBuffer in{1, kSpatialFrames, inData};
    IPLAudioBuffer out{2, kSpatialFrames, outData};
    r->library->effectApply(effect, &params, &in, &out);
}

void ResetFifos(SpatialRenderer* r)
{
    r->inCount = 0;
    std::fill(r->outFifoLeft, r->outFifoLeft + kSpatialFrames, 0.0f);
    std::fill(r->outFifoRight, r->outFifoRight + kSpatialFrames, 0.0f);
    // Example: the first call with 64 frames renders no block (0 + 64 < 128), stores the 64 and
    // returns 64 of these zeros; the second call completes a block, so 64 + 128 = 192 frames are
    // queued and 64 go out. A block is thus always ready before its frames are due.
    r->outCount = kSpatialFrames;  // the renderer's fixed latency leads the output
}

void ClearWorkBuffers(SpatialRenderer* r)
{
    for (float* b : {r->mono, r->outLeft, r->outRight, r->copyLeft, r->copyRight, r->accLeft, r->accRight, r->blockLeft,
                     r->blockRight})
        std::fill(b, b + kSpatialFrames, 0.0f);
    for (auto& feed : r->feeds)
        std::fill(feed, feed + kSpatialFrames, 0.0f);
}

bool StartLocked(SpatialRenderer* r, int sampleRate)
{
    // Cleared first so that a successful start leaves no old message.
    r->errorText[0] = L'\0';
    if (r->ready && r->sampleRate == sampleRate)
        return true;
    // Whatever an earlier start, a fault or a failed mode change left is
    // released before anything new is built.
    r->ready = false;
    ReleaseAll(r);
    r->inCount = r->outCount = 0;

    // The library is stored only once it has loaded, so a failed load leaves library at what
    // ReleaseAll left, and the next start tries the load again.
    const PhononLibrary* lib = LoadPhononLibrary();
    if (!lib) {
        SetError(r,
                 L"Failed to load phonon.dll from lib\\ folder. Make sure phonon.dll is in the lib subfolder next "
                 L"to Velmora.exe.");
        return false;
    }
    r->library = lib;
    r->sampleRate = sampleRate;

    IPLerror status = IPL_STATUS_SUCCESS;
    bool created = false;
    // An early return leaves created false, so the partial objects are released below.
    auto create = [&] {
        IPLContextSettings settings{kSteamAudioVersion, PhononLogCallback, nullptr, nullptr, 3, 0};
        ClearPhononLog();
        status = lib->contextCreate(&settings, &r->context);
        if (status != IPL_STATUS_SUCCESS) {
            r->context = nullptr;
            std::wstring message = FromUtf8(PhononLogText());
            if (!message.empty())
                SetError(r, L"Steam Audio context creation failed (error %d): %ls", int(status), message.c_str());
            else
                SetError(r,
                         L"Steam Audio context creation failed (error %d). phonon.dll may be corrupt or "
                         L"incompatible.",
                         int(status));
            return;
        }
        IPLAudioSettings audio{sampleRate, kSpatialFrames};
        IPLHRTFSettings hrtfSettings{IPL_HRTFTYPE_DEFAULT, nullptr, nullptr, 0, 1.0f, IPL_HRTFNORMTYPE_NONE};
        ClearPhononLog();
        status = lib->hrtfCreate(r->context, &audio, &hrtfSettings, &r->hrtf);
        if (status != IPL_STATUS_SUCCESS) {
            r->hrtf = nullptr;
            std::wstring message = FromUtf8(PhononLogText());
            if (!message.empty())
                SetError(r, L"HRTF creation failed (error %d): %ls", int(status), message.c_str());
            else
                SetError(r,
                         L"HRTF creation failed (error %d, sample rate %d Hz). The audio format may be "
                         L"unsupported.",
                         int(status), sampleRate);
            return;
        }
        created = CreateModeEffects(r, true);
    };
    DWORD code = 0;
    if (!Guarded(create, &code)) {
        SetFaultError(r, code);
        ReleaseAll(r);
        return false;
    }
    if (!created) {
        ReleaseAll(r);
        return false;
    }

    ClearWorkBuffers(r);
    // Sized here on the UI thread so that the mixing thread never allocates; a failure reports the
    // generic message with code 0.
    if (r->scratchFloats < 2 * kSpatialChunkFrames && !GetSpatialScratchBuffer(r, 2 * kSpatialChunkFrames)) {
        SetError(r,
                 L"Steam Audio crashed during processing (exception 0x%08X). phonon.dll may be incompatible or "
                 L"corrupt.",
                 0u);
        ReleaseAll(r);
        return false;
    }
    // Prime every effect once on silence, straight ahead.
    auto prime = [&] {
        const IPLVector3 ahead{0.0f, 0.0f, -1.0f};
        for (IPLBinauralEffect e : r->binaural)
            if (e)
                Apply(r, e, ahead);
        for (IPLBinauralEffect e : r->surround)
            if (e)
                Apply(r, e, ahead);
    };
    if (!Guarded(prime, &code)) {
        SetFaultError(r, code);
        ReleaseAll(r);
        return false;
    }
    // Priming wrote outLeft and outRight. ready is set last, so the mixing thread's unlocked check
    // sees true only once everything is built.
    ClearWorkBuffers(r);
    ResetFifos(r);
    r->ready = true;
    return true;
}

// Read without the lock; a value can change between two blocks.
float Value(int id) { return gEffectValues[id]; }

// Each input channel becomes its own source: the left at -w - rot degrees, the right at w - rot.
// With w = 30, rot = 0 and the listener at the origin, the left source lies at (-0.5, 0, -0.866),
// ahead and to the left. The first result is copied because the second Apply overwrites it, and
// the sum of both is scaled by 0.707.
void RenderBinaural(SpatialRenderer* r)
{
    const float w = Value(PARAM_SPATIAL_WIDTH), rot = Value(PARAM_SPATIAL_ROTATION);
    const float x = Value(PARAM_SPATIAL_X), y = Value(PARAM_SPATIAL_Y), z = Value(PARAM_SPATIAL_Z);
    std::memcpy(r->mono, r->blockLeft, sizeof r->mono);
    Apply(r, r->binaural[0], ComputeSourceDirection(-w - rot, x, y, z));
    std::memcpy(r->copyLeft, r->outLeft, sizeof r->copyLeft);
    std::memcpy(r->copyRight, r->outRight, sizeof r->copyRight);
    std::memcpy(r->mono, r->blockRight, sizeof r->mono);
    Apply(r, r->binaural[1], ComputeSourceDirection(w - rot, x, y, z));
    for (int i = 0; i < kSpatialFrames; ++i) {
        r->blockLeft[i] = (r->copyLeft[i] + r->outLeft[i]) * 0.707f;
        r->blockRight[i] = (r->copyRight[i] + r->outRight[i]) * 0.707f;
    }
}

void RenderSurround(SpatialRenderer* r)
{
    const float w = Value(PARAM_SPATIAL_WIDTH), rot = Value(PARAM_SPATIAL_ROTATION);
    const float x = Value(PARAM_SPATIAL_X), y = Value(PARAM_SPATIAL_Y), z = Value(PARAM_SPATIAL_Z);
    // A mid/side split feeds the six speakers. With l = 1 and rr = 0, m = s = 0.5, giving FL 1, FR
    // 0, C 0.3, SL 1, SR -0.5 and RC 0.45.
    for (int i = 0; i < kSpatialFrames; ++i) {
        const float l = r->blockLeft[i], rr = r->blockRight[i];
        const float m = (l + rr) * 0.5f, s = (l - rr) * 0.5f;
        r->feeds[0][i] = l;
        r->feeds[1][i] = rr;
        r->feeds[2][i] = 0.6f * m;
        r->feeds[3][i] = 0.5f * l + s;
        r->feeds[4][i] = 0.5f * rr - s;
        r->feeds[5][i] = 0.9f * m;
    }
    const bool rear = r->rearSpeaker.load(std::memory_order_relaxed);
    // Side angle: with w = 30 the sides sit at 165 degrees when the rear speaker is on and at 99.9
    // when it is off; without it only five speakers render and the output gain is 0.38 instead of
    // 0.33.
    const float f = rear ? 180.0f - 0.5f * w : 90.0f + 0.33f * w;
    const float azimuth[kSpatialSpeakers] = {rot - w, rot + w, rot, rot - f, rot + f, rot + 180.0f};
    const float gain[kSpatialSpeakers] = {0.9f, 0.9f, 0.7f, 1.0f, 1.0f, 1.0f};
    std::fill(r->accLeft, r->accLeft + kSpatialFrames, 0.0f);
    std::fill(r->accRight, r->accRight + kSpatialFrames, 0.0f);
    const int speakers = rear ? 6 : 5;
    for (int s = 0; s < speakers; ++s) {
        std::memcpy(r->mono, r->feeds[s], sizeof r->mono);
        Apply(r, r->surround[s], ComputeSourceDirection(azimuth[s], x, y, z));
        for (int i = 0; i < kSpatialFrames; ++i) {
            r->accLeft[i] += gain[s] * r->outLeft[i];
            r->accRight[i] += gain[s] * r->outRight[i];
        }
    }
    const float g = rear ? 0.33f : 0.38f;
    for (int i = 0; i < kSpatialFrames; ++i) {
        r->blockLeft[i] = g * r->accLeft[i];
        r->blockRight[i] = g * r->accRight[i];
    }
}

// At most kSpatialChunkFrames frames: the FIFOs always have room, and every
// frame comes back rendered (128 frames late).
void ProcessChunk(SpatialRenderer* r, float* frames, int n, float blend)
{
    int consumed = 0;
    r->stepCode = 110;
    // A block is rendered while the FIFO plus the frames left make 128 and the output FIFO has
    // room. With 100 frames in the FIFO and n = 4096, the first block takes those 100 and 28 new
    // frames, and later blocks come from the frames alone.
    while (r->inCount + (n - consumed) >= kSpatialFrames && r->outCount + kSpatialFrames <= kSpatialOutputFifo) {
        r->stepCode = 120;
        const int fromFifo = std::min(kSpatialFrames, r->inCount);
        std::memcpy(r->blockLeft, r->inLeft, sizeof(float) * size_t(fromFifo));
        std::memcpy(r->blockRight, r->inRight, sizeof(float) * size_t(fromFifo));
        std::memmove(r->inLeft, r->inLeft + fromFifo, sizeof(float) * size_t(r->inCount - fromFifo));
        std::memmove(r->inRight, r->inRight + fromFifo, sizeof(float) * size_t(r->inCount - fromFifo));
        r->inCount -= fromFifo;
        r->stepCode = 130;
        for (int i = fromFifo; i < kSpatialFrames; ++i, ++consumed) {
            r->blockLeft[i] = frames[2 * consumed];
            r->blockRight[i] = frames[2 * consumed + 1];
        }
        r->stepCode = 140;
        if (r->mode == 1) {
            r->stepCode = 150;
            RenderSurround(r);
        } else {
            r->stepCode = 160;
            RenderBinaural(r);
        }
        r->stepCode = 170;
        std::memcpy(r->outFifoLeft + r->outCount, r->blockLeft, sizeof r->blockLeft);
        std::memcpy(r->outFifoRight + r->outCount, r->blockRight, sizeof r->blockRight);
        r->outCount += kSpatialFrames;
        r->stepCode = 175;
    }
    r->stepCode = 180;
    // Fewer than 128 frames are left; they wait in the FIFO for the next call, within its 256
    // capacity.
    const int keep = std::min(n - consumed, kSpatialInputFifo - r->inCount);
    for (int i = 0; i < keep; ++i, ++consumed) {
        r->inLeft[r->inCount + i] = frames[2 * consumed];
        r->inRight[r->inCount + i] = frames[2 * consumed + 1];
    }
    r->inCount += keep;
    r->stepCode = 190;
    // blend below 1 mixes the queued wet frames with the dry input in place; 1 or more replaces
    // them.
    const int k = std::min(n, r->outCount);
    if (blend < 1.0f) {
        for (int i = 0; i < k; ++i) {
            frames[2 * i] = blend * r->outFifoLeft[i] + (1.0f - blend) * frames[2 * i];
            frames[2 * i + 1] = blend * r->outFifoRight[i] + (1.0f - blend) * frames[2 * i + 1];
        }
    } else {
        for (int i = 0; i < k; ++i) {
            frames[2 * i] = r->outFifoLeft[i];
            frames[2 * i + 1] = r->outFifoRight[i];
        }
    }
    r->stepCode = 195;
    std::memmove(r->outFifoLeft, r->outFifoLeft + k, sizeof(float) * size_t(r->outCount - k));
    std::memmove(r->outFifoRight, r->outFifoRight + k, sizeof(float) * size_t(r->outCount - k));
    r->outCount -= k;
}

}  // namespace

SpatialRenderer* GetSpatialRenderer()
{
    if (SpatialRenderer* existing = CurrentSpatialRenderer())
        return existing;
    // Allocation failure gives null rather than an exception.
    auto* r = new (std::nothrow) SpatialRenderer;
    if (!r)
        return nullptr;
    // The lock is initialised before the release store, so any thread that finds the renderer
    // through the acquire load sees a usable lock.
    InitializeCriticalSection(&r->lock);
    gSpatialRenderer.store(r, std::memory_order_release);
    return r;
}

SpatialRenderer* CurrentSpatialRenderer() { return gSpatialRenderer.load(std::memory_order_acquire); }

bool InitSpatialRenderer(SpatialRenderer* renderer, int sampleRate)
{
    if (!renderer)
        return false;
    EnterCriticalSection(&renderer->lock);
    bool ok = StartLocked(renderer, sampleRate);
    LeaveCriticalSection(&renderer->lock);
    return ok;
}

void SetSpatialMode(SpatialRenderer* renderer, int mode)
{
    if (!renderer)
        return;
    // Any nonzero mode counts as 1.
    mode = mode ? 1 : 0;
    EnterCriticalSection(&renderer->lock);
    if (mode != renderer->mode) {
        bool wasReady = renderer->ready;
        renderer->ready = false;
        ReleaseEffects(renderer);
        renderer->mode = mode;
        // Effects are rebuilt only for a running renderer; a failure or a fault leaves it not
        // ready without error text, since report is false. The FIFOs are reset so that no block of
        // the old mode plays.
        if (wasReady && renderer->hrtf && renderer->library) {
            bool ok = false;
            auto create = [&] { ok = CreateModeEffects(renderer, false); };
            DWORD code = 0;
            if (!Guarded(create, &code))
                ok = false;
            ResetFifos(renderer);
            renderer->ready = ok;
        }
    }
    LeaveCriticalSection(&renderer->lock);
}

bool ProcessSpatialAudio(SpatialRenderer* renderer, float* frames, int frameCount, float blend)
{
    if (!renderer)
        return false;
    renderer->stepCode = 100;
    // Checked once without the lock, to skip the try when idle, and again under it, since a start
    // or mode change may have cleared it in between.
    if (!renderer->ready || frameCount <= 0)
        return false;
    renderer->stepCode = 101;
    if (!TryEnterCriticalSection(&renderer->lock))
        return false;  // the UI thread is starting or switching the renderer: dry
    // Lets AbandonSpatialRendererAfterFault leave the lock when a fault leaves this call early.
    renderer->mixerHoldsLock = true;
    renderer->stepCode = 102;
    const bool rendered = renderer->ready;
    if (rendered) {
        // For example, 10000 frames go as chunks of 4096, 4096 and 1808.
        for (int done = 0; done < frameCount; done += kSpatialChunkFrames)
            ProcessChunk(renderer, frames + 2 * done, std::min(kSpatialChunkFrames, frameCount - done), blend);
    }
    renderer->stepCode = 200;
    renderer->mixerHoldsLock = false;
    LeaveCriticalSection(&renderer->lock);
    return rendered;
}

float* GetSpatialScratchBuffer(SpatialRenderer* renderer, int floats)
{
    if (!renderer || floats < 0)
        return nullptr;
    // The buffer only grows, and the old one is freed only after the new one exists, so a failed
    // growth keeps the old buffer.
    if (floats > renderer->scratchFloats) {
        // Contents are not kept.
        float* grown = new (std::nothrow) float[size_t(floats)];
        if (!grown)
            return nullptr;
        delete[] renderer->scratch;
        renderer->scratch = grown;
        renderer->scratchFloats = floats;
    }
    return renderer->scratch;
}

void ReleaseSpatialRendererObjects(SpatialRenderer* renderer)
{
    if (!renderer)
        return;
    EnterCriticalSection(&renderer->lock);
    renderer->ready = false;
    ReleaseAll(renderer);
    // Cleared so that the next start loads the library again.
    renderer->library = nullptr;
    LeaveCriticalSection(&renderer->lock);
}

void AbandonSpatialRendererAfterFault(SpatialRenderer* renderer)
{
    if (!renderer)
        return;
    renderer->ready = false;
    // The exchange leaves the lock at most once, and only when the mixing thread had marked it as
    // held.
    if (renderer->mixerHoldsLock.exchange(false))
        LeaveCriticalSection(&renderer->lock);
}

IPLVector3 ComputeSourceDirection(float azimuthDegrees, float x, float y, float z)
{
    // Degrees become radians; azimuth 0 is the point (0, 0, -1) and positive angles turn towards
    // +x. The vector runs from the listener to that point, so with the listener exactly on it the
    // length is 0 and the default direction is returned.
    const float a = azimuthDegrees * 0.017453292f;
    float vx = std::sin(a) - x, vy = -y, vz = -std::cos(a) - z;
    const float length = std::sqrt(vx * vx + vy * vy + vz * vz);
    if (length < 0.0001f)
        return IPLVector3{0.0f, 0.0f, -1.0f};
    return IPLVector3{vx / length, vy / length, vz / length};
}
