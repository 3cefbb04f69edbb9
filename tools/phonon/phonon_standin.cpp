// A stand-in phonon.dll for the tests of the 3D renderer: the seven entry
// points, built from this one source into variants (see
// cmake/phonon_standin.cmake):
//
//   PHONON_WORKING      every call checks its arguments; an effect mixes its
//                       mono input deterministically by the direction it is
//                       given (left gain (1 - x) / 2, right gain (1 + x) / 2)
//                       and records every call (standinApplies)
//   PHONON_NO_ENTRY     iplBinauralEffectApply is not exported
//   PHONON_FAIL_CREATE  a create call fails, chosen by PHONON_STANDIN_FAIL:
//                       "context", "hrtf", or "effect:N" (the Nth effect
//                       created, counting from 1); with PHONON_STANDIN_QUIET
//                       set nothing is logged
//   PHONON_FAULT_PRIME  the first apply faults (priming)
//   PHONON_FAULT_PROCESS the first apply with sound in its input faults, once
//                       per process (or per standinReset)
//
// The fault is chosen by PHONON_STANDIN_FAULT: "av" (access violation, the
// default), "ill" (illegal instruction), "delay" (the delay-load helper's
// module-not-found code) or "other" (integer division by zero, raised).
// In every variant PHONON_STANDIN_SLOW_MS makes each effect creation take
// that long, as a big HRTF would (a mode change then spans many blocks).
// Not part of the product.
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/steamaudio/phonon.h"

#define EXPORT extern "C" __declspec(dllexport)

struct _IPLContext_t {
    int magic;
    IPLLogFunction log;
};
struct _IPLHRTF_t {
    int magic;
    int sampleRate;
};
struct _IPLBinauralEffect_t {
    int magic;
    int ordinal;
};

struct StandinApply {
    int effect;  // creation ordinal, from 1
    float x, y, z;
    int interpolation;
    float blend;
    int inChannels, outChannels, samples;
    float firstIn;
};

namespace {

constexpr int kMagicContext = 0x43545831, kMagicHrtf = 0x48525446, kMagicEffect = 0x45464643;
constexpr int kMaxRecords = 1 << 16;

StandinApply gRecords[kMaxRecords];
volatile LONG gApplies = 0;
volatile LONG gLive[3];  // contexts, HRTFs, effects
volatile LONG gCreated = 0;
volatile LONG gBadArguments = 0;
volatile LONG gFaulted = 0;
IPLLogFunction gLog = nullptr;

std::string Env(const char* name)
{
    char value[64] = {};
    DWORD n = GetEnvironmentVariableA(name, value, sizeof value);
    return n > 0 && n < sizeof value ? std::string(value) : std::string();
}

void Bad() { InterlockedIncrement(&gBadArguments); }

void Log(IPLLogLevel level, const char* text)
{
    if (gLog && Env("PHONON_STANDIN_QUIET").empty())
        gLog(level, text);
}

bool FailHere(const char* what)
{
#ifdef PHONON_FAIL_CREATE
    std::string fail = Env("PHONON_STANDIN_FAIL");
    if (std::strcmp(what, "effect") == 0 && fail.rfind("effect:", 0) == 0)
        return std::atoi(fail.c_str() + 7) == int(gCreated) + 1;
    return fail == what;
#else
    (void)what;
    return false;
#endif
}

[[maybe_unused]] void Fault()
{
    std::string kind = Env("PHONON_STANDIN_FAULT");
    if (kind == "ill")
        __builtin_trap();
    if (kind == "delay")
        RaiseException(0xC06D007Eu, 0, 0, nullptr);
    if (kind == "other")
        RaiseException(0xC0000094u, 0, 0, nullptr);
    *static_cast<volatile int*>(nullptr) = 1;
}

}  // namespace

EXPORT IPLerror iplContextCreate(IPLContextSettings* settings, IPLContext* context)
{
    if (!settings || !context)
        return IPL_STATUS_FAILURE;
    if (settings->version != kSteamAudioVersion || settings->simdLevel != 3 || settings->flags != 0 ||
        settings->allocateCallback || settings->freeCallback || !settings->logCallback)
        Bad();
    gLog = settings->logCallback;
    if (FailHere("context")) {
        Log(IPL_LOGLEVEL_ERROR, "stand-in: context refused");
        return IPL_STATUS_INITIALIZATION;
    }
    *context = new _IPLContext_t{kMagicContext, settings->logCallback};
    InterlockedIncrement(&gLive[0]);
    return IPL_STATUS_SUCCESS;
}

EXPORT void iplContextRelease(IPLContext* context)
{
    if (!context || !*context || (*context)->magic != kMagicContext) {
        Bad();
        return;
    }
    (*context)->magic = 0;
    delete *context;
    *context = nullptr;
    InterlockedDecrement(&gLive[0]);
}

EXPORT IPLerror iplHRTFCreate(IPLContext context, IPLAudioSettings* audio, IPLHRTFSettings* settings, IPLHRTF* hrtf)
{
    if (!context || context->magic != kMagicContext || !audio || !settings || !hrtf)
        return IPL_STATUS_FAILURE;
    if (audio->frameSize != 128 || audio->samplingRate <= 0 || settings->type != IPL_HRTFTYPE_DEFAULT ||
        settings->sofaFileName || settings->sofaData || settings->volume != 1.0f ||
        settings->normType != IPL_HRTFNORMTYPE_NONE)
        Bad();
    if (FailHere("hrtf")) {
        Log(IPL_LOGLEVEL_WARNING, "stand-in: HRTF refused");
        return IPL_STATUS_OUTOFMEMORY;
    }
    *hrtf = new _IPLHRTF_t{kMagicHrtf, audio->samplingRate};
    InterlockedIncrement(&gLive[1]);
    return IPL_STATUS_SUCCESS;
}

