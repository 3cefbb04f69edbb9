// Which variant of a kernel family runs: the first of a list (fastest
// first) that the build has and the processor runs, unless a test forces
// another by name. Include it only from plain (not AVX2-compiled) files.
#pragma once

#include <cstddef>
#include <cstring>

namespace velmora::dsp {

// The processor runs AVX2 (and FMA when asked for too).
inline bool CpuHasAvx2(bool fma)
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && (!fma || __builtin_cpu_supports("fma"));
#else
    (void)fma;
    return false;
#endif
}

// The processor runs AVX-512 F and VL (with AVX2 and FMA). The compiler's
// check also asks the system whether it saves the opmask and ZMM registers
// on a switch: a processor that has the instructions under a system that
// does not must not run them.
inline bool CpuHasAvx512()
{
#if defined(__GNUC__) && defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && CpuHasAvx2(true);
#else
    return false;
#endif
}

template <class K>
struct KernelVariant {
    const char* name;
    const K* kernels;  // null when the build has no such variant
    bool runs;         // the processor runs it
};

// The first variant that exists and runs; the list ends with one that
// always does.
template <class K, size_t N>
const K* BestVariant(const KernelVariant<K> (&list)[N])
{
    for (const auto& v : list) {
        if (v.kernels && v.runs)
            return v.kernels;
    }
    return list[N - 1].kernels;
}

// The variant by name ("best": BestVariant); null when it does not exist
// or does not run here.
template <class K, size_t N>
const K* NamedVariant(const KernelVariant<K> (&list)[N], const char* name)
{
    if (!name)
        return nullptr;
    if (std::strcmp(name, "best") == 0)
        return BestVariant(list);
    for (const auto& v : list) {
        if (std::strcmp(name, v.name) == 0)
            return v.kernels && v.runs ? v.kernels : nullptr;
    }
    return nullptr;
}

}  // namespace velmora::dsp
