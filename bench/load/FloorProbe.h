#pragma once

#include "LoaderChild.h"

// The least that any loader of a BMP file into 4-byte pixels must do: read
// the whole file once through a 1 MiB buffer, and write every pixel of a
// fresh picture of the file's size, allocated as the reader allocates its
// pictures. It decodes nothing: the pixels it writes are all one colour.
// A loader's time over this probe's, measured side by side, is what its
// decoding costs.
LoadedPicture LoadFloorProbe(const char* path);

// The same on the threads the reader takes for the file's size, each
// through a 1 MiB buffer of its own: pieces of a few MiB of the file and the
// rows they stand for, each thread taking the next piece nobody has taken.
LoadedPicture LoadThreadedFloorProbe(const char* path);
