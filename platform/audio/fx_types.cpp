// Each effect type id maps onto one kernel kind; the library's parameter
// blocks and the kernels' blocks share their field order, units and size, so
// a block is handed over byte for byte.
#include "platform/audio/fx_types.h"

#include <mutex>

#include "platform/audio/audio_library.h"
#include "platform/audio/stream_source.h"
#include "platform/dsp/effects/compressor.h"
#include "platform/dsp/effects/dx8_reverb.h"
#include "platform/dsp/effects/echo_effect.h"
#include "platform/dsp/effects/freeverb.h"
#include "platform/dsp/effects/i3dl2_reverb.h"
#include "platform/dsp/effects/peak_eq.h"
#include "platform/dsp/effects/volume_effect.h"

namespace {

using velmora::effects::EffectKind;

// Blocks are copied byte for byte between the library's structures and the kernels' parameter
// structures, so a size mismatch stops the build instead of reading past either.
static_assert(sizeof(BASS_BFX_FREEVERB) == sizeof(velmora::effects::FreeverbParams));
static_assert(sizeof(BASS_DX8_REVERB) == sizeof(velmora::effects::Dx8ReverbParams));
static_assert(sizeof(BASS_DX8_I3DL2REVERB) == sizeof(velmora::effects::I3dl2ReverbParams));
static_assert(sizeof(BASS_BFX_ECHO4) == sizeof(velmora::effects::EchoParams));
static_assert(sizeof(BASS_BFX_VOLUME) == sizeof(velmora::effects::VolumeParams));
static_assert(sizeof(BASS_BFX_PEAKEQ) == sizeof(velmora::effects::PeakEqParams));
static_assert(sizeof(BASS_BFX_COMPRESSOR2) == sizeof(velmora::effects::CompressorParams));

// Forwards each FxInstance call unchanged to the kernel it owns; parameter blocks pass through as
// raw pointers.
class KernelFx : public velmora::audio::FxInstance {
public:
    explicit KernelFx(std::unique_ptr<velmora::effects::Effect> kernel) : kernel_(std::move(kernel)) {}
    void SetParameters(const void* block) override { kernel_->SetParameterBlock(block); }
    void GetParameters(void* block) const override { kernel_->GetParameterBlock(block); }
    void Prepare(int sampleRate, int channels) override { kernel_->Prepare(sampleRate, channels); }
    void Process(float* samples, int frames, int channels, int sampleRate) override
    {
        kernel_->Process(samples, frames, channels, sampleRate);
    }
    void Reset() override { kernel_->Reset(); }

private:
    std::unique_ptr<velmora::effects::Effect> kernel_;
};

// One row of kTypes: the library's type id, the kernel kind it creates and its parameter block
// size.
struct TypeKind {
    DWORD type;
    EffectKind kind;
    size_t blockSize;
};

// One table drives both registration and creation; each entry's blockSize is the size of its
// library structure, which RegisterFxType stores for later lookups.
constexpr TypeKind kTypes[] = {
    {BASS_FX_BFX_FREEVERB, EffectKind::Freeverb, sizeof(BASS_BFX_FREEVERB)},
    {BASS_FX_DX8_REVERB, EffectKind::Dx8Reverb, sizeof(BASS_DX8_REVERB)},
    {BASS_FX_DX8_I3DL2REVERB, EffectKind::I3dl2Reverb, sizeof(BASS_DX8_I3DL2REVERB)},
    {BASS_FX_BFX_ECHO4, EffectKind::Echo, sizeof(BASS_BFX_ECHO4)},
    {BASS_FX_BFX_VOLUME, EffectKind::Volume, sizeof(BASS_BFX_VOLUME)},
    {BASS_FX_BFX_PEAKEQ, EffectKind::PeakEq, sizeof(BASS_BFX_PEAKEQ)},
    {BASS_FX_BFX_COMPRESSOR2, EffectKind::Compressor, sizeof(BASS_BFX_COMPRESSOR2)},
};

// Searches kTypes again by type; an unknown type, or a kind CreateEffect cannot make, yields null.
std::unique_ptr<velmora::audio::FxInstance> MakeKernelFx(DWORD type)
{
    for (const TypeKind& t : kTypes) {
        if (t.type == type) {
            auto kernel = velmora::effects::CreateEffect(t.kind);
            if (!kernel)
                return nullptr;
            // The wrapper takes ownership of the kernel.
            return std::make_unique<KernelFx>(std::move(kernel));
        }
    }
    return nullptr;
}

}  // namespace

// call_once makes repeated or concurrent calls register the table once; every type gets the same
// factory, which dispatches on the type it is given.
void RegisterEffectTypes()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (const TypeKind& t : kTypes)
            velmora::audio::RegisterFxType(t.type, t.blockSize, MakeKernelFx);
    });
}
