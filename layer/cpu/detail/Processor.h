#pragma once

#include <bit>
#include <cstddef>

#include "cpu/Instructions.h"

// What the reader's conversions and the canvas's row writers may assume of
// the processor, and how they pick the code for what it has beyond that.

// Every load of the file's numbers takes them in host order: the file stores
// them least significant byte first.
static_assert(std::endian::native == std::endian::little, "the reader loads little-endian words in host order");

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PANORAMA_X86 1
// Code for the extensions beyond the baseline, which x86-64 processors have
// up to SSE2 and i386 ones without any. Most desktop processors have AVX2,
// and many of them no AVX-512.
#define PANORAMA_TARGET_SSE2 __attribute__((target("sse2")))
#define PANORAMA_TARGET_SSSE3 __attribute__((target("ssse3")))
#define PANORAMA_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#if defined(__x86_64__)
#define PANORAMA_AVX512 1
// Code for processors with AVX-512 F, BW and VL (and so PREFETCHW). GCC's own
// vectorising keeps to 256 bits: a 512-bit register lowers the core's clock
// for milliseconds, slowing all that follows; only the 8-bit lookups gain enough to pay for it.
#if defined(__clang__)
#define PANORAMA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prfchw")))
#else
#define PANORAMA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prfchw,prefer-vector-width=256")))
#endif
#endif

namespace cpu {

// The instructions that a variant of a conversion or row writer is written
// for, each taking those before it; None is the baseline.
enum class Extension { None, Sse2, Ssse3, Avx2, Avx512 };

// Whether `level` allows code written for `extension`.
constexpr bool Allows(Instructions level, Extension extension) noexcept {
    constexpr Extension kHighest[] = {Extension::Sse2, Extension::Avx2, Extension::Avx512};
    return extension <= kHighest[static_cast<std::size_t>(level)];
}

// Whether this processor runs code written for `extension`, and the system
// saves the registers it takes. Known while compiling where the baseline
// has it, so that a pick among row writers costs nothing there.
inline bool Has(Extension extension) noexcept {
    switch (extension) {
        case Extension::None: return true;
#if defined(PANORAMA_X86)
#if defined(__SSE2__)
        case Extension::Sse2: return true;
#else
        case Extension::Sse2: return __builtin_cpu_supports("sse2");
#endif
        case Extension::Ssse3: return __builtin_cpu_supports("ssse3");
        case Extension::Avx2: return __builtin_cpu_supports("avx2");
#endif
#if defined(PANORAMA_AVX512)
        case Extension::Avx512:
            return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                   __builtin_cpu_supports("avx512vl");
#endif
        default: return false;
    }
}

// One way to do a conversion or a row's writing: its code, and the extension
// it is written for.
template <class Code>
struct Variant {
    Extension needs;
    Code code;
};

// Where every conversion and row writer is picked: the first of its
// `variants`, listed best first, that `level` allows and this processor
// has. The last variant needs no extension.
template <class Code, std::size_t N>
Code Pick(const Variant<Code> (&variants)[N], Instructions level) noexcept {
    for (const Variant<Code>& variant : variants) {
        if (Allows(level, variant.needs) && Has(variant.needs)) return variant.code;
    }
    return variants[N - 1].code;
}

}  // namespace cpu
