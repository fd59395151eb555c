#pragma once

#include <string>

// The errors a picture's load shows its user. Each message is spelled once,
// in LoadErrors.cpp, and thrown through these helpers.

// EReadError "Stream read error": the bytes end early, or cannot be read.
[[noreturn]] void ThrowReadError();

// EFOpenError "Cannot open file <name>", with the name as the caller gave it.
[[noreturn]] void ThrowOpenError(const std::string& name);

namespace bmp {

// EInvalidGraphic "Bitmap image is not valid": bytes that are not a BMP file
// of a kind the reader takes.
[[noreturn]] void ThrowInvalidBitmap();

}  // namespace bmp
