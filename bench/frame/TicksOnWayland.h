#pragma once

#include <string>

// The viewer on Wayland compositors with headless outputs of 3840 x 2160
// pixels at scales 1 and 2, scrolling at the output's size: sway tiles it,
// Weston's full-screen shell shows it whole. Its CPU per tick and the
// compositor's beside the floor copies, measured in the same run.
// `viewer` is run as `viewer --scrolling FOLDER WIDTH HEIGHT`, the viewer's
// form at that client size in logical pixels; its pictures are written into
// `dataFolder` once and reused.
void PrintTicksOnWayland(const std::string& viewer, const std::string& dataFolder);
