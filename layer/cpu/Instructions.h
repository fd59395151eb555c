#pragma once

namespace cpu {

// Which instructions the reader's conversions and the canvas's row writers
// may take, each level all those of the one before (SSE2: the baseline, NEON
// on arm64; AVX2 adds SSSE3), where the processor has them too (cpu::Pick).
// Loads take the highest; the tests and the fuzzer check that all agree.
enum class Instructions { UpToSse2, UpToAvx2, UpToAvx512 };

}  // namespace cpu