EXPORT void iplHRTFRelease(IPLHRTF* hrtf)
{
    if (!hrtf || !*hrtf || (*hrtf)->magic != kMagicHrtf) {
        Bad();
        return;
    }
    (*hrtf)->magic = 0;
    delete *hrtf;
    *hrtf = nullptr;
    InterlockedDecrement(&gLive[1]);
}

EXPORT IPLerror iplBinauralEffectCreate(IPLContext context, IPLAudioSettings* audio,
                                        IPLBinauralEffectSettings* settings, IPLBinauralEffect* effect)
{
    if (!context || context->magic != kMagicContext || !audio || !settings || !effect)
        return IPL_STATUS_FAILURE;
    if (audio->frameSize != 128 || !settings->hrtf || settings->hrtf->magic != kMagicHrtf ||
        settings->hrtf->sampleRate != audio->samplingRate)
        Bad();
    if (int slow = std::atoi(Env("PHONON_STANDIN_SLOW_MS").c_str()); slow > 0)
        Sleep(DWORD(slow));
    if (FailHere("effect")) {
        InterlockedIncrement(&gCreated);
        Log(IPL_LOGLEVEL_ERROR, "stand-in: effect refused");
        return IPL_STATUS_FAILURE;
    }
    LONG ordinal = InterlockedIncrement(&gCreated);
    *effect = new _IPLBinauralEffect_t{kMagicEffect, int(ordinal)};
    InterlockedIncrement(&gLive[2]);
    return IPL_STATUS_SUCCESS;
}

EXPORT void iplBinauralEffectRelease(IPLBinauralEffect* effect)
{
    if (!effect || !*effect || (*effect)->magic != kMagicEffect) {
        Bad();
        return;
    }
    (*effect)->magic = 0;
    delete *effect;
    *effect = nullptr;
    InterlockedDecrement(&gLive[2]);
}

#ifndef PHONON_NO_ENTRY
EXPORT IPLAudioEffectState iplBinauralEffectApply(IPLBinauralEffect effect, IPLBinauralEffectParams* params,
                                                  IPLAudioBuffer* in, IPLAudioBuffer* out)
{
    if (!effect || effect->magic != kMagicEffect || !params || !in || !out || !in->data || !out->data) {
        Bad();
        return IPL_AUDIOEFFECTSTATE_TAILCOMPLETE;
    }
#ifdef PHONON_FAULT_PRIME
    Fault();
#endif
#ifdef PHONON_FAULT_PROCESS
    bool sound = false;
    for (int i = 0; i < in->numSamples && !sound; ++i)
        sound = in->data[0][i] != 0.0f;
    if (sound && InterlockedExchange(&gFaulted, 1) == 0)
        Fault();
#endif
    if (in->numChannels != 1 || in->numSamples != 128 || out->numChannels != 2 || out->numSamples != 128 ||
        params->interpolation != IPL_HRTFINTERPOLATION_NEAREST || params->spatialBlend != 1.0f || !params->hrtf ||
        params->hrtf->magic != kMagicHrtf || params->peakDelays)
        Bad();
    LONG n = InterlockedIncrement(&gApplies) - 1;
    if (n < kMaxRecords) {
        StandinApply& r = gRecords[n];
        r.effect = effect->ordinal;
        r.x = params->direction.x;
        r.y = params->direction.y;
        r.z = params->direction.z;
        r.interpolation = int(params->interpolation);
        r.blend = params->spatialBlend;
        r.inChannels = in->numChannels;
        r.outChannels = out->numChannels;
        r.samples = in->numSamples;
        r.firstIn = in->data[0][0];
    }
    const float left = 0.5f * (1.0f - params->direction.x), right = 0.5f * (1.0f + params->direction.x);
    for (int i = 0; i < 128; ++i) {
        float x = in->data[0][i];
        out->data[0][i] = x * left;
        out->data[1][i] = x * right;
    }
    return IPL_AUDIOEFFECTSTATE_TAILCOMPLETE;
}
#endif

// ---- for the tests ----

// Copies up to `max` records; returns how many applies were made.
EXPORT int standinApplies(StandinApply* records, int max)
{
    int n = int(gApplies);
    int copy = n < max ? n : max;
    if (copy > kMaxRecords)
        copy = kMaxRecords;
    if (records && copy > 0)
        std::memcpy(records, gRecords, sizeof(StandinApply) * size_t(copy));
    return n;
}

// live contexts, live HRTFs, live effects, effects created, bad arguments.
EXPORT void standinStats(int* stats)
{
    stats[0] = int(gLive[0]);
    stats[1] = int(gLive[1]);
    stats[2] = int(gLive[2]);
    stats[3] = int(gCreated);
    stats[4] = int(gBadArguments);
}

EXPORT void standinReset()
{
    gApplies = 0;
    gCreated = 0;
    gBadArguments = 0;
    gFaulted = 0;
}

BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
