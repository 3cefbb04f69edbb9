// Steam Audio as the 3D renderer uses it: the seven entry points it looks up
// by name in lib\phonon.dll and the structures they take, declared here from
// what the renderer relies on (version 4.6.1, 128-frame blocks, the default
// head-related transfer function, binaural effects).
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// These values cross the library boundary as plain integers, so their numbering must match the
// library's own.
typedef enum {
    IPL_STATUS_SUCCESS = 0,
    IPL_STATUS_FAILURE = 1,
    IPL_STATUS_OUTOFMEMORY = 2,
    IPL_STATUS_INITIALIZATION = 3,
} IPLerror;

typedef enum {
    IPL_LOGLEVEL_INFO = 0,
    IPL_LOGLEVEL_WARNING = 1,
    IPL_LOGLEVEL_ERROR = 2,
    IPL_LOGLEVEL_DEBUG = 3,
} IPLLogLevel;

// Opaque handles: this code never sees their structures and only passes them back to the library.
typedef struct _IPLContext_t* IPLContext;
typedef struct _IPLHRTF_t* IPLHRTF;
typedef struct _IPLBinauralEffect_t* IPLBinauralEffect;

typedef void (*IPLLogFunction)(IPLLogLevel level, const char* message);
typedef void* (*IPLAllocateFunction)(size_t size, size_t alignment);
typedef void (*IPLFreeFunction)(void* memoryBlock);

// Packed as major << 16 | minor << 8 | patch: 4 << 16 is 0x40000, 6 << 8 is 0x600, and adding 1
// gives 0x40601.
constexpr uint32_t kSteamAudioVersion = 0x40601;  // 4.6.1

// Passed to contextCreate; a log function with PhononLogCallback's signature fits logCallback.
typedef struct {
    uint32_t version;
    IPLLogFunction logCallback;
    IPLAllocateFunction allocateCallback;
    IPLFreeFunction freeCallback;
    int32_t simdLevel;
    int32_t flags;
} IPLContextSettings;

typedef struct {
    int32_t samplingRate;
    int32_t frameSize;
} IPLAudioSettings;

typedef enum { IPL_HRTFTYPE_DEFAULT = 0, IPL_HRTFTYPE_SOFA = 1 } IPLHRTFType;
typedef enum { IPL_HRTFNORMTYPE_NONE = 0, IPL_HRTFNORMTYPE_RMS = 1 } IPLHRTFNormType;

typedef struct {
    IPLHRTFType type;
    const char* sofaFileName;
    const uint8_t* sofaData;
    int32_t sofaDataSize;
    float volume;
    IPLHRTFNormType normType;
} IPLHRTFSettings;

typedef struct {
    IPLHRTF hrtf;
} IPLBinauralEffectSettings;

typedef struct {
    float x, y, z;
} IPLVector3;

typedef enum { IPL_HRTFINTERPOLATION_NEAREST = 0, IPL_HRTFINTERPOLATION_BILINEAR = 1 } IPLHRTFInterpolation;

// data holds numChannels pointers, one per channel, each to numSamples floats.
typedef struct {
    int32_t numChannels;
    int32_t numSamples;
    float** data;
} IPLAudioBuffer;

// Filled in for each block passed to effectApply; direction and hrtf can change from one block to
// the next.
typedef struct {
    IPLVector3 direction;
    IPLHRTFInterpolation interpolation;
    float spatialBlend;
    IPLHRTF hrtf;
    IPLAudioBuffer* peakDelays;
} IPLBinauralEffectParams;

typedef enum { IPL_AUDIOEFFECTSTATE_TAILREMAINING = 0, IPL_AUDIOEFFECTSTATE_TAILCOMPLETE = 1 } IPLAudioEffectState;

// Create functions write the new handle through their last argument, and release functions take
// the handle's address.
typedef IPLerror (*IplContextCreateFn)(IPLContextSettings* settings, IPLContext* context);
typedef void (*IplContextReleaseFn)(IPLContext* context);
typedef IPLerror (*IplHrtfCreateFn)(IPLContext context, IPLAudioSettings* audio, IPLHRTFSettings* settings,
                                    IPLHRTF* hrtf);
typedef void (*IplHrtfReleaseFn)(IPLHRTF* hrtf);
typedef IPLerror (*IplBinauralEffectCreateFn)(IPLContext context, IPLAudioSettings* audio,
                                              IPLBinauralEffectSettings* settings, IPLBinauralEffect* effect);
typedef void (*IplBinauralEffectReleaseFn)(IPLBinauralEffect* effect);
typedef IPLAudioEffectState (*IplBinauralEffectApplyFn)(IPLBinauralEffect effect, IPLBinauralEffectParams* params,
                                                        IPLAudioBuffer* in, IPLAudioBuffer* out);

}  // extern "C"
