// The choice among a kernel family's AVX-512, AVX2, SSE2 and plain variants
// (the resampler's, the WSOLA search's): made once per process by asking
// the processor (kernel_variants.h), changed by tests.
#pragma once

#include "kernel_variants.h"

namespace velmora::dsp {

template <class K>
class CpuVariants {
public:
    // avx512, avx2 and sse2 are null when the build (or the family) has no
    // such variant.
    CpuVariants(const K* avx512, const K* avx2, const K* sse2, const K& scalar)
        : list_{{"avx512", avx512, CpuHasAvx512()},
                {"avx2", avx2, CpuHasAvx2(true)},
                {"sse2", sse2, true},
                {"scalar", &scalar, true}},
          chosen_(BestVariant(list_))
    {}
    const K& get() const { return *chosen_; }
    // "avx512", "avx2", "sse2", "scalar" or "best"; false when not available
    // here.
    bool force(const char* name)
    {
        const K* k = NamedVariant(list_, name);
        if (!k)
            return false;
        chosen_ = k;
        return true;
    }

private:
    KernelVariant<K> list_[4];
    const K* chosen_;
};

}  // namespace velmora::dsp
