#pragma once

#include <string>
#include <vector>

#include "TickRounds.h"

// The real program maximised on an X server (Xvfb) with a window manager
// (openbox), scrolling: its process CPU per tick beside a memcpy of one
// client area's bytes, measured in the same run, the builds in turn within
// each case. Its pictures are written into `dataFolder` once and reused.
void PrintTicksOnXServer(const std::vector<ViewerBuild>& programs, const std::string& dataFolder);
