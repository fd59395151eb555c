#pragma once

namespace cpu {

// Which instructions the reader's conversions and the canvas's row writers
// may take, each level all those of the one before: up to SSE2, the x86-64
// baseline (elsewhere the processor's own baseline, such as NEON on arm64);
// up to AVX2, which adds SSSE3 and AVX2, as a processor without AVX-512
// runs; up to AVX-512 (F, BW and VL), all there is. Code is taken only where
// the processor has it too (Pick in cpu/detail/Processor.h). All levels give the same
// pixels: loads take the highest, and the tests and the fuzzer check that
// the others agree.
enum class Instructions { UpToSse2, UpToAvx2, UpToAvx512 };

}  // namespace cpu
