/*
 * Keeps the one current tempo processor and the kind used to build the next. GetTempoProcessor
 * creates it lazily from gSelectedTempoAlgorithm, so a new kind only takes effect once
 * DestroyTempoProcessor has cleared the current one. Allocation uses nothrow new, so a failure
 * yields null instead of an exception.
 */
#include "playback/tempo/tempo_processor.h"

#include <new>

#include "playback/tempo/signalsmith_processor.h"
#include "playback/tempo/soundtouch_processor.h"
#include "playback/tempo/speedy_processor.h"

TempoProcessor* gTempoProcessor = nullptr;
int gSelectedTempoAlgorithm = TEMPO_SOUNDTOUCH;

TempoProcessor* CreateTempoProcessor(int kind)
{
    switch (kind) {
    case TEMPO_SPEEDY: return new (std::nothrow) SpeedyProcessor();
    case TEMPO_SIGNALSMITH: return new (std::nothrow) SignalsmithProcessor();
    // Any unknown kind falls back to SoundTouch.
    default: return new (std::nothrow) SoundTouchProcessor();
    }
}

void SetTempoAlgorithm(int kind)
{
    gSelectedTempoAlgorithm = (kind == TEMPO_SOUNDTOUCH || kind == TEMPO_SPEEDY || kind == TEMPO_SIGNALSMITH)
                                  ? kind
                                  : TEMPO_SOUNDTOUCH;
}

TempoProcessor* GetTempoProcessor()
{
    if (!gTempoProcessor)
        gTempoProcessor = CreateTempoProcessor(gSelectedTempoAlgorithm);
    return gTempoProcessor;
}

void DestroyTempoProcessor()
{
    if (!gTempoProcessor)
        return;
    TempoProcessor* p = gTempoProcessor;
    // The global is cleared before the stream is freed and the object deleted, so it never points
    // at an object being torn down.
    gTempoProcessor = nullptr;
    p->FreeStream();
    delete p;
}
