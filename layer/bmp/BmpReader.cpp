/*
 * Forwards to DecodeBmpWith, letting it use instructions up to AVX-512.
 */
#include "bmp/BmpReader.h"

#include "bmp/detail/DecodeWith.h"

PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits) {
    return bmp::DecodeBmpWith(source, limits, cpu::Instructions::UpToAvx512);
}
