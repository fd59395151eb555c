#pragma once

namespace bmp {

// Which instructions the reader's conversions may use, each level all those
// of the one before. All give the same pixels: the portable code runs on any
// processor; Avx2 also takes the vector instructions up to AVX2 that this
// processor has, where they pay, as a processor without AVX-512 would; the
// fastest takes all it has. Loads take the fastest; the tests and the fuzzer
// check that the levels agree.
enum class Instructions { Portable, Avx2, Fastest };

}  // namespace bmp
