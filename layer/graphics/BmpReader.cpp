/*
 * Decodes through DecodeBmpWith, allowing instruction sets up to AVX-512.
 */
#include "BmpReader.h"

#include "DecodeWith.h"

PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits) {
    return bmp::DecodeBmpWith(source, limits, bmp::Instructions::UpToAvx512);
}
