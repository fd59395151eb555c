#pragma once

namespace bmp {

// Which instructions the reader's conversions may use. Both give the same
// pixels: the portable code runs on any processor; the fastest also takes
// the vector instructions this processor has, where they pay. Loads take
// the fastest; the tests and the fuzzer check that the two agree.
enum class Instructions { Portable, Fastest };

}  // namespace bmp
