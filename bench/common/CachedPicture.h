#pragma once

#include <string>

#include "support/BmpWriter.h"

// Writes the BMP file `path` unless it is already there: the benchmarks'
// large pictures are made once and reused. It is written under another name
// first, so that an interrupted run leaves no half file behind to be reused.
void WriteOnce(const std::string& path, const bmpwriter::BmpLayout& layout, const bmpwriter::RowSource& rows);

// The layout of a plain 24-bit picture, bottom-up, as most BMP files are.
bmpwriter::BmpLayout TrueColourLayout(std::int32_t width, std::int32_t height);
