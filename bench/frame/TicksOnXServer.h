#pragma once

#include <string>

// The real program maximised on an X server (Xvfb) with a window manager
// (openbox), scrolling: its process CPU per tick beside a memcpy of one
// client area's bytes, measured in the same run. `program` is the viewer;
// its pictures are written into `dataFolder` once and reused.
void PrintTicksOnXServer(const std::string& program, const std::string& dataFolder);
