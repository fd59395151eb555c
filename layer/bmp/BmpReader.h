#pragma once

#include "bmp/BmpLimits.h"
#include "bmp/ByteSource.h"
#include "pixels/PixelBuffer.h"

// Decodes a whole BMP file. An empty source gives an empty picture. Throws
// EReadError, EInvalidGraphic or EOSError as ReadBmpInfo and
// PixelBuffer::Allocate describe; pixel data shorter than the header says is
// read as far as it goes, whole pixels only, the rest staying zero.
PixelBuffer DecodeBmp(ByteSource& source, const BmpLimits& limits = {});
