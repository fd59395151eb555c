/*
 * Keeps the exception types and messages for read, open and format failures in one place.
 */
#include "bmp/detail/LoadErrors.h"

#include "base/Exceptions.h"

void ThrowReadError() { throw EReadError("Stream read error"); }

void ThrowOpenError(const std::string& name) { throw EFOpenError("Cannot open file " + name); }

namespace bmp {

void ThrowInvalidBitmap() { throw EInvalidGraphic("Bitmap image is not valid"); }

}  // namespace bmp
