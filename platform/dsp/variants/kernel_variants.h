// Which variant of a kernel family runs: the first of a list (fastest
// first) that the build has and the processor runs, unless a test forces
// another by name. Include it only from plain (not AVX2-compiled) files.
#pragma once

#include <cstddef>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <cpuid.h>
#endif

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

// The processor runs AVX-512 F and VL (with AVX2 and FMA), and the system
// saves the opmask and the full ZMM registers on a switch (XCR0 bits 1, 2,
// 5, 6 and 7): a processor that has the instructions under a system that
// does not save their state must not run them.
inline bool CpuHasAvx512()
{
#if defined(__GNUC__) && defined(__x86_64__)
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & bit_OSXSAVE))
        return false;
    unsigned lo = 0, hi = 0;
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(0));
    constexpr unsigned kState = 0xe6;  // SSE, AVX, opmask, ZMM0-15 upper halves, ZMM16-31
    if ((lo & kState) != kState)
        return false;
    if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
        return false;
    return (b & bit_AVX512F) && (b & bit_AVX512VL) && CpuHasAvx2(true);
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
