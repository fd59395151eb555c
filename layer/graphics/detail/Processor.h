#pragma once

#include <bit>

// What the reader's conversions may assume of the processor, and how they
// ask it for more.

// Every load of the file's numbers takes them in host order: the file stores
// them least significant byte first.
static_assert(std::endian::native == std::endian::little, "the reader loads little-endian words in host order");

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define PANORAMA_X86 1
// Code for processors with AVX2, chosen where HasAvx2(): most desktop
// processors have it, and many of them no AVX-512.
#define PANORAMA_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#if defined(__x86_64__)
#define PANORAMA_AVX512 1
// Code for processors with AVX-512 F, BW and VL (all of which have
// PREFETCHW), chosen where HasAvx512(). Where GCC vectorises a loop there by
// itself, it takes 256-bit registers: once code touches a 512-bit register,
// the core lowers its clock for milliseconds, which slows all code after it,
// the kernel's clearing of the picture's fresh pages too; only the 8-bit
// lookups gain enough from those registers to pay for that.
#if defined(__clang__)
#define PANORAMA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prfchw")))
#else
#define PANORAMA_TARGET_AVX512 __attribute__((target("avx512f,avx512bw,avx512vl,prfchw,prefer-vector-width=256")))
#endif
#endif

namespace bmp {

#if defined(PANORAMA_X86)
inline bool HasSsse3() noexcept { return __builtin_cpu_supports("ssse3"); }
inline bool HasAvx2() noexcept { return __builtin_cpu_supports("avx2"); }
#else
inline bool HasSsse3() noexcept { return false; }
inline bool HasAvx2() noexcept { return false; }
#endif

#if defined(PANORAMA_AVX512)
// Whether the processor has AVX-512 F, BW and VL, and the system saves their registers.
inline bool HasAvx512() noexcept {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vl");
}
#else
inline bool HasAvx512() noexcept { return false; }
#endif

}  // namespace bmp
