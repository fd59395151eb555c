#pragma once

#include <string>
#include <vector>

#include "TickRounds.h"

// The viewer on Wayland compositors with headless outputs of 3840 x 2160
// pixels at scales 1 and 2, scrolling at the output's size: sway tiles it,
// Weston's full-screen shell shows it whole. Its CPU per tick and the
// compositor's beside the floor copies, measured in the same run.
// Each viewer is run as `PROGRAM --scrolling FOLDER WIDTH HEIGHT`, the
// viewer's form at that client size in logical pixels, the builds in turn
// within each case; its pictures are written into `dataFolder` once and reused.
void PrintTicksOnWayland(const std::vector<ViewerBuild>& viewers, const std::string& dataFolder);
