/*
 * Factory for the effect kernels: each EffectKind maps to a new instance of its class, whose
 * EffectBase constructor has already published the default parameter block.
 */
#include "effect.h"

#include "compressor.h"
#include "dx8_reverb.h"
#include "echo_effect.h"
#include "freeverb.h"
#include "i3dl2_reverb.h"
#include "peak_eq.h"
#include "volume_effect.h"

namespace velmora::effects {

std::unique_ptr<Effect> CreateEffect(EffectKind kind)
{
    switch (kind) {
    case EffectKind::Freeverb: return std::make_unique<FreeverbEffect>();
    case EffectKind::Dx8Reverb: return std::make_unique<Dx8ReverbEffect>();
    case EffectKind::I3dl2Reverb: return std::make_unique<I3dl2ReverbEffect>();
    case EffectKind::Echo: return std::make_unique<EchoEffect>();
    case EffectKind::Volume: return std::make_unique<VolumeEffect>();
    case EffectKind::PeakEq: return std::make_unique<PeakEqEffect>();
    case EffectKind::Compressor: return std::make_unique<CompressorEffect>();
    }
    // Reached only by a value outside the listed enumerators, since every case returns.
    return nullptr;
}

}  // namespace velmora::effects
